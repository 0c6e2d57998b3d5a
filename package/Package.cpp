// The package module: its unit table, entry points, registration routine
// and the description note in its header.
//
// The unit table is the class library's units followed by the package's
// own two; it is built once, on first use, and lives until the module is
// unloaded.  Loading has no work of its own: the RegularExpression unit's
// entries are empty.
#include "package/Package.h"

#include <cstdint>
#include <vector>

#include "RegularExpression/TRegularExpression.h"
#include "classlib/Packages.h"
#include "classlib/Registry.h"
#include "package/EmbeddedResources.h"
#include "package/PackageDescription.h"

namespace {

const classlib::TPackageInfoTable& UnitTable() {
  static const std::vector<classlib::TPackageUnitEntry> units = [] {
    const auto library = classlib::ClassLibraryUnits();
    std::vector<classlib::TPackageUnitEntry> all(library.begin(), library.end());
    all.push_back({rxpackage::kPackageUnitName, nullptr, nullptr});
    all.push_back({rxpackage::kUnitName, nullptr, nullptr});
    return all;
  }();
  static const classlib::TPackageInfoTable table{static_cast<std::int32_t>(units.size()),
                                                 units.data()};
  return table;
}

// The ELF notes: name size, description size, type, then the owner name and
// the description, each padded to four bytes.  Their section name starts
// with ".note", so the assembler marks it as a note and the linker puts it in
// the module's note segment.  The first note holds the description; the
// second the module's SHA-256 digest, zeros here, written into the linked
// file by rxpackage-seal (see classlib/PackageFile.h).
constexpr char kNoteOwner[] = "rxpackage";
static_assert(classlib::kPackageNoteOwner == kNoteOwner);

struct DescriptionNote {
  std::uint32_t name_size;
  std::uint32_t desc_size;
  std::uint32_t type;
  char name[(sizeof kNoteOwner + 3) / 4 * 4];
  char desc[(sizeof rxpackage::kDescription + 3) / 4 * 4];
};

struct DigestNote {
  std::uint32_t name_size;
  std::uint32_t desc_size;
  std::uint32_t type;
  char name[(sizeof kNoteOwner + 3) / 4 * 4];
  unsigned char digest[32];
};

struct PackageNotes {
  DescriptionNote description;
  DigestNote digest;
};
static_assert(sizeof(PackageNotes) == sizeof(DescriptionNote) + sizeof(DigestNote));

constexpr PackageNotes MakeNotes() {
  PackageNotes notes{
      {sizeof kNoteOwner,
       sizeof rxpackage::kDescription,
       classlib::kPackageNoteDescription,
       {},
       {}},
      {sizeof kNoteOwner, sizeof DigestNote::digest, classlib::kPackageNoteDigest, {}, {}}};
  for (std::size_t i = 0; i < sizeof kNoteOwner; ++i)
    notes.description.name[i] = notes.digest.name[i] = kNoteOwner[i];
  for (std::size_t i = 0; i < sizeof rxpackage::kDescription; ++i)
    notes.description.desc[i] = rxpackage::kDescription[i];
  return notes;
}

[[gnu::used,
  gnu::section(".note.rxpackage")]] alignas(4) constexpr PackageNotes kPackageNotes = MakeNotes();

}  // namespace

extern "C" {

const classlib::TPackageInfoTable* GetPackageInfoTable() { return &UnitTable(); }

void Initialize() { classlib::InitializeUnits(UnitTable()); }

void Finalize() { classlib::FinalizeUnits(UnitTable()); }

const unsigned char* GetPackageResources(std::size_t* size) {
  if (size != nullptr) *size = rxpackage::kResourceTableSize;
  return rxpackage::kResourceTable;
}

void Register() {
  classlib::RegisterComponents(rxpackage::kPalettePage, {&rx::TRegularExpression::kClassInfo});
}

}  // extern "C"
