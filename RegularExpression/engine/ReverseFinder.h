// ReverseFinder: the last occurrence of a short literal of byte sets.
//
// The match of «.*T» or of H «.*» T runs to the end of the last T in the
// text, so measuring it means finding that last T.  Reading the reversed T
// through an automaton from the end costs a table look-up a byte; this
// finder reads the text backwards a vector at a time instead (32 bytes with
// AVX2, 16 with SSE2) and tests two positions of T at once, the two rarest
// by the built-in byte frequencies among those a vector can test: a range
// of bytes («[0-9]», or one byte, a range of span 0) by a subtraction, an
// unsigned minimum and a compare; a set of up to three bytes, or two bytes
// that differ in one bit (a letter ignoring case), by compares.  Two
// vectors are tested a round, and looked into only when either has a
// candidate.  A start whose two bytes fit is checked whole by the
// LiteralMatcher, the highest first.  A literal none of whose sets a
// vector can test is compared start by start, from the end.  The last
// sixteen starts are compared one by one before any vector is set up.  So
// a T on the last line is found after a few compares, one on the last
// lines after a few vectors, and one far from the end at about memory
// speed.
//
// Every read stays inside the bytes given; a start counts only when the
// whole literal fits.  A caller reading blocks backwards keeps the first
// Size() − 1 bytes of a block after the next one, so that a T across the
// boundary is seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RegularExpression/engine/LiteralMatcher.h"
#include "RegularExpression/engine/Program.h"
#include "RegularExpression/engine/VectorIsa.h"

namespace rx::engine {

/// Finds the last occurrence of a literal of byte sets.
class ReverseFinder {
 public:
  /// A finder for `literal` (at least one set, none empty: else it finds
  /// nothing).  `isa` caps the vector level (the tests run every loop).
  explicit ReverseFinder(std::vector<TSetOfChar> literal, VectorIsa isa = VectorIsa::kBest);
  /// The highest q with q + Size() ≤ size at which the literal matches
  /// data[q …]; -1 when there is none.
  std::int64_t Last(const std::uint8_t* data, std::size_t size) const;
  /// Bytes in the literal.
  std::size_t Size() const { return matcher_.Size(); }

  /// How a vector tests one position.
  enum class Mode : std::uint8_t {
    kEq,     ///< (x | bits) equals one of three values
    kRange,  ///< x − low ≤ span, unsigned (one byte: span 0)
    kNone,   ///< not by a vector
  };
  /// One tested position of the literal.
  struct Probe {
    std::size_t offset = 0;
    Mode mode = Mode::kNone;
    std::uint8_t bits = 0;               ///< kEq: or-ed in first
    std::uint8_t values[3] = {0, 0, 0};  ///< kEq: the values (repeated when fewer)
    std::uint8_t low = 0, span = 0;      ///< kRange
  };
  using ScanFn = std::int64_t (*)(const ReverseFinder&, const std::uint8_t*, std::size_t);

 private:
  friend struct ReverseScan;
  LiteralMatcher matcher_;
  Probe probe_[2];
  ScanFn scan_ = nullptr;
};

}  // namespace rx::engine
