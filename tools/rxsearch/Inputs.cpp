// Opening, reading and searching inputs.
//
// A file is opened with open(2) once: a failure is told in the C library's
// words ("No such file or directory", "Permission denied", "Is a
// directory"), and a readable regular file is then read through the same
// descriptor.
#include "Inputs.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>

#include "Error.h"
#include "Interrupt.h"
#include "classlib/Exceptions.h"
#include "classlib/Streams.h"

namespace rxsearch {
namespace {

// Owns a file descriptor.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

Outcome Failed(std::string message) {
  Outcome outcome;
  outcome.status = Outcome::Status::kFailed;
  outcome.message = std::move(message);
  return outcome;
}

Outcome Found(std::int64_t position) {
  Outcome outcome;
  outcome.status =
      InterruptRequested() ? Outcome::Status::kInterrupted : Outcome::Status::kSearched;
  outcome.position = position;
  return outcome;
}

// Searches `stream`, through a WatchedStream when something is watched.
// `again` reads the same bytes back for -n: `stream` itself when null.
Outcome SearchStream(classlib::TStream& stream, rx::TRegularExpression& re,
                     const SearchWatch& watch, const Spool* spool = nullptr) {
  if (watch.progress == nullptr && !watch.line_numbers) return Found(re.SearchStream(stream));
  WatchedStream watched(stream, watch.progress != nullptr ? &watch.progress->consumed : nullptr,
                        watch.line_numbers);
  Outcome outcome = Found(re.SearchStream(watched));
  if (watch.line_numbers && outcome.position > 0) {
    if (spool != nullptr) {
      FileStream again(spool->Fd(), spool->Size());
      outcome.where = watched.LineAndColumn(outcome.position, again);
    } else {
      outcome.where = watched.LineAndColumn(outcome.position, stream);
    }
  }
  return outcome;
}

// Searches `fd` forward-only from where it stands; with -n through a spool.
Outcome SearchForward(int fd, rx::TRegularExpression& re, const SearchWatch& watch) {
  ForwardStream forward(fd);
  if (!watch.line_numbers) return SearchStream(forward, re, watch);
  Spool spool;
  SpoolingStream spooling(forward, spool);
  return SearchStream(spooling, re, watch, &spool);
}

// A named file: with pread when its size can be trusted, forward otherwise.
Outcome SearchFile(const std::string& path, rx::TRegularExpression& re, const SearchWatch& watch) {
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return Failed(path + ": " + ErrnoText(errno));
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return Failed(path + ": " + ErrnoText(errno));
  if (S_ISDIR(info.st_mode)) return Failed(path + ": " + ErrnoText(EISDIR));
  if (SizeIsTrusted(fd.Get(), info)) {
    FileStream stream(fd.Get(), info.st_size);
    return SearchStream(stream, re, watch);
  }
  return SearchForward(fd.Get(), re, watch);
}

}  // namespace

bool SizeIsTrusted(int fd, const struct stat& info) {
  if (!S_ISREG(info.st_mode) || info.st_size <= 0) return false;
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
      return false;
    default:
      return true;
  }
}

PreparedInput PrepareInput(const Input& input, int stdin_fd, bool want_size) {
  PreparedInput prepared;
  prepared.input = input;
  prepared.failure = input.failure;
  if (!prepared.failure.empty()) return prepared;
  switch (input.kind) {
    case Input::Kind::kText:
      prepared.size = static_cast<std::int64_t>(input.value.size());
      break;
    case Input::Kind::kFile: {
      // Only a regular file is opened here: opening a FIFO and closing it
      // again would release its writer to a pipe without a reader.
      struct stat info {};
      if (!want_size || ::stat(input.value.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) break;
      const Descriptor fd(::open(input.value.c_str(), O_RDONLY | O_CLOEXEC));
      if (fd.Get() >= 0 && ::fstat(fd.Get(), &info) == 0 && SizeIsTrusted(fd.Get(), info))
        prepared.size = info.st_size;
      break;
    }
    case Input::Kind::kStdin: {
      prepared.stdin_fd = stdin_fd;
      struct stat info {};
      if (::fstat(stdin_fd, &info) != 0) {
        prepared.failure = "-: " + ErrnoText(errno);
        break;
      }
      // A regular file read from its start is read with pread, which
      // leaves the shared offset alone; anything else forward from where
      // it stands.
      prepared.stdin_seekable =
          SizeIsTrusted(stdin_fd, info) && ::lseek(stdin_fd, 0, SEEK_CUR) == 0;
      if (prepared.stdin_seekable) prepared.size = info.st_size;
      break;
    }
  }
  return prepared;
}

Outcome SearchInput(const PreparedInput& prepared, rx::TRegularExpression& re,
                    const SearchWatch& watch) {
  if (!prepared.failure.empty()) return Failed(prepared.failure);
  if (InterruptRequested()) return Found(0);
  const std::string name = prepared.input.Name();
  try {
    switch (prepared.input.kind) {
      case Input::Kind::kText: {
        Outcome outcome = Found(re.SearchString(classlib::AnsiString(prepared.input.value)));
        if (watch.line_numbers && outcome.position > 0)
          outcome.where = LineColumnInText(prepared.input.value, outcome.position - 1);
        return outcome;
      }
      case Input::Kind::kFile:
        return SearchFile(prepared.input.value, re, watch);
      case Input::Kind::kStdin: {
        if (!prepared.stdin_seekable) return SearchForward(prepared.stdin_fd, re, watch);
        FileStream stream(prepared.stdin_fd, prepared.size);
        return SearchStream(stream, re, watch);
      }
    }
  } catch (const Interrupted&) {
    Outcome outcome;
    outcome.status = Outcome::Status::kInterrupted;
    return outcome;
  } catch (const Error& e) {
    return Failed(name + ": " + e.Message());
  } catch (const classlib::Exception& e) {
    return Failed(name + ": " + e.Message());
  } catch (const std::bad_alloc&) {
    return Failed(name + ": out of memory");
  } catch (const std::exception& e) {
    return Failed(name + ": " + e.what());
  }
  return Failed(name + ": cannot be searched");
}

std::string ReadFileBytes(const std::string& path) {
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) throw Error(path + ": " + ErrnoText(errno));
  struct stat info {};
  if (::fstat(fd.Get(), &info) == 0 && S_ISDIR(info.st_mode))
    throw Error(path + ": " + ErrnoText(EISDIR));
  // Read to the end whatever the size says (a FIFO, a procfs file).
  std::string bytes;
  std::size_t used = 0;
  for (;;) {
    if (bytes.size() - used < 65536) bytes.resize(std::max<std::size_t>(2 * bytes.size(), 65536));
    const ssize_t n = ::read(fd.Get(), bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) {
      if (InterruptRequested()) break;
      continue;
    }
    if (n < 0) throw Error(path + ": " + ErrnoText(errno));
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  return bytes;
}

}  // namespace rxsearch
