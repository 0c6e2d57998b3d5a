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
// Compiling makes a token list and from it a search plan (engine/
// SearchPlan.h), the one compiled form every search runs: strings, streams
// and sources of the application's own alike, in time linear in the text.
// A search holds the plan it started with, whatever a handler changes.
//
// Progress percentages: position × 100 / length, never above 100; Start is
// 0, and a search that finds nothing finishes with 100.  A stream that
// cannot seek (TStream::CanSeek false) has no known length: its Start and
// Step reports carry 0 and its Finish report 100.
//
// Threads.  One component is searched by one thread at a time (its
// handlers, its scratch storage and its compiled pattern belong to it).
// Components with the same settings can share one compiled plan: Assign
// copies the settings together with the compiled pattern, which is
// immutable and safe to search from any number of threads at once, each
// component with its own scratch storage.
//
// Freeing the component (or its owner) inside its own OnProgress or
// OnBuildTokenList handler is allowed: the search in progress notices once
// the handler returns and ends at once, answering as though the handler
// had refused the report (0, or the match found), without touching the
// freed component again; no abort notice follows.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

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
class SearchCache;
}  // namespace engine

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
  /// Any search or rebuild in progress on this component (from one of its
  /// handlers) ends as soon as the handler returns.
  ~TRegularExpression() override;

  /// From another TRegularExpression: copies CaseSensitive, the
  /// metacharacters, the pattern and OnBuildTokenList, and shares its
  /// compiled pattern (no compiling, no copy), together with its rebuild
  /// mark.  OnProgress, the stream block size and the scratch storage stay
  /// this component's own.  Other sources: as TComponent.
  void Assign(const classlib::TPersistent& source) override;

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
  /// The compiled search plan of TokenList(), shareable between threads.
  std::shared_ptr<const engine::SearchPlan> Plan() const { return plan_; }
  /// The component's version, "1.1".
  classlib::AnsiString GetVersion() const;

  /// The first matching start position in `text` (1-based), or 0.
  std::int64_t SearchString(const classlib::AnsiString& text);
  /// Exactly SearchString(text).
  std::int64_t Search(const classlib::AnsiString& text) { return SearchString(text); }
  /// The first matching start position in `stream`, or 0.  A stream whose
  /// bytes lie in memory (TStream::MemoryView) is searched in place, from
  /// its first byte, and its position is left alone; a handler that writes
  /// to it or resizes it makes the search go on over the bytes as they are
  /// then.  Any other seekable stream is searched from its first byte
  /// whatever its position, read in blocks (the position set before each,
  /// so a handler may move it), and
  /// stands afterwards just past the last byte read (the end of the block
  /// in which the answer was decided, or, for a match that goes on past it,
  /// of the block in which the match ends: LastMatchLength), or unchanged
  /// when the answer needed no byte.  A stream that delivers fewer bytes than its size raises the
  /// stream read error only when the answer needs a byte it did not
  /// deliver.  A stream that cannot seek is read from where it stands,
  /// block by block in constant memory, until the answer is known or Read
  /// returns 0.  A stream read through Read must not change while it is
  /// searched.
  std::int64_t SearchStream(classlib::TStream& stream);
  /// The search over any source.  How it is read is decided by what the
  /// source can do (TSource::AsString, TSource::AsStream): a string's bytes
  /// or a stream's blocks go to the plan directly.  A source class of the
  /// application's own is read through GetCharacter, each character once,
  /// in increasing order, with GetLength asked before every character and
  /// for every report; so it too is searched in linear time.  What is not
  /// kept from a character-by-character search: which characters are read
  /// how often (a block of characters may be read ahead of the reports), and
  /// a length that changes during the search is seen only as far as the
  /// characters not yet read (a token list built in code that is not of the
  /// builder's chain shape is searched start by start, as the design's loop
  /// does).
  std::int64_t DoSearch(TSource& source);

  /// The first match whose start is at or after the 1-based position
  /// `from`, in `text`, or 0.  1 (or less) is SearchString itself; past the
  /// end answers 0.  «^» matches only at position 1 of the whole text and
  /// «$» only at its end.  Reports: Start with the percentage of from − 1,
  /// then as the plain search from there (a Step after each start tried,
  /// Finish).
  std::int64_t SearchStringFrom(const classlib::AnsiString& text, std::int64_t from);
  /// The same over `stream`, read as SearchStream reads it; the bytes
  /// before `from` are not read (a stream that cannot seek reads and drops
  /// them).
  std::int64_t SearchStreamFrom(classlib::TStream& stream, std::int64_t from);
  /// Searches `piece`, the bytes of a longer text that goes on past them
  /// unless `last`, from its 1-based position `from`, for a caller that
  /// holds a text piece by piece (a tool's window of a file); the bytes
  /// are the caller's, read during the call only.  When the
  /// piece decides the answer it is the one the whole text gives: the
  /// first match at or after `from` (its position in the piece, `length`
  /// set to its LastMatchLength), or 0 when `last` and none is left.  -1
  /// when more of the text is needed: no match in the piece, or one that
  /// may go on past its end; also with OnProgress set or
  /// during another search (this one reports nothing), and for a token
  /// list that is not of the builder's chain shape.  «^» matches at
  /// position 1 of the piece and «$» at its end only when `last`, so a
  /// piece that does not begin the text is searched from its position 2
  /// on.  LastMatchLength answers `length` afterwards.
  std::int64_t SearchPieceFrom(std::string_view piece, std::int64_t from, bool last,
                               std::int64_t& length);
  /// After a search that answered p > 0: how many characters the match at
  /// p covers, on the first successful path of the step-by-step matcher
  /// (greedy repeats giving back one character at a time), 0 for a match
  /// that consumes nothing.  0 after a search that found nothing or was
  /// stopped.  Rebuilds and property changes leave it alone; the next search
  /// replaces it.  A string search measures it at the first call (the
  /// component keeps a reference to the string until the next search).  A
  /// stream or a source is measured during the search, since it need not
  /// outlive it: a seekable stream or a source is read on to the match's
  /// end; a stream that cannot seek at most 1 MiB (or one block, when
  /// larger) past the bytes the answer needed, and in the 4 KiB the search
  /// keeps before its block: -1 when the match may go on past them («y.*»
  /// on an endless pipe has no end to measure); never -1 for a pattern
  /// without repetition, whose matches all have its length.  Runtime only,
  /// not a published property.
  std::int64_t LastMatchLength();
  /// Whether a search of a stream or a source measures its match for
  /// LastMatchLength (default true).  Measuring reads on to the match's
  /// end, which for «ERROR.*timeout» can be the rest of a large file; a
  /// caller that wants only the position turns it off, and LastMatchLength
  /// then answers -1 after such a search.  Strings are measured when asked
  /// either way.  Runtime only, not a published property.
  bool MeasureMatchLength() const { return measure_match_length_; }
  /// Sets MeasureMatchLength.
  void SetMeasureMatchLength(bool value) { measure_match_length_ = value; }

  /// The most bytes read at a time by SearchStream (default 1 MiB; at
  /// least 1).  The first read takes at most 256 bytes and each next one twice
  /// the last, up to this size, so that a match near the start is found
  /// after little reading.
  void SetStreamBlockSize(std::size_t bytes) { block_size_ = bytes == 0 ? 1 : bytes; }
  /// The block size of SearchStream.
  std::size_t StreamBlockSize() const { return block_size_; }

  const classlib::TClassInfo& ClassInfo() const override;
  /// The class information: CaseSensitive, MetaCharacters,
  /// RegularExpression, OnBuildTokenList and OnProgress after Name and Tag.
  static const classlib::TClassInfo kClassInfo;

 private:
  class Reporter;
  class Scope;
  std::int64_t Run(TSource& source, std::int64_t from);
  // True when a string search can skip Run: no handler, nothing running,
  // no rebuild due.
  bool Unwatched() const { return !on_progress_ && running_ == nullptr && !rebuild_pending_; }
  // A string search from `from` when Unwatched().
  std::int64_t SearchUnwatched(const classlib::AnsiString& text, std::int64_t from);
  // Forgets the last match; returns 0.
  std::int64_t Forget();
  // The match of the last search, measured lazily for a string.
  struct LastMatch {
    std::int64_t length = 0;
    std::int64_t start = 0;  // > 0: a string match not measured yet
    classlib::AnsiString text;
    std::shared_ptr<const engine::SearchPlan> plan;
  };
  // A search or rebuild in progress on this component, on the stack of
  // the thread that runs it; the destructor marks each one gone.
  struct Running {
    Running* next = nullptr;
    bool gone = false;
    bool uses_cache = false;  // the search uses cache_ (a nested one does not)
  };

  bool case_sensitive_ = false;
  std::unique_ptr<TMetaCharacters> meta_characters_;
  TBuildTokenListEvent on_build_token_list_;
  TRegExprProgressEvent on_progress_;
  classlib::AnsiString regular_expression_;
  std::shared_ptr<const TTokenList> token_list_;  // never changed once compiled
  bool rebuild_pending_ = false;
  std::shared_ptr<const engine::SearchPlan> plan_;  // derived from token_list_
  std::size_t block_size_ = std::size_t{1} << 20;
  // Shared with the search that uses it, which may outlive the component.
  std::shared_ptr<engine::SearchCache> cache_;
  Running* running_ = nullptr;
  LastMatch last_match_;
  bool measure_match_length_ = true;
};

}  // namespace rx
