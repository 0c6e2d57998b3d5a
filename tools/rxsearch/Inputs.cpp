// Opening, reading and searching inputs.
//
// Files are opened with open(2) first, only to tell why one cannot be read
// ("No such file or directory", "Permission denied", "Is a directory") in
// the C library's words; a readable regular file is then searched through
// a TFileStream of its own.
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

constexpr const char* kStdinPath = "/dev/stdin";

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

// A named file: streamed when regular, read into memory otherwise.
Outcome SearchFile(const std::string& path, rx::TRegularExpression& re) {
  HeldBytes bytes;
  bool streamed = true;
  {
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return Failed(path + ": " + ErrnoText(errno));
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return Failed(path + ": " + ErrnoText(errno));
    if (S_ISDIR(info.st_mode)) return Failed(path + ": " + ErrnoText(EISDIR));
    if (!S_ISREG(info.st_mode)) {
      streamed = false;
      if (const int error = bytes.ReadAll(fd.Get()); error != 0)
        return Failed(path + ": " + ErrnoText(error));
      if (InterruptRequested()) return Found(0);
    }
  }
  if (streamed) {
    classlib::TFileStream stream(path, classlib::fmOpenRead);
    return Found(re.SearchStream(stream));
  }
  HeldBytes::Stream stream(bytes);
  return Found(re.SearchStream(stream));
}

}  // namespace

PreparedInput PrepareInput(const Input& input) {
  PreparedInput prepared;
  prepared.input = input;
  switch (input.kind) {
    case Input::Kind::kText:
      prepared.size = static_cast<std::int64_t>(input.value.size());
      break;
    case Input::Kind::kFile: {
      struct stat info {};
      if (::stat(input.value.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        prepared.size = info.st_size;
      break;
    }
    case Input::Kind::kStdin: {
      struct stat info {};
      if (::fstat(STDIN_FILENO, &info) != 0) {
        prepared.failure = "-: " + ErrnoText(errno);
        break;
      }
      // A regular file read from its start is streamed through /dev/stdin,
      // which opens the same file anew; anything else is read here.
      if (S_ISREG(info.st_mode) && ::lseek(STDIN_FILENO, 0, SEEK_CUR) == 0 &&
          ::access(kStdinPath, R_OK) == 0) {
        prepared.stream_path = kStdinPath;
        prepared.size = info.st_size;
        break;
      }
      auto bytes = std::make_shared<HeldBytes>();
      if (const int error = bytes->ReadAll(STDIN_FILENO); error != 0) {
        prepared.failure = "-: " + ErrnoText(error);
        break;
      }
      prepared.size = bytes->Size();
      prepared.bytes = std::move(bytes);
      break;
    }
  }
  return prepared;
}

Outcome SearchInput(const PreparedInput& prepared, rx::TRegularExpression& re) {
  const std::string name = prepared.input.Name();
  if (!prepared.failure.empty()) return Failed(prepared.failure);
  if (InterruptRequested()) return Found(0);
  try {
    switch (prepared.input.kind) {
      case Input::Kind::kText:
        return Found(re.SearchString(classlib::AnsiString(prepared.input.value)));
      case Input::Kind::kFile:
        return SearchFile(prepared.input.value, re);
      case Input::Kind::kStdin:
        if (prepared.bytes) {
          HeldBytes::Stream stream(*prepared.bytes);
          return Found(re.SearchStream(stream));
        }
        {
          classlib::TFileStream stream(prepared.stream_path, classlib::fmOpenRead);
          return Found(re.SearchStream(stream));
        }
    }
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
