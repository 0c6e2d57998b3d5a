// Opening, reading and searching inputs.
//
// A file is opened with open(2) once: a failure is told in the C library's
// words ("No such file or directory", "Permission denied", "Is a
// directory"), and a readable regular file is then read through the same
// descriptor.
#include "Inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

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
Outcome SearchStream(classlib::TStream& stream, rx::TRegularExpression& re,
                     const SearchWatch& watch) {
  if (watch.progress == nullptr && !watch.line_numbers) return Found(re.SearchStream(stream));
  WatchedStream watched(stream, watch.progress != nullptr ? &watch.progress->consumed : nullptr,
                        watch.line_numbers);
  Outcome outcome = Found(re.SearchStream(watched));
  if (watch.line_numbers && outcome.position > 0)
    outcome.where = watched.LineAndColumn(outcome.position);
  return outcome;
}

// A named file: streamed when regular, read into memory otherwise.
Outcome SearchFile(const std::string& path, rx::TRegularExpression& re, const SearchWatch& watch) {
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return Failed(path + ": " + ErrnoText(errno));
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return Failed(path + ": " + ErrnoText(errno));
  if (S_ISDIR(info.st_mode)) return Failed(path + ": " + ErrnoText(EISDIR));
  if (S_ISREG(info.st_mode)) {
    FileStream stream(fd.Get(), info.st_size);
    return SearchStream(stream, re, watch);
  }
  HeldBytes bytes;
  if (const int error = bytes.ReadAll(fd.Get()); error != 0)
    return Failed(path + ": " + ErrnoText(error));
  if (InterruptRequested()) return Found(0);
  HeldBytes::Stream stream(bytes);
  return SearchStream(stream, re, watch);
}

}  // namespace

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
      struct stat info {};
      if (want_size && ::stat(input.value.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        prepared.size = info.st_size;
      break;
    }
    case Input::Kind::kStdin: {
      struct stat info {};
      if (::fstat(stdin_fd, &info) != 0) {
        prepared.failure = "-: " + ErrnoText(errno);
        break;
      }
      // A regular file read from its start is streamed with pread, which
      // leaves the shared offset alone; anything else is read here.
      if (S_ISREG(info.st_mode) && ::lseek(stdin_fd, 0, SEEK_CUR) == 0) {
        prepared.stdin_fd = stdin_fd;
        prepared.size = info.st_size;
        break;
      }
      try {
        auto bytes = std::make_shared<HeldBytes>();
        if (const int error = bytes->ReadAll(stdin_fd); error != 0) {
          prepared.failure = "-: " + ErrnoText(error);
          break;
        }
        prepared.size = bytes->Size();
        prepared.bytes = std::move(bytes);
      } catch (const std::bad_alloc&) {
        prepared.failure = "-: out of memory";
      }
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
      case Input::Kind::kStdin:
        if (prepared.bytes) {
          HeldBytes::Stream stream(*prepared.bytes);
          return SearchStream(stream, re, watch);
        }
        {
          FileStream stream(prepared.stdin_fd, prepared.size);
          return SearchStream(stream, re, watch);
        }
    }
  } catch (const Interrupted&) {
    Outcome outcome;
    outcome.status = Outcome::Status::kInterrupted;
    return outcome;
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
  HeldBytes held;
  if (const int error = held.ReadAll(fd.Get()); error != 0)
    throw Error(path + ": " + ErrnoText(error));
  std::string bytes(static_cast<std::size_t>(held.Size()), '\0');
  HeldBytes::Stream(held).ReadBuffer(bytes.data(), held.Size());
  return bytes;
}

}  // namespace rxsearch
