// RunExtent: where a match ends, for a chain in which no star has a choice.
//
// When every star's set is disjoint from every byte that can come right
// after it (the next item's set, and past stars the sets up to the next
// class item), each byte of a match from a known start can be consumed by
// one item only: the NFA has one thread, and the match ends where that
// thread has gone through every item.  So the extent is found by walking
// the items once: a class item checks one byte, a star skips the run of
// its set.  A run of one range of bytes («[a-z]», «[0-9]») is measured
// sixteen bytes at a time by a subtraction, an unsigned minimum and a
// compare (SSE2), with no branch per byte; other sets by a table look-up a
// byte.  Past the first bytes the finder of the bytes outside the set
// takes over, at vector speed over a long run.  When every set is a range
// or of at most three bytes and 32 bytes follow the start, those bytes are
// first tested against every set at once (independent vector compares:
// one 32-byte compare a set with AVX2, two with SSE2, against constants
// laid out as vectors when the walk is made, RunExtent.inc), and the walk
// moves on bit masks: a step costs a shift, a count of trailing ones and
// an add, not a chain of loads through the text.  No
// automaton, no table and nothing to set up per call: «[0-9]+:[0-9]+»,
// «[a-z]+=[0-9]+» or «[A-Z][a-z]+ [a-z]+» are measured in a few
// nanoseconds.  A walk that cannot finish in the bytes given (they end
// inside a run, or an item finds a byte it does not take) answers -1 and
// the caller measures with its automaton.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "RegularExpression/engine/Finders.h"
#include "RegularExpression/engine/Program.h"
#include "RegularExpression/engine/VectorIsa.h"

namespace rx::engine {

/// One step of the walk over the first kBytes bytes of a match: its
/// set's test, the constants laid out as vectors (kBytes copies each) so
/// that the test loads them and sets up nothing: a range (`v[0]` its low
/// byte, `v[1]` its span; one byte is a range of span 0) or at most three
/// bytes (`v[0]` … `v[2]`); the bytes of the set it takes at least
/// (capped at kBytes: more cannot fit), and whether a star ends it.
struct RunLane {
  static constexpr std::size_t kBytes = 32;
  alignas(32) std::uint8_t v[3][kBytes] = {};
  bool range = false;
  std::uint8_t least = 0;
  bool star = false;
};

/// The extent of a match of a chain whose stars have no choice.
class RunExtent {
 public:
  /// The walk for `prog`; none when some star shares a byte with what can
  /// follow it, or the program has more than kMaxItems items.  `isa` caps
  /// the vector level of the first bytes' test (the tests run every one).
  static std::optional<RunExtent> Of(const Program& prog, VectorIsa isa = VectorIsa::kBest);
  /// Whether Of makes a walk for `prog` (no star shares a byte with what
  /// can follow it, at most kMaxItems items), without making it.
  static bool Walks(const Program& prog);
  /// Programs longer than this are measured by the automaton.
  static constexpr std::size_t kMaxItems = 64;

  /// Bytes of the match of the program that starts at text[0], reading
  /// text[0 … size); `at_end`: the text ends there (else more bytes may
  /// follow).  -1 when it cannot tell: the bytes end inside the match and
  /// more may follow, or no match starts there.
  std::int64_t Length(const std::uint8_t* text, std::size_t size, bool at_end) const {
    if (window_ && size >= kWindow)
      if (const std::int64_t length = window_length_(lanes_.data(), lanes_.size(), text);
          length >= 0)
        return length;
    return Walk(text, size, at_end);
  }

 private:
  // Items of one set in a row, class items first (as «[0-9]+» flattens to
  // a class and a star): `least` bytes of the set, then a run of it when
  // a star ends the row.
  struct Step {
    std::array<std::uint8_t, 256> in{};  // 1 for the members of the set
    std::size_t least = 0;
    bool star = false;
    bool range = false;  // the set is one range of bytes, low … low + span
    std::uint8_t low = 0;
    std::uint8_t span = 0;
    int count = 0;  // else: its members when at most three, in `bytes`
    std::uint8_t bytes[3] = {0, 0, 0};
    ByteFinder leave;  // a star's: the bytes outside its set
  };
  // The walk item by item (see Length).
  std::int64_t Walk(const std::uint8_t* text, std::size_t size, bool at_end) const;
  static constexpr std::size_t kWindow = RunLane::kBytes;
  static constexpr std::size_t kWindowSteps = 8;  // the most steps walked so
  std::vector<Step> steps_;
  bool window_ = false;         // every set is a range or of at most three bytes
  std::vector<RunLane> lanes_;  // the steps of the walk over the window
  // That walk at the vector level chosen (RunExtent.inc): the bytes of the
  // match, or -1 when it may go past the window.
  std::int64_t (*window_length_)(const RunLane*, std::size_t, const std::uint8_t*) = nullptr;
};

}  // namespace rx::engine
