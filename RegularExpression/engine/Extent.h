// Extent: where a match ends, once its start is known.
//
// In this pattern language (single-character items, stars, whole-text
// anchors, no alternation) the step-by-step matcher's first successful
// path from a start (greedy repeats that give back one character at a
// time, continuation lists in order) ends where the longest match from
// that start ends.  So the end is found by the program's NFA run anchored
// at the start, over the sparse set of live states, remembering the last
// position at which it accepted, until no state is left or the text ends:
// each byte is read once, from the start on, and costs the live states
// (few for most patterns), never a second pass over the text before the
// start.  An end-anchored match ends at the end of the text by definition.
// The tests check the claim against the step-by-step matcher's own path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RegularExpression/engine/Marks.h"
#include "RegularExpression/engine/Program.h"

namespace rx::engine {

class ExtentScanner {
 public:
  /// The run of `prog` (which must outlive it) from a matching start.
  explicit ExtentScanner(const Program& prog);
  /// Starts over, at another matching start (the storage is kept).
  void Restart();
  /// The program it runs.
  const Program& Runs() const { return prog_; }
  /// Reads the next bytes; false once no state is left (the end is known).
  bool Feed(const std::uint8_t* data, std::size_t size);
  /// Bytes covered by the longest match seen so far (0: the empty match).
  std::int64_t Length() const { return longest_; }

 private:
  bool AddClosure(std::uint32_t s, std::vector<std::uint32_t>& out);

  const Program& prog_;
  Marks marks_;
  std::vector<std::uint32_t> cur_, next_;
  std::int64_t read_ = 0;
  std::int64_t longest_ = 0;
};

}  // namespace rx::engine
