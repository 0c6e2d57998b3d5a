// Reading an input into chunks, and the stream over them.  See HeldInput.h.
#include "HeldInput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Interrupt.h"
#include "classlib/Exceptions.h"

namespace rxsearch {

int HeldBytes::ReadAll(int fd) {
  while (!InterruptRequested()) {
    // Every chunk full, or none yet: one more.
    if (size_ == static_cast<std::int64_t>(chunks_.size() * kChunk)) {
      // Raw storage, not zero-filled. It comes from the aligned operator new[], so AlignedDelete
      // has to pass the same alignment back.
      std::unique_ptr<char[], AlignedDelete> chunk(
          static_cast<char*>(::operator new[](kChunk, std::align_val_t{kAlignment})));
      chunks_.push_back(std::move(chunk));
    }
    // With 2.5 MiB held, the last chunk is the third and 0.5 MiB of it is used. On an exact
    // multiple, the step above has just added an empty chunk, so 0 is right. The room left is
    // therefore at least one byte, and a read of 0 means the end.
    const auto used = static_cast<std::size_t>(size_ % static_cast<std::int64_t>(kChunk));
    const ssize_t n = ::read(fd, chunks_.back().get() + used, kChunk - used);
    if (n < 0) {
      if (errno == EINTR) continue;  // the loop's test tells a Ctrl-C from another signal
      return errno;
    }
    if (n == 0) return 0;
    size_ += n;
  }
  return 0;
}

std::int64_t HeldBytes::Stream::Read(void* buffer, std::int64_t count) {
  // A position past the end makes the difference negative; the clamp turns that into a read of 0
  // bytes.
  const std::int64_t n = std::clamp<std::int64_t>(bytes_.size_ - position_, 0, count);
  auto* out = static_cast<char*>(buffer);
  const auto chunk = static_cast<std::int64_t>(kChunk);
  for (std::int64_t done = 0; done < n;) {
    const std::int64_t at = position_ + done;
    // A copy stops at the chunk's edge: 30 bytes wanted from 10 before the edge are taken as 10,
    // then 20 from the next chunk.
    const std::int64_t take = std::min(n - done, chunk - at % chunk);
    std::memcpy(out + done, bytes_.chunks_[static_cast<std::size_t>(at / chunk)].get() + at % chunk,
                static_cast<std::size_t>(take));
    done += take;
  }
  position_ += n;
  return n;
}

std::int64_t HeldBytes::Stream::Write(const void* /*buffer*/, std::int64_t /*count*/) {
  throw classlib::EWriteError("Stream write error");
}

std::int64_t HeldBytes::Stream::Seek(std::int64_t offset, classlib::TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == classlib::TSeekOrigin::soCurrent) base = position_;
  if (origin == classlib::TSeekOrigin::soEnd) base = bytes_.size_;
  const std::int64_t target = base + offset;
  // Tested before position_ is assigned, so a refused seek leaves the stream where it was. A
  // target past the end is accepted.
  if (target < 0)
    throw classlib::EStreamError("Invalid stream position %d", {static_cast<long long>(target)});
  position_ = target;
  return position_;
}

void HeldBytes::Stream::SetSize(std::int64_t /*size*/) {
  throw classlib::EWriteError("Stream write error");
}

}  // namespace rxsearch
