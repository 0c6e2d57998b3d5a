// The two sinks.  See Sink.h.
#include "Sink.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace rxsearch {

int FdSink::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write(2) may accept fewer bytes than given, so the loop goes on with the remainder.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int StringSink::Write(std::string_view bytes) {
  // With a limit of 10 and 8 bytes held, 5 more bytes add 2.
  text_.append(bytes.substr(0, std::min(bytes.size(), limit_ - std::min(limit_, text_.size()))));
  return 0;
}

}  // namespace rxsearch
