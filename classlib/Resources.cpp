// Encoding and decoding of the resource table, the package information and
// the version-information block.
//
// Every decoder reads through ByteReader, which checks each read against
// the end of its bytes, so malformed input ends in EResourceError and never
// in a read outside the buffer.  The version block is a tree of fixed depth
// (root, string or variable file information, table, string); it is read
// level by level with loops.
#include "classlib/Resources.h"

#include <algorithm>
#include <cstdio>

namespace classlib {

namespace {

// The decoder accepts exactly this number, so a change to the table layout needs a new one, and
// tables written before the change are then refused.
constexpr std::uint32_t kTableVersion = 1;
constexpr std::uint32_t kPackageInfoVersion = 1;
// The encoder writes this first in the fixed version data, and the decoder refuses a root block
// whose value does not begin with it.
constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
// Thirteen 32-bit words, which must match what EncodeVersionInfo writes into `fixed`: the number
// is stored as the root's value length and demanded again on decoding.
constexpr std::size_t kFixedInfoSize = 52;
// Five 32-bit words: type, name offset, name length, data offset, data size.
constexpr std::size_t kEntrySize = 20;

// Appends little-endian values to a growing buffer. A length or offset known only later is written
// as zero first and filled in with PutU16At or PutU32At.
class ByteWriter {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  // Copies the bytes as they are, with no length or terminator; a caller that needs either writes
  // it itself.
  void Bytes(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void Text(std::string_view s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
  // Pads relative to the start of this writer's buffer, so the result is aligned for a reader only
  // if that reader also counts from there or from another multiple of 4.
  void Align4() {
    while (bytes_.size() % 4 != 0) U8(0);
  }
  // Overwrites bytes that were already written. It neither grows the buffer nor checks `at`, so
  // the space must have been reserved before.
  void PutU16At(std::size_t at, std::uint16_t v) {
    bytes_[at] = static_cast<std::uint8_t>(v);
    bytes_[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void PutU32At(std::size_t at, std::uint32_t v) {
    PutU16At(at, static_cast<std::uint16_t>(v));
    PutU16At(at + 2, static_cast<std::uint16_t>(v >> 16));
  }
  std::size_t Size() const { return bytes_.size(); }
  // Moves the buffer out, so this must be the last use of the writer.
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads little-endian values from a span it does not own. The position stays at or below the size
// of the span, because Take and Seek, the two places that move it, check before they do.
class ByteReader {
 public:
  ByteReader(std::span<const std::uint8_t> bytes, const char* what) : bytes_(bytes), what_(what) {}
  std::uint8_t U8() { return Take(1)[0]; }
  std::uint16_t U16() {
    const auto b = Take(2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  }
  std::uint32_t U32() {
    // The low half is read in a statement of its own because C++ does not fix the order in which
    // the operands of | are evaluated; two U16 calls in one expression could swap the halves.
    const std::uint32_t lo = U16();
    return lo | (static_cast<std::uint32_t>(U16()) << 16);
  }
  std::span<const std::uint8_t> Take(std::size_t n) {
    // Comparing `n` with what is left, rather than `pos_ + n` with the size, cannot overflow, and
    // the subtraction cannot wrap because `pos_` is at most the size.
    if (n > bytes_.size() - pos_) Fail("truncated");
    const auto out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
  }
  // A 16-bit byte count followed by that many bytes, with no terminator; a count of 0 gives an
  // empty string.
  std::string ShortString() {
    const auto b = Take(U16());
    return {b.begin(), b.end()};
  }
  void Seek(std::size_t pos) {
    if (pos > bytes_.size()) Fail("truncated");
    pos_ = pos;
  }
  // Clamped to the end, so a last item that lacks its padding is accepted: at position 10 of 11
  // bytes this moves to 11 instead of failing at 12.
  void Align4() { Seek(std::min((pos_ + 3) & ~std::size_t{3}, bytes_.size())); }
  std::size_t Pos() const { return pos_; }
  std::size_t Left() const { return bytes_.size() - pos_; }
  [[noreturn]] void Fail(std::string_view why) const {
    throw EResourceError("Malformed %s: %s", {what_, why});
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  // Kept as a bare pointer for the text in Fail, so it must outlive the reader; the callers here
  // pass string literals.
  const char* what_;
};

// Changes ASCII letters alone, whatever the locale, and keeps the length, which lets
// EncodeResourceTable store the size of the original name beside the converted one.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// ---- version blocks -----------------------------------------------------------

// Writes one block: header, key, value, then the children that `children`
// appends; the length is patched in afterwards.
template <class Children>
void WriteBlock(ByteWriter& w, std::string_view key, std::uint16_t type,
                std::span<const std::uint8_t> value, std::uint16_t value_length,
                Children&& children) {
  // The padding goes in before `start` is taken, so it counts towards the parent's length but not
  // this block's. ReadChildren makes up for it by stepping over each block's padded length.
  w.Align4();
  const std::size_t start = w.Size();
  // Placeholder for the length, which is unknown until the children have been written.
  w.U16(0);
  w.U16(value_length);
  w.U16(type);
  for (const char16_t c : Utf8ToUtf16(key)) w.U16(c);
  w.U16(0);
  w.Align4();
  w.Bytes(value);
  // The children go into the same writer, so their bytes fall inside the length computed next. For
  // key "A" and text "x" without children: 6 header bytes, 4 of key, 2 of padding and 4 of value
  // give 16.
  children(w);
  const std::size_t length = w.Size() - start;
  // The length field has 16 bits. This check also catches a value too long for its own 16-bit
  // `value_length`, since such a value makes the block at least as large.
  if (length > 0xFFFF) throw EResourceError("Version block '%s' is too large", {key});
  w.PutU16At(start, static_cast<std::uint16_t>(length));
}

void NoChildren(ByteWriter& /*w*/) {}

// One decoded block. The two spans point into the bytes given to ReadBlock, so a Block must not
// outlive them.
struct Block {
  std::string key;
  std::uint16_t type = 0;
  std::uint16_t value_length = 0;
  std::span<const std::uint8_t> value;     // raw value bytes
  std::span<const std::uint8_t> children;  // the bytes after the value
};

// The block at the start of `bytes`; `consumed` is its padded length.
Block ReadBlock(std::span<const std::uint8_t> bytes, std::size_t& consumed) {
  ByteReader r(bytes, "version resource");
  Block b;
  const std::uint16_t length = r.U16();
  b.value_length = r.U16();
  b.type = r.U16();
  // Six bytes are the three header fields. Checking the length here keeps the `first` and
  // `subspan` calls below within `bytes`.
  if (length < 6 || length > bytes.size()) r.Fail("block length outside its parent");
  // A second reader confined to this block, so that a key without a terminator fails at the
  // block's end instead of running on into its sibling.
  ByteReader in(bytes.first(length), "version resource");
  in.Seek(6);
  std::u16string key;
  for (char16_t c = in.U16(); c != 0; c = in.U16()) key += c;
  b.key = Utf16ToUtf8(key);
  in.Align4();
  // Text values count UTF-16 units, binary values bytes.
  const std::size_t value_bytes = b.type == 1 ? std::size_t{b.value_length} * 2 : b.value_length;
  // A value length that claims more than the block holds is cut to what is there rather than
  // refused.
  b.value = in.Take(std::min(value_bytes, in.Left()));
  in.Align4();
  // `length` rather than the padded size ends the children, so this block's trailing padding is
  // not taken for a child.
  b.children = bytes.subspan(in.Pos(), length - in.Pos());
  // Length 18 advances by 20, but a last block without padding advances just to the end of its
  // parent.
  consumed = std::min<std::size_t>((length + 3u) & ~3u, bytes.size());
  return b;
}

// The blocks that make up `bytes`, one after another.
std::vector<Block> ReadChildren(std::span<const std::uint8_t> bytes) {
  std::vector<Block> out;
  // Fewer than 6 bytes cannot hold a header and are ignored as a tail. The loop ends because
  // ReadBlock either throws or consumes at least a header's worth of bytes.
  while (bytes.size() >= 6) {
    std::size_t consumed = 0;
    out.push_back(ReadBlock(bytes, consumed));
    bytes = bytes.subspan(consumed);
  }
  return out;
}

// Stops at the first zero unit or at the end of the value, so a missing terminator is tolerated;
// an odd last byte is ignored.
std::string TextValue(const Block& b) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < b.value.size(); i += 2) {
    const auto c = static_cast<char16_t>(b.value[i] | (b.value[i + 1] << 8));
    if (c == 0) break;
    text += c;
  }
  return Utf16ToUtf8(text);
}

}  // namespace

// ---- resource table -----------------------------------------------------------

std::vector<std::uint8_t> EncodeResourceTable(std::span<const TResource> resources) {
  // Names must be non-empty printable ASCII without spaces, and unique per type regardless of
  // case, because they are stored in upper case and Find could not tell "Logo" from "LOGO". The
  // same name under two types is allowed.
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const std::string& name = resources[i].Name;
    if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) {
          return static_cast<unsigned char>(c) < 33 || static_cast<unsigned char>(c) > 126;
        }))
      throw EResourceError("Bad resource name '%s'", {name});
    for (std::size_t j = 0; j < i; ++j)
      if (resources[j].Type == resources[i].Type && Upper(resources[j].Name) == Upper(name))
        throw EResourceError("Resource %s %s appears twice",
                             {ResourceTypeName(resources[i].Type), name});
  }
  ByteWriter w;
  w.Text("RXRT");
  w.U32(kTableVersion);
  w.U32(static_cast<std::uint32_t>(resources.size()));
  const std::size_t entries = w.Size();
  // Reserves the entry array, as the offsets are known only once the names and data behind it are
  // laid out.
  for (std::size_t i = 0; i < resources.size() * kEntrySize; ++i) w.U8(0);
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const TResource& res = resources[i];
    // For a single resource "ab" with 5 data bytes, the entry is at 12, the name at 32, and the
    // data at 36 after padding; the table ends at 41 and is padded to 44.
    const std::size_t at = entries + i * kEntrySize;
    w.PutU32At(at, static_cast<std::uint32_t>(res.Type));
    w.PutU32At(at + 4, static_cast<std::uint32_t>(w.Size()));
    w.PutU32At(at + 8, static_cast<std::uint32_t>(res.Name.size()));
    w.Text(Upper(res.Name));
    w.Align4();
    w.PutU32At(at + 12, static_cast<std::uint32_t>(w.Size()));
    w.PutU32At(at + 16, static_cast<std::uint32_t>(res.Data.size()));
    w.Bytes(res.Data);
    w.Align4();
  }
  return w.Take();
}

// Checks every entry up front, so that Find needs no bounds checks. Entries refer to names and
// data inside `bytes` without copying them, so the caller must keep those bytes alive as long as
// the table or a span found in it is used.
TResourceTable::TResourceTable(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes, "resource table");
  const auto magic = r.Take(4);
  if (!std::equal(magic.begin(), magic.end(), "RXRT")) r.Fail("not a resource table");
  if (r.U32() != kTableVersion) r.Fail("unknown format version");
  const std::uint32_t count = r.U32();
  // Refuses an impossible count before the loop starts; dividing avoids the overflow that
  // multiplying the count could bring.
  if (count > r.Left() / kEntrySize) r.Fail("more entries than bytes");
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto type = static_cast<TResourceType>(r.U32());
    const std::uint32_t name_offset = r.U32();
    const std::uint32_t name_length = r.U32();
    const std::uint32_t data_offset = r.U32();
    const std::uint32_t data_size = r.U32();
    // Each offset is checked before it is subtracted, so no sum can wrap. Empty data at the very
    // end of the table passes.
    if (name_offset > bytes.size() || name_length > bytes.size() - name_offset ||
        data_offset > bytes.size() || data_size > bytes.size() - data_offset)
      r.Fail("entry outside the table");
    const auto name = bytes.subspan(name_offset, name_length);
    // The writer stores names as upper-case printable ASCII; anything else
    // could never be found by name, so the table is refused.
    if (name.empty() || std::any_of(name.begin(), name.end(), [](std::uint8_t c) {
          return c < 0x21 || c > 0x7E || (c >= 'a' && c <= 'z');
        }))
      r.Fail("resource name is not upper-case ASCII");
    entries_.push_back({type,
                        std::string_view(reinterpret_cast<const char*>(name.data()), name.size()),
                        bytes.subspan(data_offset, data_size)});
  }
}

std::optional<std::span<const std::uint8_t>> TResourceTable::Find(TResourceType type,
                                                                  std::string_view name) const {
  // Stored names are known to be upper case, so converting the wanted name once makes the
  // comparison ignore case. If a table repeats a name within a type, the first entry wins.
  const std::string wanted = Upper(name);
  for (const Entry& e : entries_)
    if (e.Type == type && e.Name == wanted) return e.Data;
  return std::nullopt;
}

std::string ResourceTypeName(TResourceType type) {
  switch (type) {
    case TResourceType::rtBitmap:
      return "bitmap";
    case TResourceType::rtRCData:
      return "rcdata";
    case TResourceType::rtVersion:
      return "version";
  }
  // Reached for type numbers outside the named ones, which the table decoder lets through.
  return std::to_string(static_cast<std::uint32_t>(type));
}

// ---- text ---------------------------------------------------------------------

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The number of continuation bytes the lead byte announces, or -1 for a byte that cannot start
    // a sequence.
    const int extra = c < 0x80         ? 0
                      : (c >> 5) == 6  ? 1
                      : (c >> 4) == 14 ? 2
                      : (c >> 3) == 30 ? 3
                                       : -1;
    char32_t code = 0xFFFD;
    // After a bad or cut-off sequence just one byte is skipped, so decoding resumes at the next
    // byte and a valid character there is not lost.
    std::size_t used = 1;
    if (extra >= 0 && i + static_cast<std::size_t>(extra) < text.size()) {
      // The mask keeps the payload bits of the lead byte. For E2 82 AC, `extra` is 2 and the mask
      // 0x0F, which gives 2, then 0x82, then 0x20AC.
      code = extra == 0 ? c : c & (0x3F >> extra);
      bool ok = true;
      for (int k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        ok = ok && (cc >> 6) == 2;
        code = (code << 6) | (cc & 0x3F);
      }
      if (ok) {
        used = static_cast<std::size_t>(extra) + 1;
      } else {
        code = 0xFFFD;
      }
    }
    i += used;
    if (code >= 0x10000 && code <= 0x10FFFF) {
      // Splits the code into a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits give D83D
      // and lower ten bits DE00.
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code > 0x10FFFF ? 0xFFFD : code);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The increment consumes the low surrogate as well, so the loop does not see it again as an
      // unpaired one.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      // A surrogate without its partner has no valid UTF-8 form and is replaced.
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::vector<std::uint8_t> EncodeUtf16z(std::string_view text) {
  ByteWriter w;
  for (const char16_t c : Utf8ToUtf16(text)) w.U16(c);
  w.U16(0);
  return w.Take();
}

// Text after the first zero unit is ignored, but unlike TextValue this throws EResourceError when
// the terminator is missing.
std::string DecodeUtf16z(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes, "UTF-16 text");
  std::u16string text;
  for (char16_t c = r.U16(); c != 0; c = r.U16()) text += c;
  return Utf16ToUtf8(text);
}

// ---- package information ------------------------------------------------------

std::vector<std::uint8_t> EncodePackageInfo(const TPackageInfo& info) {
  ByteWriter w;
  w.Text("RXPI");
  w.U32(kPackageInfoVersion);
  w.U32(info.Flags);
  // Requires comes before Contains, each as a count and then its names; DecodePackageInfo has to
  // walk the lists in the same order.
  for (const auto* list : {&info.Requires, &info.Contains}) {
    w.U32(static_cast<std::uint32_t>(list->size()));
    for (const std::string& name : *list) {
      if (name.size() > 0xFFFF) throw EResourceError("Package name too long: %s", {name});
      w.U16(static_cast<std::uint16_t>(name.size()));
      w.Text(name);
    }
  }
  return w.Take();
}

TPackageInfo DecodePackageInfo(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes, "PACKAGEINFO");
  const auto magic = r.Take(4);
  if (!std::equal(magic.begin(), magic.end(), "RXPI")) r.Fail("not package information");
  if (r.U32() != kPackageInfoVersion) r.Fail("unknown format version");
  TPackageInfo info;
  info.Flags = r.U32();
  for (auto* list : {&info.Requires, &info.Contains}) {
    const std::uint32_t count = r.U32();
    // Each name takes at least its 2-byte length, which bounds the count before any name is read.
    if (count > r.Left() / 2) r.Fail("more names than bytes");
    for (std::uint32_t i = 0; i < count; ++i) list->push_back(r.ShortString());
  }
  // The lists must use up the input exactly, so trailing bytes are an error.
  if (r.Left() != 0) r.Fail("bytes after the unit list");
  return info;
}

// ---- version information ------------------------------------------------------

std::string VersionText(const std::array<std::uint16_t, 4>& v) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
         std::to_string(v[3]);
}

std::vector<std::uint8_t> EncodeVersionInfo(const TVersionInfo& info) {
  ByteWriter fixed;
  fixed.U32(kFixedSignature);
  fixed.U32(0x00010000);  // structure version 1.0
  for (const auto* v : {&info.FileVersion, &info.ProductVersion}) {
    fixed.U32(static_cast<std::uint32_t>((*v)[0]) << 16 | (*v)[1]);
    fixed.U32(static_cast<std::uint32_t>((*v)[2]) << 16 | (*v)[3]);
  }
  fixed.U32(0x3F);  // flags mask: every flag defined
  fixed.U32(info.FileFlags);
  fixed.U32(0);  // operating system: not tied to one
  fixed.U32(info.FileType);
  fixed.U32(0);  // subtype
  fixed.U32(0);  // date, high
  fixed.U32(0);  // date, low
  const std::vector<std::uint8_t> fixed_bytes = fixed.Take();

  ByteWriter w;
  WriteBlock(w, "VS_VERSION_INFO", 0, fixed_bytes, static_cast<std::uint16_t>(kFixedInfoSize),
             [&](ByteWriter& root) {
               WriteBlock(root, "StringFileInfo", 1, {}, 0, [&](ByteWriter& sfi) {
                 for (const TVersionStringTable& table : info.StringTables) {
                   // Eight hex digits and the terminator: language 0x0409 with code page 0x04B0
                   // gives "040904B0", the form DecodeVersionInfo parses.
                   char key[9];
                   std::snprintf(key, sizeof key, "%04X%04X", table.Language, table.CodePage);
                   WriteBlock(sfi, key, 1, {}, 0, [&](ByteWriter& st) {
                     for (const auto& [name, value] : table.Strings) {
                       const std::vector<std::uint8_t> text = EncodeUtf16z(value);
                       // Text lengths count UTF-16 units including the terminator, hence the
                       // halving; the binary blocks pass bytes.
                       WriteBlock(st, name, 1, text, static_cast<std::uint16_t>(text.size() / 2),
                                  NoChildren);
                     }
                   });
                 }
               });
               WriteBlock(root, "VarFileInfo", 1, {}, 0, [&](ByteWriter& vfi) {
                 // Collected in a writer of its own because WriteBlock needs the finished value
                 // and its length before it starts.
                 ByteWriter list;
                 for (const auto& [language, code_page] : info.Translations) {
                   list.U16(language);
                   list.U16(code_page);
                 }
                 const std::vector<std::uint8_t> bytes = list.Take();
                 WriteBlock(vfi, "Translation", 0, bytes, static_cast<std::uint16_t>(bytes.size()),
                            NoChildren);
               });
             });
  return w.Take();
}

TVersionInfo DecodeVersionInfo(std::span<const std::uint8_t> bytes) {
  std::size_t consumed = 0;
  const Block root = ReadBlock(bytes, consumed);
  // Also serves to report errors found further down, so those carry the same "version resource"
  // wording.
  ByteReader fixed(root.value, "version resource");
  if (root.key != "VS_VERSION_INFO" || root.value.size() != kFixedInfoSize ||
      fixed.U32() != kFixedSignature)
    fixed.Fail("no fixed version information");
  TVersionInfo info;
  fixed.U32();  // structure version
  for (auto* v : {&info.FileVersion, &info.ProductVersion}) {
    const std::uint32_t ms = fixed.U32();
    const std::uint32_t ls = fixed.U32();
    *v = {static_cast<std::uint16_t>(ms >> 16), static_cast<std::uint16_t>(ms),
          static_cast<std::uint16_t>(ls >> 16), static_cast<std::uint16_t>(ls)};
  }
  fixed.U32();  // flags mask
  info.FileFlags = fixed.U32();
  fixed.U32();  // operating system
  info.FileType = fixed.U32();

  for (const Block& child : ReadChildren(root.children)) {
    if (child.key == "StringFileInfo") {
      for (const Block& table_block : ReadChildren(child.children)) {
        unsigned language = 0;
        unsigned code_page = 0;
        char tail = 0;
        // The conversion must yield exactly two numbers. The trailing %c detects leftovers:
        // "040904BZ" reads 0x0409, 0x04B and then Z, a count of 3, and is refused.
        if (table_block.key.size() != 8 ||
            std::sscanf(table_block.key.c_str(), "%4x%4x%c", &language, &code_page, &tail) != 2)
          fixed.Fail("bad string table key");
        TVersionStringTable table;
        table.Language = static_cast<std::uint16_t>(language);
        table.CodePage = static_cast<std::uint16_t>(code_page);
        for (const Block& s : ReadChildren(table_block.children))
          table.Strings.emplace_back(s.key, TextValue(s));
        info.StringTables.push_back(std::move(table));
      }
    } else if (child.key == "VarFileInfo") {
      for (const Block& var : ReadChildren(child.children)) {
        // Other variables are skipped, as are unknown children of the root.
        if (var.key != "Translation") continue;
        ByteReader list(var.value, "version resource");
        while (list.Left() >= 4) {
          // Read into a variable first, since the order in which function arguments are evaluated
          // is not fixed and the two numbers could trade places.
          const std::uint16_t language = list.U16();
          info.Translations.emplace_back(language, list.U16());
        }
      }
    }
  }
  return info;
}

}  // namespace classlib
