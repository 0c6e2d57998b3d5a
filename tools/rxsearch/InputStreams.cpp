// The file stream over pread(2) and the watching stream.  See InputStreams.h.
#include "InputStreams.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "Error.h"
#include "Interrupt.h"
#include "classlib/Exceptions.h"

namespace rxsearch {
namespace {

// Shared by the two seekable file streams. From the end of a 100-byte file, offset -10 gives 90. A
// target past the end is accepted, and a later Read there finds no bytes; a negative one throws
// before the caller has assigned its position.
std::int64_t SeekTarget(std::int64_t position, std::int64_t size, std::int64_t offset,
                        classlib::TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == classlib::TSeekOrigin::soCurrent) base = position;
  if (origin == classlib::TSeekOrigin::soEnd) base = size;
  const std::int64_t target = base + offset;
  if (target < 0)
    throw classlib::EStreamError("Invalid stream position %d", {static_cast<long long>(target)});
  return target;
}

// The offset just after the last '\n' in the block, or -1.
std::int64_t LastNewline(const char* bytes, std::size_t count) {
  // Searches backwards from the end, so a block whose last newline is near its end costs little. A
  // count of 0 finds nothing and gives -1.
  const void* at = ::memrchr(bytes, '\n', count);
  return at == nullptr ? -1 : static_cast<const char*>(at) - bytes;
}

}  // namespace

std::int64_t CountNewlines(const char* bytes, std::size_t count) {
  // Sixteen bytes at a time: a lane equal to '\n' becomes 1 in `hits`,
  // whose lanes are summed every 255 rounds, before they could overflow.
  using Lanes = unsigned char __attribute__((vector_size(16)));
  std::int64_t total = 0;
  std::size_t i = 0;
  while (i + 16 <= count) {
    Lanes hits{};
    // A lane grows by at most 1 a round and holds at most 255, so one batch covers up to 255 * 16
    // = 4080 bytes.
    for (int round = 0; round < 255 && i + 16 <= count; ++round, i += 16) {
      Lanes block;
      // The copy allows any address; reading through a Lanes pointer would need 16-byte alignment.
      std::memcpy(&block, bytes + i, 16);
      hits -= static_cast<Lanes>(block == '\n');  // true is all ones: -1
    }
    for (int lane = 0; lane < 16; ++lane) total += hits[lane];
  }
  // The last 0 to 15 bytes, too few for a full vector.
  for (; i < count; ++i) total += bytes[i] == '\n' ? 1 : 0;
  return total;
}

LineColumn LineColumnInText(std::string_view text, std::int64_t offset) {
  const auto end = static_cast<std::size_t>(
      std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(text.size())));
  const std::int64_t newlines = CountNewlines(text.data(), end);
  const std::int64_t last = LastNewline(text.data(), end);
  return {newlines + 1, last < 0 ? offset + 1 : offset - last};
}

// --- FileStream ------------------------------------------------------------

std::int64_t FileStream::Read(void* buffer, std::int64_t count) {
  auto* out = static_cast<char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    // pread leaves the descriptor's own offset alone, so several streams can share one descriptor.
    // position_ moves after the loop, so a read error leaves it unchanged.
    const ssize_t n = ::pread(fd_, out + done, static_cast<std::size_t>(count - done),
                              static_cast<off_t>(position_ + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw classlib::EReadError(ErrnoText(errno));
    }
    if (n == 0) break;
    done += n;
  }
  position_ += done;
  return done;
}

std::int64_t FileStream::Write(const void* /*buffer*/, std::int64_t /*count*/) {
  throw classlib::EWriteError("Stream write error");
}

std::int64_t FileStream::Seek(std::int64_t offset, classlib::TSeekOrigin origin) {
  position_ = SeekTarget(position_, size_, offset, origin);
  return position_;
}

void FileStream::SetSize(std::int64_t /*size*/) {
  throw classlib::EWriteError("Stream write error");
}

// --- WindowedFileStream ------------------------------------------------------

namespace {
constexpr std::size_t kPageAlignment = 4096;

// pread until `count` bytes or the end; returns how many.
std::int64_t PreadFully(int fd, char* out, std::int64_t count, std::int64_t offset) {
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, out + done, static_cast<std::size_t>(count - done),
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw classlib::EReadError(ErrnoText(errno));
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}
}  // namespace

WindowedFileStream::WindowedFileStream(int fd, std::int64_t size)
    : fd_(fd),
      size_(size),
      window_(static_cast<char*>(
          ::operator new[](static_cast<std::size_t>(kWindow), std::align_val_t{kPageAlignment}))) {}

WindowedFileStream::~WindowedFileStream() {
  ::operator delete[](window_, std::align_val_t{kPageAlignment});
}

// Each round either copies from the window or refills it at the wanted offset and goes round again
// to copy. A read that straddles the window's end takes what is held, then continues from the new
// window.
std::int64_t WindowedFileStream::Read(void* buffer, std::int64_t count) {
  auto* out = static_cast<char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t at = position_ + done;
    if (at >= window_from_ && at < window_from_ + window_size_) {
      const std::int64_t take = std::min(count - done, window_from_ + window_size_ - at);
      std::memcpy(out + done, window_ + (at - window_from_), static_cast<std::size_t>(take));
      done += take;
      continue;
    }
    // A window's worth or more skips the extra copy and leaves the window as it is. PreadFully
    // returns less than asked only at the end of the file, so there is nothing left to loop for.
    if (count - done >= kWindow) {
      const std::int64_t n = PreadFully(fd_, out + done, count - done, at);
      done += n;
      break;
    }
    window_from_ = at;
    window_size_ = PreadFully(fd_, window_, kWindow, at);
    // No bytes at this offset means the end of the file; without this test the loop would refill
    // forever.
    if (window_size_ == 0) break;
  }
  position_ += done;
  return done;
}

std::int64_t WindowedFileStream::Write(const void* /*buffer*/, std::int64_t /*count*/) {
  throw classlib::EWriteError("Stream write error");
}

std::int64_t WindowedFileStream::Seek(std::int64_t offset, classlib::TSeekOrigin origin) {
  position_ = SeekTarget(position_, size_, offset, origin);
  return position_;
}

void WindowedFileStream::SetSize(std::int64_t /*size*/) {
  throw classlib::EWriteError("Stream write error");
}

// --- ForwardStream ---------------------------------------------------------

std::int64_t ForwardStream::Read(void* buffer, std::int64_t count) {
  for (;;) {
    if (InterruptRequested()) throw Interrupted{};
    // Wait in slices, so that a Ctrl-C taken by another thread is seen;
    // before waiting, the idle function (results written so far go out).
    pollfd ready{fd_, POLLIN, 0};
    // A first look without waiting: when data is already there, the idle function is not called
    // and no time is lost.
    int polled = ::poll(&ready, 1, 0);
    if (polled == 0) {
      if (idle_) idle_();
      polled = ::poll(&ready, 1, 100);
    }
    // Nothing arrived within 100 ms, or a signal came: back to the top to look at the interrupt
    // flag. Any other failure of poll falls through, and read reports it.
    if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    const ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(count));
    if (n >= 0) return n;
    // EAGAIN comes from a non-blocking descriptor that has no data after all; polling again waits
    // for it.
    if (errno == EINTR || errno == EAGAIN) continue;
    throw classlib::EReadError(ErrnoText(errno));
  }
}

std::int64_t ForwardStream::Write(const void* /*buffer*/, std::int64_t /*count*/) {
  throw classlib::EWriteError("Stream write error");
}

std::int64_t ForwardStream::Seek(std::int64_t /*offset*/, classlib::TSeekOrigin /*origin*/) {
  throw classlib::EStreamError("Cannot seek in a forward-only stream");
}

std::int64_t ForwardStream::GetSize() {
  throw classlib::EStreamError("A forward-only stream has no known size");
}

void ForwardStream::SetSize(std::int64_t /*size*/) {
  throw classlib::EWriteError("Stream write error");
}

// --- Spool -----------------------------------------------------------------

Spool::Spool() {
  const char* tmpdir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  const std::string dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = dir + "/rxsearch.XXXXXX";
    // mkostemp writes the chosen name over the X's, so it needs the writable buffer, and unlink
    // then uses the changed name.
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0) ::unlink(name.c_str());
  }
  if (fd_ < 0) throw Error("cannot create a temporary file in " + dir + ": " + ErrnoText(errno));
}

Spool::~Spool() { ::close(fd_); }

// Writes to the file first, then updates the tail kept in memory. size_ grows once all bytes are
// written, so after a failed write Size() still tells the old length and the tail still matches
// it.
void Spool::Append(const void* bytes, std::int64_t count) {
  const auto* from = static_cast<const char*>(bytes);
  for (std::int64_t done = 0; done < count;) {
    const ssize_t n = ::pwrite(fd_, from + done, static_cast<std::size_t>(count - done),
                               static_cast<off_t>(size_ + done));
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno; it is reported as a full disk rather than retried without
    // end.
    if (n <= 0) throw classlib::EWriteError("temporary file: " + ErrnoText(n < 0 ? errno : ENOSPC));
    done += n;
  }
  size_ += count;
  // The tail: whole when the bytes are a half or more, else appended,
  // dropping the older half once two are held.
  if (count >= static_cast<std::int64_t>(kTailHalf)) {
    tail_.assign(from + count - static_cast<std::int64_t>(kTailHalf), from + count);
  } else {
    if (tail_.size() + static_cast<std::size_t>(count) > 2 * kTailHalf) {
      // With 1.75 MiB held and 0.5 MiB coming, 0.75 MiB is dropped, which leaves 1 MiB and makes
      // 1.5 MiB after the insert.
      const std::size_t drop = tail_.size() - std::min(tail_.size(), kTailHalf);
      tail_.erase(tail_.begin(), tail_.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    tail_.insert(tail_.end(), from, from + count);
  }
  // The tail ends exactly at size_; ReadAt relies on this to find an offset in it.
  tail_from_ = size_ - static_cast<std::int64_t>(tail_.size());
}

std::int64_t Spool::ReadAt(std::int64_t offset, void* buffer, std::int64_t count) {
  const std::int64_t n = std::clamp<std::int64_t>(size_ - offset, 0, count);
  if (n == 0) return 0;
  // Because the tail reaches the end of the spool, a read that starts in it lies wholly in it. One
  // that starts earlier is taken entirely from the file, which also holds the tail's bytes, so the
  // two need no joining.
  if (offset >= tail_from_) {
    std::memcpy(buffer, tail_.data() + (offset - tail_from_), static_cast<std::size_t>(n));
    return n;
  }
  FileStream held(fd_, size_);
  held.Seek(offset, classlib::TSeekOrigin::soBeginning);
  return held.Read(buffer, n);
}

void Spool::Release(std::int64_t offset) {
  // Whole pieces of 1 MiB only: a hole costs a call and metadata.
  constexpr std::int64_t kPiece = std::int64_t{1} << 20;
  // Rounded down, so bytes from offset on are kept: 2.5 MiB releases up to 2 MiB. The next call
  // punches from there, not from the start again.
  const std::int64_t upto = offset / kPiece * kPiece;
  if (!can_release_ || upto <= released_) return;
  if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, released_, upto - released_) !=
      0) {
    can_release_ = false;  // not on this file system: the bytes stay
    return;
  }
  released_ = upto;
}

// --- ReplayStream ------------------------------------------------------------

std::int64_t ReplayStream::Read(void* buffer, std::int64_t count) {
  std::int64_t n = 0;
  if (position_ < spool_.Size()) {
    n = spool_.ReadAt(position_, buffer, count);
  } else {
    n = live_.Read(buffer, count);
    if (n > 0) spool_.Append(buffer, n);
    // Relaxed order is enough for a lone counter: no other data is handed over through it.
    if (consumed_ != nullptr) consumed_->store(spool_.Size(), std::memory_order_relaxed);
  }
  position_ += n;
  return n;
}

std::int64_t ReplayStream::Write(const void* /*buffer*/, std::int64_t /*count*/) {
  throw classlib::EWriteError("Stream write error");
}

std::int64_t ReplayStream::Seek(std::int64_t /*offset*/, classlib::TSeekOrigin /*origin*/) {
  throw classlib::EStreamError("Cannot seek in a forward-only stream");
}

std::int64_t ReplayStream::GetSize() {
  throw classlib::EStreamError("A forward-only stream has no known size");
}

void ReplayStream::SetSize(std::int64_t /*size*/) {
  throw classlib::EWriteError("Stream write error");
}

// --- SpoolingStream ---------------------------------------------------------

std::int64_t SpoolingStream::Read(void* buffer, std::int64_t count) {
  const std::int64_t n = inner_.Read(buffer, count);
  // Appended before the bytes are returned, so the reader does not get bytes the spool failed to
  // store.
  if (n > 0) spool_.Append(buffer, n);
  return n;
}

std::int64_t SpoolingStream::Write(const void* /*buffer*/, std::int64_t /*count*/) {
  throw classlib::EWriteError("Stream write error");
}

std::int64_t SpoolingStream::Seek(std::int64_t /*offset*/, classlib::TSeekOrigin /*origin*/) {
  throw classlib::EStreamError("Cannot seek in a forward-only stream");
}

std::int64_t SpoolingStream::GetSize() {
  throw classlib::EStreamError("A forward-only stream has no known size");
}

void SpoolingStream::SetSize(std::int64_t /*size*/) {
  throw classlib::EWriteError("Stream write error");
}

// --- WatchedStream ---------------------------------------------------------

std::int64_t WatchedStream::Read(void* buffer, std::int64_t count) {
  if (InterruptRequested()) throw Interrupted{};
  const std::int64_t n = inner_.Read(buffer, count);
  // Must come before position_ moves. After a seek back, position_ differs from watched_, so bytes
  // already counted are not counted twice.
  if (count_lines_ && position_ == watched_) Watch(static_cast<const char*>(buffer), n);
  position_ += n;
  if (consumed_ != nullptr) consumed_->store(position_, std::memory_order_relaxed);
  return n;
}

void WatchedStream::Watch(const char* bytes, std::int64_t count) {
  // Taken before the counts change, so the checkpoint describes the start of this block, not its
  // end.
  last_ = {watched_, newlines_, line_start_};
  if (blocks_ % stride_ == 0) {
    spread_.push_back(last_);
    if (spread_.size() >= kCheckpoints) {
      // Keep every other one: the spread covers the input at twice the stride.
      std::size_t kept = 0;
      // At 64 entries, those at 0, 2, ... 62 stay. Doubling the stride keeps the 32 left and those
      // to come evenly spaced in blocks.
      for (std::size_t i = 0; i < spread_.size(); i += 2) spread_[kept++] = spread_[i];
      spread_.resize(kept);
      stride_ *= 2;
    }
  }
  ++blocks_;
  const auto size = static_cast<std::size_t>(count);
  newlines_ += CountNewlines(bytes, size);
  // Uses watched_ while it is still the block's start: with a block at 100 and its last newline at
  // index 7, the line starts at 108.
  if (const std::int64_t last = LastNewline(bytes, size); last >= 0)
    line_start_ = watched_ + last + 1;
  watched_ += count;
}

LineColumn WatchedStream::LineAndColumn(std::int64_t position, classlib::TStream& again) {
  const std::int64_t target = position - 1;  // the match's 0-based offset
  Checkpoint from;                           // offset 0: no newline before it
  if (last_.offset <= target) {
    from = last_;
  } else {
    // Offsets rise through spread_, so the last one that fits is the nearest before the target.
    for (const Checkpoint& c : spread_)
      if (c.offset <= target) from = c;
  }
  again.Seek(from.offset, classlib::TSeekOrigin::soBeginning);
  std::int64_t newlines = from.newlines;
  std::int64_t line_start = from.line_start;
  std::vector<char> block(
      static_cast<std::size_t>(std::min<std::int64_t>(target - from.offset, 1 << 20)));
  for (std::int64_t at = from.offset; at < target;) {
    const std::int64_t want =
        std::min<std::int64_t>(target - at, static_cast<std::int64_t>(block.size()));
    const std::int64_t n = again.Read(block.data(), want);
    // Stops if the second stream ends early, which would otherwise loop without progress.
    if (n <= 0) break;
    newlines += CountNewlines(block.data(), static_cast<std::size_t>(n));
    if (const std::int64_t last = LastNewline(block.data(), static_cast<std::size_t>(n)); last >= 0)
      line_start = at + last + 1;
    at += n;
  }
  return {newlines + 1, target - line_start + 1};
}

std::int64_t WatchedStream::Write(const void* /*buffer*/, std::int64_t /*count*/) {
  throw classlib::EWriteError("Stream write error");
}

std::int64_t WatchedStream::Seek(std::int64_t offset, classlib::TSeekOrigin origin) {
  // The inner stream works out the target, and if it throws, position_ stays. The line counts are
  // left alone, since they describe the bytes watched, not the place read from.
  position_ = inner_.Seek(offset, origin);
  return position_;
}

void WatchedStream::SetSize(std::int64_t /*size*/) {
  throw classlib::EWriteError("Stream write error");
}

}  // namespace rxsearch
