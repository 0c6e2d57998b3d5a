// TRegularExpression: the pattern-matching component.
//
// Set a pattern, optionally the case mode and the metacharacters, then
// search a string or a stream; the answer is the 1-based position where the
// pattern first matches, or 0.  Every effective change only marks the
// compiled pattern out of date; it is compiled at the next search (or by
// BuildTokenList), after OnBuildTokenList may rewrite a copy of it.
// OnProgress is told Start, a Step after every start position tried, and
// Finish, each with a percentage; answering false stops the search.
//
//   TRegularExpression re(nullptr);
//   re.SetRegularExpression("a+b");
//   std::int64_t at = re.SearchString("xaab");        // 2
//   re.SetOnProgress(TRegExprProgressEvent::Function(
//       [](TObject*, TRegExprStage, std::uint8_t percent) { return percent < 50; }));
//
// Strings and streams are searched by a compiled search plan in time linear
// in the text; a source class of the application's own is searched step by
// step through its GetCharacter and GetLength.
#pragma once

#include <cstdint>
#include <memory>

#include "RegularExpression/MetaCharacters.h"
#include "RegularExpression/Sources.h"
#include "RegularExpression/Tokens.h"
#include "classlib/AnsiString.h"
#include "classlib/Component.h"
#include "classlib/Events.h"
#include "classlib/Export.h"
#include "classlib/Streams.h"

namespace rx {

namespace engine {
class SearchPlan;
}

/// The pattern-rewrite handler: called with the component and the pattern
/// about to be compiled, which it may replace.
using TBuildTokenListEvent =
    classlib::TEvent<void(classlib::TObject* Sender, classlib::AnsiString& RegularExpression)>;

/// The stages of a search that OnProgress is told of.
enum class TRegExprStage : std::uint8_t {
  resSearchExpressionStart = 0,   ///< before the first start position
  resSearchExpressionStep = 1,    ///< after each start position tried
  resSearchExpressionFinish = 2,  ///< after a match or the last position
  resSearchExpressionAbort = 3,   ///< after a refused Start or Finish report
};
using enum TRegExprStage;

/// The progress handler: answers true to go on, false to stop.
using TRegExprProgressEvent = classlib::TEvent<bool(classlib::TObject* Sender, TRegExprStage Stage,
                                                    std::uint8_t PercentDone)>;

class RX_EXPORT TRegularExpression : public classlib::TComponent {
 public:
  /// A component owned by `owner` (may be null): empty pattern, ignoring
  /// case, default metacharacters, no handlers, up to date.
  explicit TRegularExpression(classlib::TComponent* owner);
  ~TRegularExpression() override;

  /// Whether case is matched exactly (default false).
  bool CaseSensitive() const { return case_sensitive_; }
  /// Sets CaseSensitive; an effective change marks for rebuilding.
  void SetCaseSensitive(bool value);
  /// The component's own metacharacter set; its writers mark this component.
  TMetaCharacters& MetaCharacters() const { return *meta_characters_; }
  /// Copies `value`'s ten characters into the component's own set when they
  /// differ, and marks.  Null throws EConvertError and changes nothing; the
  /// component's own set does nothing.
  void SetMetaCharacters(const TMetaCharacters* value);
  /// The pattern as set (not as rewritten by OnBuildTokenList).
  const classlib::AnsiString& RegularExpression() const { return regular_expression_; }
  /// Sets the pattern (shared, not copied); a different value marks.
  void SetRegularExpression(const classlib::AnsiString& value);
  /// The pattern-rewrite handler.
  const TBuildTokenListEvent& OnBuildTokenList() const { return on_build_token_list_; }
  /// Sets OnBuildTokenList.  The same member function (whatever its object)
  /// does nothing; a new handler is stored and marks; removing it stores
  /// the empty value without marking.
  void SetOnBuildTokenList(const TBuildTokenListEvent& value);
  /// The progress handler.
  const TRegExprProgressEvent& OnProgress() const { return on_progress_; }
  /// Stores the progress handler; marks nothing.
  void SetOnProgress(const TRegExprProgressEvent& value) { on_progress_ = value; }

  /// Marks the compiled pattern for rebuilding before the next search; with
  /// `clear_now` the compiled pattern is also emptied at once.
  void BuildTokenListDeferred(bool clear_now);
  /// Compiles now: copies the pattern, lets OnBuildTokenList rewrite the
  /// copy, compiles it, clears the mark.  An exception leaves the mark set.
  void BuildTokenList();
  /// True when the compiled pattern must be rebuilt before the next search.
  bool RebuildPending() const { return rebuild_pending_; }
  /// The compiled pattern.
  const TTokenList& TokenList() const { return *token_list_; }
  /// The component's version, "1.1".
  classlib::AnsiString GetVersion() const;

  /// The first matching start position in `text` (1-based), or 0.
  std::int64_t SearchString(const classlib::AnsiString& text);
  /// Exactly SearchString(text).
  std::int64_t Search(const classlib::AnsiString& text) { return SearchString(text); }
  /// The first matching start position in `stream`, searched from its first
  /// byte whatever its position; or 0.  The stream is read in blocks from
  /// the start; its position afterwards is just past the last byte read
  /// (the end of the block in which the answer was decided), or unchanged
  /// when the answer needed no byte.  The stream must not change while it
  /// is searched.
  std::int64_t SearchStream(classlib::TStream& stream);
  /// The search over any source.  A TStringSource or TStreamSource is
  /// searched by the compiled plan, in time linear in the text.  A source
  /// class of the application's own is asked for its length and characters
  /// start position by start position, with the failures of each attempt
  /// remembered: never exponential, but a chain of repeats can cost up to
  /// about tokens × length² reads an attempt, so large texts are better
  /// searched as a string or a stream.
  std::int64_t DoSearch(TSource& source);

  /// Bytes read at a time by SearchStream (default 1 MiB; at least 1).
  void SetStreamBlockSize(std::size_t bytes) { block_size_ = bytes == 0 ? 1 : bytes; }
  /// The block size of SearchStream.
  std::size_t StreamBlockSize() const { return block_size_; }

  const classlib::TClassInfo& ClassInfo() const override;
  /// The class information: CaseSensitive, MetaCharacters,
  /// RegularExpression, OnBuildTokenList and OnProgress after Name and Tag.
  static const classlib::TClassInfo kClassInfo;

 private:
  class Reporter;
  std::int64_t StepSearch(TSource& source);
  RX_HIDDEN std::int64_t PlanSearch(TSource& source, const engine::SearchPlan& plan);

  bool case_sensitive_ = false;
  std::unique_ptr<TMetaCharacters> meta_characters_;
  TBuildTokenListEvent on_build_token_list_;
  TRegExprProgressEvent on_progress_;
  classlib::AnsiString regular_expression_;
  std::unique_ptr<TTokenList> token_list_;
  bool rebuild_pending_ = false;
  std::shared_ptr<const engine::SearchPlan> plan_;  // derived from token_list_
  std::size_t block_size_ = std::size_t{1} << 20;
};

}  // namespace rx
