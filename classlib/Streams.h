// The stream family: TStream and its memory, file and string streams.
//
// A stream is a sequence of bytes with a current position.  Read and Write
// move the position and return how many bytes they moved; ReadBuffer and
// WriteBuffer insist on every byte and throw EReadError or EWriteError
// otherwise.  Sizes and positions are 64-bit.  Seeking past the end is
// allowed; reading there yields nothing, writing there extends the stream.
// Read may deliver fewer bytes than asked even before the end; only 0 means
// the end.  A stream that cannot seek says so through CanSeek.  A stream
// whose bytes all lie in memory one after another shows them through
// MemoryView, so that a reader may take them in place instead of copying
// them out through Read.
//
//   TFileStream file("data.bin", fmOpenRead);
//   file.SetPosition(10);
//   unsigned char byte;
//   file.ReadBuffer(&byte, 1);   // throws EReadError at the end of the file
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/AnsiString.h"
#include "classlib/Export.h"
#include "classlib/Object.h"

namespace classlib {

/// Where a Seek offset counts from.
enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class RX_EXPORT TStream : public TObject {
 public:
  /// Reads up to `count` bytes into `buffer`; returns how many were read.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  /// Writes up to `count` bytes from `buffer`; returns how many were written.
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  /// Moves the position; returns the new position from the beginning.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  /// Number of bytes in the stream.  The base seeks to the end and back.
  virtual std::int64_t GetSize();
  /// Truncates or extends the stream to `size` bytes.
  virtual void SetSize(std::int64_t size) = 0;
  /// Whether the stream can be positioned and knows its size (true here).
  /// A stream that answers false (a pipe, a terminal, a device) is read
  /// from where it stands until Read returns 0; readers never call Seek,
  /// SetPosition, GetPosition or GetSize on it.
  virtual bool CanSeek() const { return true; }
  /// The stream's bytes when all of them lie one after another in memory:
  /// exactly what Read delivers from position 0 to the end.  Empty (the
  /// default) otherwise.  A reader may take them in place instead of
  /// through Read (a search of the component does).  The view holds until
  /// the stream is next written, resized or destroyed; moving the position
  /// leaves it alone.  A class derived from a stream that answers it and
  /// that changes which bytes Read delivers or how many GetSize counts must
  /// answer it too: with those bytes, or empty.
  virtual std::optional<std::span<const unsigned char>> MemoryView() const { return std::nullopt; }

  /// The current position from the beginning.
  std::int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  /// Sets the position, counted from the beginning.
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  /// Reads exactly `count` bytes or throws EReadError "Stream read error".
  void ReadBuffer(void* buffer, std::int64_t count);
  /// Writes exactly `count` bytes or throws EWriteError "Stream write error".
  void WriteBuffer(const void* buffer, std::int64_t count);
  /// Copies `count` bytes (all from the start when `count` is 0) from
  /// `source`; returns the number copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

/// A stream held in memory.
class RX_EXPORT TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t GetSize() override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t size) override;
  /// Empties the stream.
  void Clear() {
    data_.clear();
    position_ = 0;
  }
  /// The bytes of the stream.
  const std::vector<unsigned char>& Memory() const { return data_; }
  /// The bytes of the stream, in place (see TStream::MemoryView).
  std::optional<std::span<const unsigned char>> MemoryView() const override {
    return std::span<const unsigned char>(data_);
  }
  /// Replaces the contents with the bytes of file `path`; position 0.
  void LoadFromFile(const std::string& path);
  /// Writes the contents to file `path`.
  void SaveToFile(const std::string& path) const;

 private:
  std::vector<unsigned char> data_;
  std::int64_t position_ = 0;
};

/// A stream over text: a memory stream initialised from a string.
class RX_EXPORT TStringStream : public TMemoryStream {
 public:
  /// A stream holding the bytes of `text`, positioned at 0.
  explicit TStringStream(std::string_view text = {});
  /// The whole contents as a string.
  AnsiString DataString() const;
};

/// Open modes of TFileStream.
enum : std::uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmCreate = 0xFF00,
};

/// A stream over a file.
class RX_EXPORT TFileStream : public TStream {
 public:
  /// Opens `path` with `mode` (fmCreate creates or truncates it for reading
  /// and writing); throws EFOpenError when it cannot.
  TFileStream(const std::string& path, std::uint16_t mode);
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  /// The size of the open file.
  std::int64_t GetSize() override;
  /// Resizes the file, through its name (the standard library has no way
  /// to resize an open file by its handle).
  void SetSize(std::int64_t size) override;
  /// The file's name as given.
  const std::string& FileName() const { return path_; }

 private:
  std::string path_;
  std::filebuf file_;
  bool writable_ = false;
};

}  // namespace classlib
