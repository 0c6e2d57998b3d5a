// Checking a package module file from its bytes, before anything loads it.
//
// A package module is a 64-bit little-endian ELF shared object for this
// machine.  Its structure is read with every offset and size checked against
// the bytes (the headers, the program and section header tables, the
// segments, the dynamic symbol table with its string table, the notes); it
// must export the package's entry points as functions in its code, and carry
// two "rxpackage" notes: the description (type kPackageNoteDescription, a
// zero-terminated text) and the digest (type kPackageNoteDigest, 32 bytes).
// The digest is the SHA-256 of the whole file with the digest's own 32 bytes
// taken as zeros; the build writes it once the module is linked
// (rxpackage-seal), so a copy damaged anywhere no longer matches it.
//
// The digest detects damage, it does not prove who built the module: anyone
// who can write a package file can seal one.  Loading a package means
// trusting its code; these checks make sure that what is loaded is a whole,
// well-formed package and not a damaged copy or some other file.
//
// Only the C++ standard library is used: the caller reads the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "classlib/Exceptions.h"
#include "classlib/Export.h"
#include "classlib/Sha256.h"

namespace classlib {

/// A package could not be loaded, installed or read.
class RX_EXPORT EPackageError : public Exception {
 public:
  using Exception::Exception;
};

/// The owner name of the ELF notes a package module carries.
inline constexpr std::string_view kPackageNoteOwner = "rxpackage";
/// The type of the note holding the package's description.
inline constexpr std::uint32_t kPackageNoteDescription = 1;
/// The type of the note holding the module's SHA-256 digest.
inline constexpr std::uint32_t kPackageNoteDigest = 2;

/// The names of a package module's exported entry points.
inline constexpr const char* kGetPackageInfoTableEntry = "GetPackageInfoTable";
inline constexpr const char* kInitializeEntry = "Initialize";
inline constexpr const char* kFinalizeEntry = "Finalize";
inline constexpr const char* kGetPackageResourcesEntry = "GetPackageResources";
inline constexpr const char* kRegisterEntry = "Register";

/// The largest package module file that is read (256 MiB).
inline constexpr std::uint64_t kMaxPackageFileSize = std::uint64_t{256} << 20;

/// What the structure of a package module file tells.
struct TPackageFileInfo {
  /// The description note's text.
  std::string Description;
  /// Where the digest note's 32 bytes lie in the file.
  std::size_t DigestOffset = 0;
  /// The digest the file holds (all zeros: not sealed yet).
  TSha256Digest RecordedDigest{};
  /// Whether the module exports Register (needed only to install it).
  bool HasRegister = false;
};

/// Reads the structure of the package module file `image` (its whole
/// contents) without checking the digest; `name` names the file in errors.
/// EPackageError, one line naming the file and what is wrong, when it is no
/// well-formed package module for this machine.
RX_EXPORT TPackageFileInfo InspectPackageImage(std::span<const std::uint8_t> image,
                                               const std::string& name);

/// The digest of `image` with the 32 bytes at `digest_offset` taken as zeros.
RX_EXPORT TSha256Digest PackageImageDigest(std::span<const std::uint8_t> image,
                                           std::size_t digest_offset);

/// InspectPackageImage, then the digest: EPackageError also when the module
/// is not sealed or its bytes do not match the digest it records.
RX_EXPORT TPackageFileInfo CheckPackageImage(std::span<const std::uint8_t> image,
                                             const std::string& name);

}  // namespace classlib
