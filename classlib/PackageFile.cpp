// The package module checker: an ELF64 reader over a span of bytes.
//
// Every number read from the file is an offset or a size until proven
// otherwise, so each range is tested with Inside (offset <= size and
// length <= size - offset), which cannot overflow; the tables are walked with
// counts bounded by the file size.  The checks run from the outside in: the
// file header, the program headers (what the dynamic loader maps), the
// section headers, the exported entry points, the notes, and last the digest
// over the whole file.
#include "classlib/PackageFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace classlib {

namespace {

// ELF constants (the System V ABI and its x86-64 and AArch64 supplements).
constexpr std::uint16_t kTypeShared = 3;            // ET_DYN
constexpr std::uint32_t kSegmentLoad = 1;           // PT_LOAD
constexpr std::uint32_t kSegmentDynamic = 2;        // PT_DYNAMIC
constexpr std::uint32_t kSegmentExecute = 1;        // PF_X
constexpr std::uint32_t kSectionStrings = 3;        // SHT_STRTAB
constexpr std::uint32_t kSectionNote = 7;           // SHT_NOTE
constexpr std::uint32_t kSectionNoBits = 8;         // SHT_NOBITS
constexpr std::uint32_t kSectionDynSym = 11;        // SHT_DYNSYM
// Section indexes from here up carry special meanings, such as an absolute value, and do not
// select an entry of the section header table.
constexpr std::uint16_t kSectionReserved = 0xFF00;  // SHN_LORESERVE
constexpr std::uint8_t kSymbolFunction = 2;         // STT_FUNC
constexpr std::uint8_t kBindGlobal = 1;             // STB_GLOBAL
constexpr std::uint8_t kBindWeak = 2;               // STB_WEAK
constexpr std::size_t kFileHeaderSize = 64;
constexpr std::size_t kProgramHeaderSize = 56;
constexpr std::size_t kSectionHeaderSize = 64;
constexpr std::size_t kSymbolSize = 24;
constexpr std::size_t kDigestSize = std::tuple_size_v<TSha256Digest>;
// The limit counts the terminating zero, so the longest accepted text has 4095 bytes.
constexpr std::size_t kMaxDescription = 4096;

#if defined(__x86_64__)
constexpr std::uint16_t kMachine = 62;  // EM_X86_64
constexpr const char* kMachineName = "x86-64";
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = 183;  // EM_AARCH64
constexpr const char* kMachineName = "AArch64";
#else
constexpr std::uint16_t kMachine = 0;  // packages are not supported here: all refused
constexpr const char* kMachineName = "this machine";
#endif

// True when [offset, offset + length) lies inside `size` bytes.
constexpr bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // The first test must come first: it keeps size - offset from wrapping. With size 100, offset 16
  // and length 2^64 - 8, a plain sum would wrap to 8 and pass, while here the length is compared
  // with 84 and fails. An empty range at offset == size is accepted.
  return offset <= size && length <= size - offset;
}

struct Segment {
  std::uint32_t type, flags;
  std::uint64_t offset, vaddr, filesz, memsz, align;
};

struct Section {
  std::uint32_t type, link;
  std::uint64_t offset, size, entsize, align;
};

// Serves one inspection: the read steps append to loads_ and sections_, so a second Inspect would
// see the tables doubled. Both the image and the name are borrowed and must outlive the reader.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> image, const std::string& name)
      : image_(image), name_(name) {}

  TPackageFileInfo Inspect() {
    // The order matters. The file header supplies the table positions, and ReadEntryPoints needs
    // both loads_ and sections_ filled. ReadNotes needs the section ranges already checked,
    // because it indexes the image through them.
    ReadFileHeader();
    ReadSegments();
    ReadSections();
    TPackageFileInfo info;
    ReadEntryPoints(info);
    ReadNotes(info);
    return info;
  }

 private:
  // Used when the file is a recognisable something else or lacks what a package must have.
  // Damaged, below, is for values that contradict the format or the file's own size.
  [[noreturn]] void NotAPackage(const std::string& why) const {
    throw EPackageError("'%s' is not a package: %s", {name_, why});
  }
  [[noreturn]] void Damaged(const std::string& why) const {
    throw EPackageError("'%s' is damaged: %s", {name_, why});
  }

  // A little-endian number of `bytes` bytes at `at`; the caller has checked
  // that they lie inside the image.
  std::uint64_t Number(std::uint64_t at, int bytes) const {
    // Starts at the last byte, the most significant one, and shifts it up as lower ones join:
    // bytes 34 12 give 0x12, then 0x1234.
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
      v = (v << 8) | image_[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)];
    return v;
  }
  std::uint64_t Size() const { return image_.size(); }

  void ReadFileHeader() {
    // The size test guards the four-byte compare. The literal is split because E is a hex digit
    // and would otherwise be taken into the \x7F escape.
    if (Size() < 4 || std::memcmp(image_.data(),
                                  "\x7F"
                                  "ELF",
                                  4) != 0)
      NotAPackage("it is not an ELF file");
    if (Size() < kFileHeaderSize)
      Damaged(Format("it ends inside its ELF header (%d bytes)", {Size()}));
    if (image_[4] == 1) NotAPackage("it is a 32-bit ELF file; packages are 64-bit");
    if (image_[4] != 2) Damaged(Format("its ELF class %d is unknown", {int{image_[4]}}));
    if (image_[5] == 2) NotAPackage("it is a big-endian ELF file; packages are little-endian");
    if (image_[5] != 1) Damaged(Format("its ELF byte order %d is unknown", {int{image_[5]}}));
    // The version stands twice in the header, as one identification byte and as a 32-bit field,
    // and both must agree.
    if (image_[6] != 1 || Number(20, 4) != 1) Damaged("its ELF version is not 1");
    const auto type = static_cast<std::uint16_t>(Number(16, 2));
    if (type != kTypeShared)
      NotAPackage(Format("it is not a shared object (ELF type %d)", {int{type}}));
    const auto machine = static_cast<std::uint16_t>(Number(18, 2));
    // The separate test for kMachine == 0 is needed because a file may itself declare machine 0,
    // which would otherwise match on an unsupported platform.
    if (machine != kMachine || kMachine == 0)
      NotAPackage(Format("it is built for ELF machine %d, not %s", {int{machine}, kMachineName}));
    if (Number(52, 2) != kFileHeaderSize) Damaged("its ELF header size is wrong");
    phoff_ = Number(32, 8);
    shoff_ = Number(40, 8);
    phnum_ = Number(56, 2);
    shnum_ = Number(60, 2);
    shstrndx_ = Number(62, 2);
    if (phnum_ == 0 || Number(54, 2) != kProgramHeaderSize)
      Damaged("its program header table is missing or has entries of the wrong size");
    // In ELF this count is an escape value saying that the real number is stored elsewhere; that
    // extended form is refused rather than followed.
    if (phnum_ == 0xFFFF) Damaged("it has too many program headers");
    if (shnum_ == 0 || Number(58, 2) != kSectionHeaderSize)
      Damaged("its section header table is missing or has entries of the wrong size");
    // ReadSections stores one entry per header, so this bound is what lets it index sections_ with
    // shstrndx_.
    if (shstrndx_ >= shnum_) Damaged("its section name table index is out of range");
    // Both counts come from 16-bit fields, so the products here and below stay under 4.2 million
    // and cannot overflow.
    if (!Inside(phoff_, phnum_ * kProgramHeaderSize, Size()))
      Damaged(Format("its program header table lies outside the file (%d bytes)", {Size()}));
    if (!Inside(shoff_, shnum_ * kSectionHeaderSize, Size()))
      Damaged(Format("its section header table lies outside the file (%d bytes)", {Size()}));
  }

  void ReadSegments() {
    std::uint64_t last_load = 0;
    int dynamic = 0;
    for (std::uint64_t i = 0; i < phnum_; ++i) {
      const std::uint64_t at = phoff_ + i * kProgramHeaderSize;
      // The physical address at offset 24 is skipped, hence the jump from 16 to 32.
      const Segment s{static_cast<std::uint32_t>(Number(at, 4)),
                      static_cast<std::uint32_t>(Number(at + 4, 4)),
                      Number(at + 8, 8),
                      Number(at + 16, 8),
                      Number(at + 32, 8),
                      Number(at + 40, 8),
                      Number(at + 48, 8)};
      if (s.type != kSegmentLoad && s.type != kSegmentDynamic) continue;
      if (!Inside(s.offset, s.filesz, Size()))
        Damaged(Format("its segment %d lies outside the file (%d bytes)", {i, Size()}));
      if (s.type == kSegmentDynamic) {
        ++dynamic;
        // A 64-bit dynamic entry is an 8-byte tag and an 8-byte value, so the size must be a whole
        // number of 16-byte entries.
        if (s.filesz == 0 || s.filesz % 16 != 0)
          Damaged(Format("its dynamic segment has a bad size (%d bytes)", {s.filesz}));
        continue;
      }
      // Memory may exceed the file bytes, the rest being zero-filled, but not the reverse. The
      // second test keeps vaddr + memsz from wrapping, which the last_load sum relies on.
      if (s.filesz > s.memsz || s.memsz > ~std::uint64_t{0} - s.vaddr)
        Damaged(Format("its segment %d has bad sizes", {i}));
      // Alignments 0 and 1 ask for nothing. Otherwise address and file offset must agree modulo a
      // power of two: with 0x1000, address 0x2100 fits offset 0x1100 but not 0x1000. If the
      // subtraction wraps, the remainder is still right, since a power of two divides 2^64.
      if (s.align > 1 && ((s.align & (s.align - 1)) != 0 || (s.vaddr - s.offset) % s.align != 0))
        Damaged(Format("its segment %d is misaligned", {i}));
      if (!loads_.empty() && s.vaddr < last_load)
        Damaged(Format("its segment %d is out of address order", {i}));
      // This is the end of the segment, not its start, so the order test also refuses overlapping
      // segments; one that begins exactly here is accepted.
      last_load = s.vaddr + s.memsz;
      loads_.push_back(s);
    }
    if (loads_.empty()) Damaged("it has no loadable segment");
    if (dynamic != 1) Damaged(Format("it has %d dynamic segments, not one", {dynamic}));
  }

  void ReadSections() {
    for (std::uint64_t i = 0; i < shnum_; ++i) {
      const std::uint64_t at = shoff_ + i * kSectionHeaderSize;
      const Section s{static_cast<std::uint32_t>(Number(at + 4, 4)),
                      static_cast<std::uint32_t>(Number(at + 40, 4)),
                      Number(at + 24, 8),
                      Number(at + 32, 8),
                      Number(at + 56, 8),
                      Number(at + 48, 8)};
      // A NOBITS section occupies no file bytes, so its range is not tested. Code that reads a
      // section's contents must therefore check its type first, as the string, symbol and note
      // readers do.
      if (s.type != kSectionNoBits && !Inside(s.offset, s.size, Size()))
        Damaged(Format("its section %d lies outside the file (%d bytes)", {i, Size()}));
      // Checked for every section, so that ReadEntryPoints can follow the symbol table's link
      // without a test of its own.
      if (s.link >= shnum_) Damaged(Format("its section %d links to no section", {i}));
      sections_.push_back(s);
    }
    if (sections_[static_cast<std::size_t>(shstrndx_)].type != kSectionStrings)
      Damaged("its section name table is not a string table");
  }

  // The symbol name at `offset` of the string table `strings`, or none when
  // it does not end inside the table.
  std::optional<std::string_view> String(const Section& strings, std::uint64_t offset) const {
    // An offset equal to the table size is already outside. A zero byte at a valid offset yields
    // an empty name, which differs from none. The returned view points into the image and copies
    // nothing.
    if (offset >= strings.size) return std::nullopt;
    const auto* begin = image_.data() + strings.offset + offset;
    const auto* end = image_.data() + strings.offset + strings.size;
    const auto* nul = std::find(begin, end, std::uint8_t{0});
    if (nul == end) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(begin),
                            static_cast<std::size_t>(nul - begin));
  }

  bool InCode(std::uint64_t address) const {
    return std::any_of(loads_.begin(), loads_.end(), [&](const Segment& s) {
      // Subtracting after the lower-bound test avoids forming an end address. For vaddr 0x1000 and
      // memsz 0x200, address 0x11FF is inside and 0x1200 is not.
      return (s.flags & kSegmentExecute) != 0 && address >= s.vaddr && address - s.vaddr < s.memsz;
    });
  }

  void ReadEntryPoints(TPackageFileInfo& info) const {
    const Section* symbols = nullptr;
    for (const Section& s : sections_)
      if (s.type == kSectionDynSym) {
        if (symbols != nullptr) Damaged("it has two dynamic symbol tables");
        symbols = &s;
      }
    if (symbols == nullptr) NotAPackage("it has no dynamic symbol table");
    // With whole 24-byte entries, the count derived below cannot lead past the section, which
    // ReadSections has already placed inside the file.
    if (symbols->entsize != kSymbolSize || symbols->size % kSymbolSize != 0)
      Damaged("its dynamic symbol table has entries of the wrong size");
    const Section& strings = sections_[symbols->link];
    if (strings.type != kSectionStrings) Damaged("its dynamic symbols have no string table");

    // Register must stay last: the missing-entry loop stops one short of the end, and found.back()
    // reports it as the optional one. The flags in found run parallel to this array.
    constexpr std::array<const char*, 5> kEntries{kGetPackageInfoTableEntry, kInitializeEntry,
                                                  kFinalizeEntry, kGetPackageResourcesEntry,
                                                  kRegisterEntry};
    std::array<bool, kEntries.size()> found{};
    const std::uint64_t count = symbols->size / kSymbolSize;
    // Symbol 0 is reserved by ELF as the undefined symbol, so the walk starts at 1.
    for (std::uint64_t i = 1; i < count; ++i) {
      const std::uint64_t at = symbols->offset + i * kSymbolSize;
      const auto name = String(strings, Number(at, 4));
      if (!name) Damaged(Format("its dynamic symbol %d has a bad name", {i}));
      const auto entry =
          std::find_if(kEntries.begin(), kEntries.end(), [&](const char* e) { return *name == e; });
      if (entry == kEntries.end()) continue;
      // This byte packs the binding in its high four bits and the type in its low four: 0x12 is
      // binding 1, global, and type 2, function.
      const std::uint8_t kind = image_[static_cast<std::size_t>(at + 4)];
      const auto section = static_cast<std::uint16_t>(Number(at + 6, 2));
      if (section == 0) continue;  // a reference to someone else's symbol
      const int binding = kind >> 4;
      // A defined symbol with an entry point's name but the wrong kind is reported as damage at
      // once, instead of turning up later as a missing export. The address must also fall in an
      // executable segment.
      if ((kind & 15) != kSymbolFunction || (binding != kBindGlobal && binding != kBindWeak) ||
          section >= kSectionReserved || !InCode(Number(at + 8, 8)))
        Damaged(Format("its entry point %s is not a function in its code", {*name}));
      found[static_cast<std::size_t>(entry - kEntries.begin())] = true;
    }
    for (std::size_t i = 0; i + 1 < kEntries.size(); ++i)
      if (!found[i]) NotAPackage(Format("it exports no %s", {kEntries[i]}));
    info.HasRegister = found.back();
  }

  void ReadNotes(TPackageFileInfo& info) const {
    int descriptions = 0;
    int digests = 0;
    for (const Section& s : sections_) {
      if (s.type != kSectionNote) continue;
      // Entries: u32 name size, u32 description size, u32 type, the name,
      // the description, each padded to the section's alignment (4 or 8).
      const std::uint64_t align = s.align == 8 ? 8 : 4;
      // Rounds up to a multiple of the alignment: with 4, a name of 10 bytes takes 12. The sizes
      // come from 32-bit fields, so the 64-bit sum cannot overflow.
      const auto padded = [&](std::uint64_t n) { return (n + align - 1) & ~(align - 1); };
      for (std::uint64_t pos = 0; pos < s.size;) {
        if (!Inside(pos, 12, s.size)) Damaged("a note is cut short");
        const std::uint64_t at = s.offset + pos;
        const std::uint64_t name_size = Number(at, 4);
        const std::uint64_t desc_size = Number(at + 4, 4);
        const std::uint64_t type = Number(at + 8, 4);
        const std::uint64_t name_at = pos + 12;
        // The name must fit together with its padding, because the description starts after it;
        // the description itself needs room for its unpadded bytes alone.
        if (!Inside(name_at, padded(name_size), s.size))
          Damaged("a note's name runs past its section");
        const std::uint64_t desc_at = name_at + padded(name_size);
        if (!Inside(desc_at, desc_size, s.size)) Damaged("a note's contents run past its section");
        // Advances before the owner test, so skipped notes move on too, and by at least the
        // 12-byte header, so the loop ends. The minimum allows the last note to omit its padding:
        // 5 bytes at 24 in a section of 29 end at 29, not 32.
        pos = desc_at + std::min(padded(desc_size), s.size - desc_at);
        const std::string_view owner(
            reinterpret_cast<const char*>(image_.data() + s.offset + name_at),
            static_cast<std::size_t>(name_size));
        // The stored name size includes the terminating zero, so the owner takes 10 bytes. Notes
        // of other owners are passed over, not refused.
        if (owner.size() != kPackageNoteOwner.size() + 1 || !owner.starts_with(kPackageNoteOwner) ||
            owner.back() != '\0')
          continue;
        const auto* desc = image_.data() + s.offset + desc_at;
        if (type == kPackageNoteDescription) {
          ++descriptions;
          // The zero-size test must come first, or desc_size - 1 would wrap. The search covers all
          // but the last byte and must find nothing: "ab" and its zero pass with size 3, while an
          // inner zero fails. A single zero byte is a valid empty text.
          if (desc_size == 0 || desc_size > kMaxDescription || desc[desc_size - 1] != 0 ||
              std::find(desc, desc + desc_size - 1, std::uint8_t{0}) != desc + desc_size - 1)
            Damaged("its package description note is not one zero-terminated text");
          info.Description.assign(reinterpret_cast<const char*>(desc),
                                  static_cast<std::size_t>(desc_size - 1));
        } else if (type == kPackageNoteDigest) {
          ++digests;
          if (desc_size != kDigestSize) Damaged("its package digest note is not 32 bytes");
          // desc_at counts from the section's start, while DigestOffset is a position in the whole
          // file, as PackageImageDigest expects.
          info.DigestOffset = static_cast<std::size_t>(s.offset + desc_at);
          std::copy_n(desc, kDigestSize, info.RecordedDigest.begin());
        }
      }
    }
    // The counts run across all note sections, so this waits until the end. With duplicates, info
    // would hold the last one read, and which was meant would be unclear.
    if (descriptions == 0) NotAPackage("it carries no package description note");
    if (digests == 0) NotAPackage("it carries no package digest note");
    if (descriptions > 1 || digests > 1) Damaged("it carries more than one package note of a kind");
  }

  std::span<const std::uint8_t> image_;
  const std::string& name_;
  std::uint64_t phoff_ = 0, shoff_ = 0, phnum_ = 0, shnum_ = 0, shstrndx_ = 0;
  std::vector<Segment> loads_;
  std::vector<Section> sections_;
};

}  // namespace

TPackageFileInfo InspectPackageImage(std::span<const std::uint8_t> image, const std::string& name) {
  if (image.size() > kMaxPackageFileSize)
    throw EPackageError("'%s' is not a package: it is larger than %d bytes",
                        {name, kMaxPackageFileSize});
  // An unsealed image still passes, with RecordedDigest all zeros; CheckPackageImage is what
  // refuses it.
  return Reader(image, name).Inspect();
}

TSha256Digest PackageImageDigest(std::span<const std::uint8_t> image, std::size_t digest_offset) {
  TSha256 h;
  // Both minimums clamp to the image, so the hashed length equals its size. For 100 bytes and
  // offset 40, it hashes 40 bytes, 32 zeros and 28 bytes; at offset 80, 80 bytes and 20 zeros. The
  // zeros stand in because a digest cannot be part of its own input.
  const std::size_t cut = std::min(digest_offset, image.size());
  h.Update(image.first(cut));
  const std::size_t zeros = std::min(kDigestSize, image.size() - cut);
  h.UpdateZeros(zeros);
  h.Update(image.subspan(cut + zeros));
  return h.Final();
}

TPackageFileInfo CheckPackageImage(std::span<const std::uint8_t> image, const std::string& name) {
  TPackageFileInfo info = InspectPackageImage(image, name);
  // Tested before hashing, so that an unsealed module gets its own message instead of being
  // reported as damaged.
  if (info.RecordedDigest == TSha256Digest{})
    throw EPackageError("'%s' is not a package: it was never sealed (its digest note is empty)",
                        {name});
  if (PackageImageDigest(image, info.DigestOffset) != info.RecordedDigest)
    throw EPackageError("'%s' is damaged: its bytes do not match the digest its build recorded",
                        {name});
  return info;
}

}  // namespace classlib
