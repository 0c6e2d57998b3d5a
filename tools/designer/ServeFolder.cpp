// The served folder: name checks, resolution inside the folder, and file
// access through descriptors opened with O_NOFOLLOW.
#include "ServeFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rxdesigner {

namespace fs = std::filesystem;

// ---- TDescriptorStream --------------------------------------------------------

TDescriptorStream::TDescriptorStream(int fd) : fd_(fd) {}

// The stream is the sole owner of the descriptor, and copying is deleted so that two streams can't
// close the same one. The result of close is dropped because a destructor has no caller to report
// it to.
TDescriptorStream::~TDescriptorStream() { ::close(fd_); }

// Returns what a single successful read delivers, which may be less than `count`, and 0 at the end
// of the file. Callers that need every byte must loop, as ReadFile does.
std::int64_t TDescriptorStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, static_cast<std::size_t>(count));
    if (got >= 0) return got;
    // EINTR means that a signal arrived before any byte was read, so the loop simply tries again.
    if (errno != EINTR) throw classlib::EReadError("Stream read error");
  }
}

std::int64_t TDescriptorStream::Write(const void*, std::int64_t) {
  throw classlib::EWriteError("Stream write error");
}

std::int64_t TDescriptorStream::Seek(std::int64_t offset, classlib::TSeekOrigin origin) {
  const int whence = origin == classlib::TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == classlib::TSeekOrigin::soCurrent ? SEEK_CUR
                                                                  : SEEK_END;
  // lseek returns the new position counted from the start of the file, whatever the origin. A
  // target before the start, such as soBeginning with -1, fails and throws.
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (at < 0) throw classlib::EStreamError("Stream seek error");
  return at;
}

std::int64_t TDescriptorStream::GetSize() {
  struct stat st {};
  // Asking the descriptor for its size leaves the read position alone, which seeking to the end
  // would not.
  if (::fstat(fd_, &st) != 0) throw classlib::EStreamError("Stream size error");
  return st.st_size;
}

void TDescriptorStream::SetSize(std::int64_t) { throw classlib::EWriteError("Stream write error"); }

// ---- ServeFolder ----------------------------------------------------------------

namespace {

// Opens `path` with `flags` | O_NOFOLLOW | O_CLOEXEC and checks that it is a regular file.
int OpenRegular(const fs::path& path, std::string_view name, int flags, mode_t mode = 0) {
  // O_NONBLOCK: opening a FIFO must not wait for its other end; it is refused below.
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) {
    // With O_NOFOLLOW, a link as the last part of the path makes open fail with ELOOP.
    if (errno == ELOOP) throw EPathRefused("'%s' is a symbolic link: refused", {name});
    // A directory opened for writing gives EISDIR, and a FIFO without a reader gives ENXIO. A
    // directory opened for reading does open, and is refused by the S_ISREG test below.
    if (errno == EISDIR || errno == ENXIO) throw EPathRefused("'%s' is not a regular file", {name});
    throw EFolderError("cannot open '%s': %s", {name, std::strerror(errno)});
  }
  struct stat st {};
  // The test looks at the open descriptor rather than the path, so renaming or replacing the file
  // meanwhile can't change what was tested.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EPathRefused("'%s' is not a regular file", {name});
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

ServeFolder::ServeFolder(const fs::path& path) {
  std::error_code ec;
  // canonical needs an existing path and yields an absolute one without links or dots. Resolve
  // depends on that form, because it compares parent folders as plain paths.
  root_ = fs::canonical(path, ec);
  if (ec || !fs::is_directory(root_, ec))
    throw EFolderError("'%s' is not a folder", {path.string()});
}

void ServeFolder::CheckName(std::string_view name) {
  if (name.empty()) throw EPathRefused("a file name is needed");
  if (name.size() > 255) throw EPathRefused("the file name is too long");
  // This also covers "." and "..", which would otherwise name the folder itself and its parent.
  if (name.front() == '.') throw EPathRefused("'%s': file names may not start with a dot", {name});
  for (const char c : name) {
    // Where char is signed, the UTF-8 byte 0xC3 would be -61 and count as a control character. As
    // unsigned it is 195 and passes.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\')
      throw EPathRefused("'%s': plain file names only, no folders", {name});
    if (u < 32 || u == 127) throw EPathRefused("file names may not hold control characters");
  }
}

fs::path ServeFolder::Resolve(std::string_view name) const {
  CheckName(name);
  fs::path path = root_ / fs::path(std::string(name));
  // The name holds no separator, so its parent is the folder; checked anyway
  // after resolving whatever exists of the path.
  std::error_code ec;
  // The weak form accepts a last part that doesn't exist yet, which WriteFile needs to create
  // files. A link to /tmp/x resolves to the parent /tmp and is refused here.
  const fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec || resolved.parent_path() != root_)
    throw EPathRefused("'%s' lies outside the folder", {name});
  // The unresolved path is returned on purpose: a link to another file inside the folder passes
  // the parent test, and only O_NOFOLLOW on the original name catches it.
  return path;
}

std::vector<std::string> ServeFolder::List() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(root_, ec)) {
    const std::string name = entry.path().filename().string();
    // is_regular_file follows links, so a link to a regular file needs the second test to be left
    // out.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    try {
      // A name that Open would refuse is skipped rather than ending the whole listing.
      CheckName(name);
    } catch (const EFolderError&) {
      continue;
    }
    names.push_back(name);
  }
  // Directory order is unspecified. The sort compares bytes, so "B.txt" comes before "a.txt".
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<TDescriptorStream> ServeFolder::Open(std::string_view name) const {
  return std::make_unique<TDescriptorStream>(OpenRegular(Resolve(name), name, O_RDONLY));
}

std::string ServeFolder::ReadFile(std::string_view name, std::size_t limit) const {
  const std::unique_ptr<TDescriptorStream> stream = Open(name);
  const std::int64_t size = stream->GetSize();
  // The limit is enforced before the buffer is allocated, and the sign is tested before the cast
  // to unsigned.
  if (size < 0 || static_cast<std::uint64_t>(size) > limit)
    throw EFolderError("'%s' is too large (more than %d bytes)", {name, static_cast<long>(limit)});
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::int64_t got =
        stream->Read(bytes.data() + done, static_cast<std::int64_t>(bytes.size() - done));
    // The file may have shrunk since its size was taken; the resize below then drops the unfilled
    // tail. Bytes appended after the size was taken are not read.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

void ServeFolder::WriteFile(std::string_view name, std::string_view bytes) const {
  const int fd = OpenRegular(Resolve(name), name, O_WRONLY | O_CREAT, 0644);
  // Truncation waits until OpenRegular has accepted the file, which is why O_TRUNC is not among
  // the open flags.
  bool ok = ::ftruncate(fd, 0) == 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure, since retrying it could loop forever. A short write just
    // moves `done` on.
    ok = put > 0;
    if (ok) done += static_cast<std::size_t>(put);
  }
  // close stands on the left of && so that it runs even after a failed write. It can itself report
  // a delayed write error.
  ok = ::close(fd) == 0 && ok;
  if (!ok) throw EFolderError("cannot write '%s'", {name});
}

}  // namespace rxdesigner
