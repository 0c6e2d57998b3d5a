// SHA-256 (FIPS 180-4) over byte spans, incrementally or in one call.
//
//   classlib::TSha256 h;
//   h.Update(first);
//   h.Update(second);
//   const classlib::TSha256Digest digest = h.Final();
//
// The package loader uses it to check that a module file is the one its
// build sealed (classlib/PackageFile.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "classlib/Export.h"

namespace classlib {

/// A SHA-256 digest: 32 bytes.
using TSha256Digest = std::array<std::uint8_t, 32>;

/// An incremental SHA-256 computation.
class RX_EXPORT TSha256 {
 public:
  TSha256();
  /// Adds `bytes` to the message.
  void Update(std::span<const std::uint8_t> bytes);
  /// Adds `count` zero bytes to the message.
  void UpdateZeros(std::size_t count);
  /// Pads the message and returns its digest; the object starts over afterwards.
  TSha256Digest Final();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // message bytes so far
};

/// The SHA-256 digest of `bytes`.
RX_EXPORT TSha256Digest Sha256(std::span<const std::uint8_t> bytes);
/// `digest` as 64 lower-case hexadecimal digits.
RX_EXPORT std::string DigestHex(const TSha256Digest& digest);

}  // namespace classlib
