// Package resources: the resource table and the formats of its entries.
//
// A package module carries its resources as one resource table, a block of
// bytes that the module hands out through its GetPackageResources entry
// point (and keeps in its "rxresources" section, so that tools can read it
// from the file).  All numbers are little-endian; offsets count from the
// start of the table.
//
//   table   := "RXRT" u32 version(=1) u32 count entry[count] names-and-data
//   entry   := u32 type u32 name_offset u32 name_length u32 data_offset u32 data_size
//
// Types are those of TResourceType; names are ASCII, stored in upper case
// and looked up without regard to case; each entry's data starts on a
// 4-byte boundary.  The entries a package holds:
//
//   bitmap  <CLASS NAME>   a device-independent bitmap (BITMAPINFOHEADER,
//                          palette, pixel rows), the palette picture
//   rcdata  DESCRIPTION    the package description, zero-terminated UTF-16LE
//   rcdata  PACKAGEINFO    see EncodePackageInfo
//   rcdata  PACKAGEOPTIONS the build options as "Key=Value" lines joined by
//                          LF, the last line "Description=<description>"
//   version 1              a version-information block (see
//                          EncodeVersionInfo)
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classlib/Exceptions.h"
#include "classlib/Export.h"

namespace classlib {

/// A resource table or one of its entries is malformed.
class RX_EXPORT EResourceError : public Exception {
 public:
  using Exception::Exception;
};

/// The kinds of resource.
enum class TResourceType : std::uint32_t {
  rtBitmap = 2,    ///< a device-independent bitmap
  rtRCData = 10,   ///< raw data
  rtVersion = 16,  ///< a version-information block
};

/// One resource, as the table writer takes it.
struct RX_EXPORT TResource {
  TResourceType Type;              ///< its kind
  std::string Name;                ///< its name (stored in upper case)
  std::vector<std::uint8_t> Data;  ///< its bytes
};

/// Encodes `resources` as a resource table.  Throws EResourceError for an
/// empty or non-ASCII name or for two resources of one type and name.
RX_EXPORT std::vector<std::uint8_t> EncodeResourceTable(std::span<const TResource> resources);

/// A read-only view of an encoded resource table; the bytes must outlive it.
class RX_EXPORT TResourceTable {
 public:
  /// One entry of the table.
  struct Entry {
    TResourceType Type;                  ///< its kind
    std::string_view Name;               ///< its name, upper case
    std::span<const std::uint8_t> Data;  ///< its bytes, inside the table
  };
  /// An empty table.
  TResourceTable() = default;
  /// Checks and indexes `bytes`; throws EResourceError when they are not a
  /// well-formed table (bad magic or version, an entry outside the bytes).
  explicit TResourceTable(std::span<const std::uint8_t> bytes);
  /// The entries in table order.
  const std::vector<Entry>& Entries() const { return entries_; }
  /// The data of the resource `name` of `type` (case ignored), or none.
  std::optional<std::span<const std::uint8_t>> Find(TResourceType type,
                                                    std::string_view name) const;

 private:
  std::vector<Entry> entries_;
};

/// The name of `type`: "bitmap", "rcdata" or "version" (else its number).
RX_EXPORT std::string ResourceTypeName(TResourceType type);

/// `text` (UTF-8) as UTF-16LE code units.
RX_EXPORT std::u16string Utf8ToUtf16(std::string_view text);
/// `text` (UTF-16) as UTF-8; unpaired surrogates become U+FFFD.
RX_EXPORT std::string Utf16ToUtf8(std::u16string_view text);
/// `text` as zero-terminated UTF-16LE bytes.
RX_EXPORT std::vector<std::uint8_t> EncodeUtf16z(std::string_view text);
/// The text of zero-terminated UTF-16LE `bytes`, as UTF-8; EResourceError
/// when the terminator is missing.
RX_EXPORT std::string DecodeUtf16z(std::span<const std::uint8_t> bytes);

/// Package flags of TPackageInfo.
enum : std::uint32_t {
  pfRunTime = 1,     ///< the package may be loaded by applications
  pfDesignTime = 2,  ///< the package may be installed in a designer
};

/// The contents of a PACKAGEINFO resource.
struct RX_EXPORT TPackageInfo {
  std::uint32_t Flags = 0;            ///< pfRunTime, pfDesignTime
  std::vector<std::string> Requires;  ///< packages (shared objects) it needs loaded
  std::vector<std::string> Contains;  ///< the units it contains
};

/// Encodes `info`:
///   "RXPI" u32 version(=1) u32 flags
///   u32 count, count × (u16 length, bytes)   the required packages
///   u32 count, count × (u16 length, bytes)   the contained units
RX_EXPORT std::vector<std::uint8_t> EncodePackageInfo(const TPackageInfo& info);
/// Decodes a PACKAGEINFO resource; EResourceError when malformed.
RX_EXPORT TPackageInfo DecodePackageInfo(std::span<const std::uint8_t> bytes);

/// One string table of a version-information block.
struct RX_EXPORT TVersionStringTable {
  std::uint16_t Language = 0;                                ///< e.g. 0x0C09
  std::uint16_t CodePage = 0;                                ///< e.g. 1252
  std::vector<std::pair<std::string, std::string>> Strings;  ///< name, value (UTF-8)
};

/// The contents of a version resource.
struct RX_EXPORT TVersionInfo {
  std::array<std::uint16_t, 4> FileVersion{};     ///< major, minor, release, build
  std::array<std::uint16_t, 4> ProductVersion{};  ///< major, minor, release, build
  std::uint32_t FileFlags = 0;                    ///< debug, pre-release, …
  std::uint32_t FileType = 2;                     ///< 2: a dynamic library
  std::vector<TVersionStringTable> StringTables;  ///< usually one
  std::vector<std::pair<std::uint16_t, std::uint16_t>> Translations;  ///< language, code page
};

/// Encodes `info` as the usual version-information block tree: the root
/// "VS_VERSION_INFO" holding the fixed part (signature 0xFEEF04BD, the two
/// versions, flags and type), a "StringFileInfo" block with one block per
/// string table (key: language and code page as eight hex digits, e.g.
/// "0C0904E4") holding one block per string, and a "VarFileInfo" block with
/// the "Translation" list.  Each block: u16 length, u16 value length, u16
/// type (1: text), its key in zero-terminated UTF-16, padding to 4 bytes,
/// its value, padding, its children.
RX_EXPORT std::vector<std::uint8_t> EncodeVersionInfo(const TVersionInfo& info);
/// Decodes a version resource; EResourceError when malformed.
RX_EXPORT TVersionInfo DecodeVersionInfo(std::span<const std::uint8_t> bytes);
/// "1.0.0.0" for {1, 0, 0, 0}.
RX_EXPORT std::string VersionText(const std::array<std::uint16_t, 4>& version);

}  // namespace classlib
