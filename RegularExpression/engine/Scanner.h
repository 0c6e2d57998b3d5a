// Scanner: the forward scan of one search, fed the text piece by piece.
//
// It runs the lazy DFA (Dfa.h) and keeps the start of each aged group in a
// small array beside the DFA state.  The inner loop is one table look-up
// per byte; it leaves the loop only for a transition that changes the
// array, a state that accepts or has no thread, an accelerated state (then
// it jumps with memchr or a vector search), or a transition not yet built.
// When the DFA cannot go on (its cache is full, or an accepting group is
// not the oldest) the scanner loads the threads with their starts into the
// NFA simulation (PikeVm.h) and continues with it for the rest of the
// search.  Pieces can be of any size; a match may span them, since the
// state and the start array carry over; and in the start state the scan may
// leave the last bytes of a piece for the next one (Feed's `hold`), so that
// the start finder goes on skipping across pieces.
//
// The first-end scan (FirstEndScanner) keeps no start at all: it finds
// where the first match ends, and the caller finds the start backwards
// from there (ForwardScan.cpp).  It also learns the last position where
// its automaton stood in the initial state, the oldest byte a search of a
// stream must keep for that backward run.
//
// Positions are 1-based and 64-bit; the "position" is that of the next
// byte to be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "RegularExpression/engine/Dfa.h"
#include "RegularExpression/engine/PikeVm.h"
#include "RegularExpression/engine/Program.h"

namespace rx::engine {

class ForwardScanner {
 public:
  using Status = PikeVm::Status;

  /// A scan of `prog` from position `first` (every start below it is
  /// known to fail).  `dfa` (may be null: the NFA simulation alone) must be
  /// made for `prog` in the matching mode (unanchored, or anchored for a
  /// start-anchored program, which must then start at 1).  Only one scanner
  /// may run on an automaton at a time: they share its scratch storage.
  ForwardScanner(const Program& prog, Dfa* dfa, std::int64_t first = 1);
  ForwardScanner(const ForwardScanner&) = delete;
  ForwardScanner& operator=(const ForwardScanner&) = delete;

  /// Reads the bytes [data, data + size), the first at the current
  /// position.  Stops early once a match is decided (kMatch) or no thread
  /// is left (kDead).  With `hold` > 0 it may also stop (kMore) in the
  /// start state in front of the last `hold` bytes or fewer, where the
  /// start finder could not judge the starts without the bytes that follow
  /// the piece (StartFinder::Lookahead): Position() then says where the
  /// next piece must begin.
  Status Feed(const std::uint8_t* data, std::size_t size, std::size_t hold = 0);
  /// After the last byte of a text of `length` bytes.
  Status End(std::int64_t length);
  /// The matching start after kMatch.
  std::int64_t Match() const { return match_; }
  /// Every start below this has failed (as far as the bytes read tell);
  /// PikeVm::kNone when no thread is left.
  std::int64_t LowestLive() const;
  /// The position of the next byte.
  std::int64_t Position() const { return position_; }

 private:
  Status FeedDfa(const std::uint8_t*& p, const std::uint8_t* end, std::size_t hold);
  void HandOver();
  std::int64_t GroupStart(const Dfa::State& st, std::int32_t group) const;
  void ApplyGeneral(const Dfa::Action& action);  // a kGeneral action

  const Program& prog_;
  Dfa* dfa_;
  std::unique_ptr<PikeVm> pike_;
  std::int32_t state_ = 0;
  std::vector<std::int64_t> own_starts_;  // without an automaton
  std::vector<std::int64_t>& starts_;     // the automaton's StartsScratch(), or own_starts_
  std::int64_t position_ = 1;
  std::int64_t match_ = 0;
  StartFinder::Cursor cursor_;  // the start finder's memory within this search
};

/// The lowest start p with text[p …] matching an end-anchored `prog` to the
/// very end, found by reading `text` backwards with `dfa` (made for the
/// reversed program in reverse mode).  0 when none; -1 when the DFA's cache
/// filled up (then search forward instead).  When `read` is given, the
/// bytes read are added to it.
std::int64_t ReverseLowestStart(Dfa& dfa, const std::uint8_t* text, std::int64_t length,
                                std::int64_t* read = nullptr);

/// The first-end scan (Dfa.h, first-end mode) fed the text piece by piece:
/// where the first match ends, with no start kept on the way.  The
/// automaton's state carries over from piece to piece.  Only one scanner may
/// run on an automaton at a time.
class FirstEndScanner {
 public:
  enum class Status : std::uint8_t {
    kMore,  ///< no match ends within the bytes read
    kEnd,   ///< a match ends just before Position(), and none earlier
    kFull,  ///< the automaton's cache filled up: Position() is unchanged
  };

  /// A scan with `dfa` (first-end mode) from position `first`.  Once a
  /// piece begins `shuffle_after` bytes or more past `first`, the text has
  /// shown itself long enough to pay for building the whole of a small
  /// automaton (ShuffleScan.h).
  FirstEndScanner(Dfa& dfa, std::int64_t first, std::int64_t shuffle_after);
  FirstEndScanner(const FirstEndScanner&) = delete;
  FirstEndScanner& operator=(const FirstEndScanner&) = delete;

  /// Reads the bytes [data, data + size), the first at Position().  With
  /// `hold` > 0 it may stop (kMore) in the initial state in front of the
  /// last `hold` bytes or fewer, which the start finder cannot judge
  /// without the bytes that follow (as ForwardScanner::Feed does).
  Status Feed(const std::uint8_t* data, std::size_t size, std::size_t hold = 0);
  /// The position of the next byte.
  std::int64_t Position() const { return position_; }
  /// A position at or before Position() where the automaton stood in its
  /// initial state.  For a program whose first item is a class no thread
  /// was older than that position there, so every live start, and the
  /// start of any match ending later, lies at or after it.
  std::int64_t Quiet() const { return quiet_; }

 private:
  Dfa& dfa_;
  const ShuffleTable* shuffle_ = nullptr;
  std::int32_t state_;
  std::int64_t position_;
  std::int64_t quiet_;
  std::int64_t shuffle_from_;  // the position from which a table is made
  bool shuffle_tried_ = false;
  StartFinder::Cursor cursor_;
};

/// The end of the first match of `dfa`'s program in `text` (0-based,
/// just past its last byte), read forwards with `dfa` (made in first-end
/// mode); -1 when nothing matches, -2 when the DFA's cache filled up.
/// One table look-up a byte, unrolled by four, or 16 bytes a round by byte
/// shuffles for a small automaton, between the jumps of the accelerated
/// states.
std::int64_t FirstMatchEnd(Dfa& dfa, const std::uint8_t* text, std::int64_t length);

/// Whether `dfa`'s program (made in anchored mode) matches at the start of
/// `text`: 1 as soon as a state accepts, 0 once no thread is left or the
/// text ends, -2 when the DFA's cache filled up.  One table look-up a byte.
int MatchesAtStart(Dfa& dfa, const std::uint8_t* text, std::int64_t length);

/// MatchesAtStart reading at most `budget` bytes, which are taken off it:
/// kUndecided when the run neither accepted nor died within them.
int MatchesWithin(Dfa& dfa, const std::uint8_t* text, std::int64_t length, std::int64_t& budget);
/// MatchesWithin's answer when its budget ran out first.
inline constexpr int kUndecided = -3;

/// The length of the longest match of `dfa`'s program (made in anchored
/// mode) at the start of `text`, read forwards until no thread is left or
/// the text ends: the match's extent (Extent.h).  -1 when none matches
/// there, -2 when the DFA's cache filled up.
std::int64_t LongestFrom(Dfa& dfa, const std::uint8_t* text, std::int64_t length);

}  // namespace rx::engine
