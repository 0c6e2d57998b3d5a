// Fuzz target: the package module checker on any bytes.  Each input is
// either refused with an EPackageError of one line naming the file, or
// accepted; what an accepted image reports lies inside it, and the digest
// check agrees with a digest computed here.  Inputs the structure reader
// accepts are also checked once more with their digest written in, so that
// the checks after the digest's are reached too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "classlib/PackageFile.h"

namespace {

const std::string kName = "fuzz.so";

void CheckRefusal(const classlib::EPackageError& e) {
  const std::string message = e.Message();
  if (!message.starts_with("'" + kName + "' ") || message.find('\n') != std::string::npos)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  classlib::TPackageFileInfo info;
  try {
    info = classlib::InspectPackageImage(image, kName);
  } catch (const classlib::EPackageError& e) {
    CheckRefusal(e);
    return 0;
  }
  if (info.DigestOffset > size || size - info.DigestOffset < 32) std::abort();
  if (!std::equal(info.RecordedDigest.begin(), info.RecordedDigest.end(),
                  image.begin() + static_cast<std::ptrdiff_t>(info.DigestOffset)))
    std::abort();
  const bool matches =
      info.RecordedDigest != classlib::TSha256Digest{} &&
      classlib::PackageImageDigest(image, info.DigestOffset) == info.RecordedDigest;
  try {
    (void)classlib::CheckPackageImage(image, kName);
    if (!matches) std::abort();  // accepted with a wrong digest
  } catch (const classlib::EPackageError& e) {
    CheckRefusal(e);
    if (matches) std::abort();  // refused although the digest is right
  }
  // Sealed with its own digest, it must pass, unless the digest's bytes
  // were also part of the structure and writing them changed it.
  std::vector<std::uint8_t> sealed(image.begin(), image.end());
  const classlib::TSha256Digest digest = classlib::PackageImageDigest(image, info.DigestOffset);
  std::copy(digest.begin(), digest.end(),
            sealed.begin() + static_cast<std::ptrdiff_t>(info.DigestOffset));
  try {
    (void)classlib::CheckPackageImage(sealed, kName);
  } catch (const classlib::EPackageError& e) {
    CheckRefusal(e);
    try {
      if (classlib::InspectPackageImage(sealed, kName).DigestOffset == info.DigestOffset &&
          digest != classlib::TSha256Digest{})
        std::abort();  // the same structure, its own digest, and still refused
    } catch (const classlib::EPackageError&) {
    }
  }
  return 0;
}
