// A shared object whose constructor leaves a mark: it writes the file named
// by RX_CONSTRUCTOR_MARK.  The package tests hand it to the loader to show
// that a file that is no sound package is refused before any of its code
// runs.  Built twice: plainly (a library that is no package at all), and
// with RX_IMPOSTOR as an impostor that exports the package entry points and
// carries the package notes but was never sealed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[gnu::constructor]] void LeaveMark() {
  if (const char* path = std::getenv("RX_CONSTRUCTOR_MARK"); path != nullptr)
    if (std::FILE* f = std::fopen(path, "w"); f != nullptr) {
      std::fputs("the constructor ran\n", f);
      std::fclose(f);
    }
}

#ifdef RX_IMPOSTOR
struct Notes {
  std::uint32_t name_size, desc_size, type;
  char name[12];
  char desc[8];
  std::uint32_t digest_name_size, digest_size, digest_type;
  char digest_name[12];
  unsigned char digest[32];
};
[[gnu::used, gnu::section(".note.rxpackage")]] alignas(4) constexpr Notes kNotes{
    10, 8, 1, "rxpackage", "Impostr", 10, 32, 2, "rxpackage", {}};
#endif

}  // namespace

#ifdef RX_IMPOSTOR
extern "C" {
[[gnu::visibility("default")]] const void* GetPackageInfoTable() { return nullptr; }
[[gnu::visibility("default")]] void Initialize() {}
[[gnu::visibility("default")]] void Finalize() {}
[[gnu::visibility("default")]] const unsigned char* GetPackageResources(std::size_t* size) {
  *size = 0;
  return nullptr;
}
[[gnu::visibility("default")]] void Register() {}
}
#endif
