// TStream's buffer operations and the memory, string and file streams.
//
// TFileStream sits on std::filebuf, so it depends on the standard library
// alone and has 64-bit positions wherever std::streamoff is 64-bit.
#include "classlib/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "classlib/Exceptions.h"

namespace classlib {

// Builds exact transfers, sizing and copying on the virtual Read, Write and Seek, then supplies
// those primitives for a byte vector and for a file buffer. Each stream has one position, which
// reads and writes both advance from. The base GetSize finds the size by seeking to the end and
// then restores the position it started from, so it needs a stream that can seek. The memory
// stream's load and save go through a temporary file stream, and the string stream is a memory
// stream filled at construction.
std::int64_t TStream::GetSize() {
  const std::int64_t here = Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(here, TSeekOrigin::soBeginning);
  return size;
}

// A count of zero or less returns without calling Read.
void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// A nonzero count copies from where the source stands, while zero rewinds it first. Chunks already
// written stay in this stream if a later read or write throws.
std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  // The buffer holds at most 65536 bytes: a count of 100000 moves in rounds of 65536 and 34464.
  std::vector<unsigned char> buffer(
      static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 16)));
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t n =
        std::min<std::int64_t>(count - done, static_cast<std::int64_t>(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    done += n;
  }
  return done;
}

// --- TMemoryStream ---------------------------------------------------------

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  // The bytes held, not GetSize(): a subclass may report another size.
  const auto size = static_cast<std::int64_t>(data_.size());
  // Seek may have left the position beyond the end, so this test also keeps the subtraction below
  // from going negative.
  if (count <= 0 || position_ >= size) return 0;
  const std::int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  const std::int64_t end = position_ + count;
  // Growing zero-fills any gap left by a seek past the end: with 4 bytes held and the position at
  // 6, writing 2 gives 8 bytes, of which bytes 4 and 5 are zero.
  if (end > static_cast<std::int64_t>(data_.size())) data_.resize(static_cast<std::size_t>(end));
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = position_;
  // The virtual call makes a subclass's own size the one that counts here.
  if (origin == TSeekOrigin::soEnd) base = GetSize();
  const std::int64_t target = base + offset;
  if (target < 0)
    throw EStreamError("Invalid stream position %d", {static_cast<long long>(target)});
  // Only the position changes; the vector grows when something is written there.
  position_ = target;
  return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw EStreamError("Invalid stream size %d", {static_cast<long long>(size)});
  data_.resize(static_cast<std::size_t>(size));
  position_ = std::min(position_, size);
}

void TMemoryStream::LoadFromFile(const std::string& path) {
  TFileStream file(path, fmOpenRead);
  // Clearing after the open keeps the old contents when the file cannot be opened.
  Clear();
  data_.resize(static_cast<std::size_t>(file.GetSize()));
  file.ReadBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

void TMemoryStream::SaveToFile(const std::string& path) const {
  TFileStream file(path, fmCreate);
  file.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

TStringStream::TStringStream(std::string_view text) {
  WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  // The write left the position at the end of the text, where a Read would return nothing.
  SetPosition(0);
}

AnsiString TStringStream::DataString() const {
  return AnsiString(reinterpret_cast<const char*>(Memory().data()), Memory().size());
}

// --- TFileStream -----------------------------------------------------------

TFileStream::TFileStream(const std::string& path, std::uint16_t mode) : path_(path) {
  std::ios::openmode how = std::ios::binary;
  // This must be tested first: fmCreate has its low two bits clear and would otherwise pass for
  // fmOpenRead.
  if (mode == fmCreate) {
    how |= std::ios::in | std::ios::out | std::ios::trunc;
    writable_ = true;
  } else if ((mode & 3) == fmOpenWrite || (mode & 3) == fmOpenReadWrite) {
    // Write-only mode also opens for input, because output alone would truncate the file. Together
    // they keep its contents and need it to exist.
    how |= std::ios::in | std::ios::out;
    writable_ = true;
  } else {
    how |= std::ios::in;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw EFOpenError("Cannot open file \"%s\". %s", {path, "Is a directory"});
  // Cleared so that a stale error from an earlier call is not reported as the reason.
  errno = 0;
  if (file_.open(path, how) == nullptr) {
    const char* why = errno != 0 ? std::strerror(errno) : "Cannot open";
    throw EFOpenError("Cannot open file \"%s\". %s", {path, why});
  }
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  return static_cast<std::int64_t>(file_.sgetn(static_cast<char*>(buffer), count));
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0 || !writable_) return 0;
  return static_cast<std::int64_t>(file_.sputn(static_cast<const char*>(buffer), count));
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::ios::seekdir dir = std::ios::beg;
  if (origin == TSeekOrigin::soCurrent) dir = std::ios::cur;
  if (origin == TSeekOrigin::soEnd) dir = std::ios::end;
  // A read-only file was opened without the output side, so only the input side is named.
  const auto which = writable_ ? (std::ios::in | std::ios::out) : std::ios::in;
  const std::streampos pos = file_.pubseekoff(offset, dir, which);
  if (pos == std::streampos(std::streamoff(-1)))
    throw EStreamError("Cannot seek in file \"%s\"", {path_});
  return static_cast<std::int64_t>(std::streamoff(pos));
}

std::int64_t TFileStream::GetSize() {
  // Asked of the open file, not of its name: the name may since have been
  // removed or given to another file.
  file_.pubsync();
  return TStream::GetSize();
}

void TFileStream::SetSize(std::int64_t size) {
  // Buffered writes must reach the file before it is resized by name, or a later flush could
  // extend it again.
  file_.pubsync();
  std::error_code ec;
  std::filesystem::resize_file(path_, static_cast<std::uintmax_t>(size), ec);
  if (ec) throw EStreamError("Cannot set the size of file \"%s\". %s", {path_, ec.message()});
  // As in the memory stream, a position beyond the new end is pulled back to it.
  if (GetPosition() > size) SetPosition(size);
}

}  // namespace classlib
