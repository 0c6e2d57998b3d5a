// rxpackage-seal: writes a package module's digest into its digest note.
//
//   rxpackage-seal MODULE
//
// The build runs it on the linked module, and the install step again on the
// installed copy (installing rewrites the module's run path).  The digest is
// the SHA-256 of the whole file with the digest's own 32 bytes taken as
// zeros (classlib/PackageFile.h), so sealing twice changes nothing.  Exit
// status: 0 sealed, 2 error.
#include <fstream>
#include <iostream>
#include <string>

#include "classlib/Packages.h"

int main(int argc, char** argv) {
  try {
    if (argc != 2 || std::string(argv[1]) == "--help") {
      std::cerr << "usage: rxpackage-seal MODULE\n";
      return 2;
    }
    const std::string path = argv[1];
    const std::vector<std::uint8_t> image = classlib::ReadPackageFile(path);
    const classlib::TPackageFileInfo info = classlib::InspectPackageImage(image, path);
    const classlib::TSha256Digest digest = classlib::PackageImageDigest(image, info.DigestOffset);
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(info.DigestOffset));
    file.write(reinterpret_cast<const char*>(digest.data()),
               static_cast<std::streamsize>(digest.size()));
    if (!file.flush()) throw classlib::Exception("cannot write '%s'", {path});
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "rxpackage-seal: " << e.what() << "\n";
    return 2;
  }
}
