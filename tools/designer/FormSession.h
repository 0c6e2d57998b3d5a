// The form that rxdesigner serve edits: a root component owning the
// components a person drops from the palette, with the object inspector's
// view of them, the form's text, and a live search.
//
// The root, TDesignForm, is a real component that publishes the event
// handlers the page offers, so events are bound by name exactly as a stored
// form binds them.  Every property edit goes through the property's writer
// (TPropInfo::Set); a refused value leaves the component as it was and the
// writer's message is handed back.
//
// A live search runs on a thread of its own over a snapshot of the selected
// component (its properties copied through the writers, its handlers still
// bound to the root), so the form stays editable while it runs; the root's
// ShowProgress handler records the reports that the page polls, and Stop
// makes it refuse the next one.
//
// FormSession is used from the server's threads: every public operation
// takes the session's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "RegularExpression/TRegularExpression.h"
#include "ServeFolder.h"
#include "classlib/Component.h"
#include "classlib/Exceptions.h"

namespace rxdesigner {

/// A request named something that is not there (a component, a class).
class ENotFound : public classlib::Exception {
 public:
  using Exception::Exception;
};

/// A request that cannot be served now (a search is already running).
class EBusy : public classlib::Exception {
 public:
  using Exception::Exception;
};

/// A property edit was refused; Path() names the field.
class EPropertyError : public classlib::Exception {
 public:
  /// The refusal of the value for `path`, with the writer's `message`.
  EPropertyError(std::string path, const std::string& message)
      : Exception(message), path_(std::move(path)) {}
  /// The dotted property path, e.g. "MetaCharacters.QuoteChar".
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

/// The progress reports of the live search in flight, written by the
/// search thread and read by the server's threads.
struct LiveProgress {
  std::atomic<bool> stop{false};           ///< set by Stop: the next report is refused
  std::atomic<int> stage{-1};              ///< the last report's stage, -1 before any
  std::atomic<int> percent{0};             ///< the last report's PercentDone
  std::atomic<std::int64_t> reports{0};    ///< reports received
  std::atomic<bool> tracing{false};        ///< whether every report is kept in `trace`
  std::mutex trace_mutex;                  ///< guards `trace`
  std::vector<std::pair<int, int>> trace;  ///< (stage, percent) of every report, when tracing

  /// Resets everything for a new search; keeps a trace when `trace_reports`.
  void Begin(bool trace_reports);
};

/// The root of the designed form: it publishes the handlers the page offers.
class TDesignForm : public classlib::TComponent {
 public:
  using TComponent::TComponent;

  /// OnBuildTokenList handler: puts the component's start anchor in front of
  /// the pattern that is compiled, unless it starts with one already.
  void AddStartAnchor(classlib::TObject* Sender, classlib::AnsiString& RegularExpression);
  /// OnBuildTokenList handler: puts the component's end anchor after the
  /// pattern that is compiled, unless it ends with one already.
  void AddEndAnchor(classlib::TObject* Sender, classlib::AnsiString& RegularExpression);
  /// OnProgress handler: feeds the page's progress bar; answers false once
  /// Stop was asked for.
  bool ShowProgress(classlib::TObject* Sender, rx::TRegExprStage Stage, std::uint8_t PercentDone);

  /// The reports ShowProgress has recorded.
  LiveProgress& Progress() { return progress_; }

  const classlib::TClassInfo& ClassInfo() const override;
  /// Publishes AddStartAnchor, AddEndAnchor and ShowProgress.
  static const classlib::TClassInfo kClassInfo;

 private:
  LiveProgress progress_;
};

/// Texts and files up to this length are searched with every report listed.
inline constexpr std::int64_t kTraceLength = 200;

class FormSession {
 public:
  /// An empty form called Form1 whose files live in `folder`.
  explicit FormSession(const ServeFolder& folder);
  /// Stops a running search and waits for it.
  ~FormSession();
  FormSession(const FormSession&) = delete;
  FormSession& operator=(const FormSession&) = delete;

  /// {name, components: [{name, class}], handlers: {Event: [names]}}.
  nlohmann::json Form();
  /// Drops a new component of palette class `class_name` on the form, named
  /// as a designer names it (RegularExpression1, …); returns its name.
  std::string AddComponent(std::string_view class_name);
  /// Deletes the component `name`.
  void DeleteComponent(std::string_view name);
  /// The inspector rows of component `name`: every published property in
  /// declaration order, a sub-object's properties after it.
  nlohmann::json Inspect(std::string_view name);
  /// Sets property `path` of component `name` from the page's `value`
  /// through the property's writer; EPropertyError when refused.
  void SetProperty(std::string_view name, std::string_view path, const nlohmann::json& value);

  /// The form as text: each component's text form, in creation order.
  std::string FormText();
  /// Writes the form text to file `file` of the folder.
  void SaveForm(std::string_view file);
  /// Replaces the form by the one stored in file `file`; a refused form
  /// leaves the form as it was.
  void LoadForm(std::string_view file);
  /// Empties the form.
  void NewForm();

  /// Starts a live search by component `name` of `text`, or of file `file`
  /// of the folder when `file` is not empty; EBusy while one runs.
  void StartSearch(std::string_view name, const std::string& text, std::string_view file);
  /// Asks the running search to stop at its next progress report.
  void StopSearch();
  /// The live search's state, progress, result and trace.
  nlohmann::json SearchStatus();

 private:
  struct SearchResult;
  classlib::TComponent& Find(std::string_view name) const;
  void RunSearch(std::unique_ptr<rx::TRegularExpression> re, const std::string& text,
                 std::unique_ptr<TDescriptorStream> stream);

  const ServeFolder& folder_;
  std::mutex mutex_;  // guards the form
  std::unique_ptr<TDesignForm> root_;

  std::mutex search_mutex_;  // guards the fields below
  std::thread search_thread_;
  std::unique_ptr<SearchResult> search_;
};

}  // namespace rxdesigner
