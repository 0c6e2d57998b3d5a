// Opening, reading and searching inputs.
//
// A file is opened with open(2) once: a failure is told in the C library's
// words ("No such file or directory", "Permission denied", "Is a
// directory"), and a readable regular file is then read through the same
// descriptor.
#include "Inputs.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "Error.h"
#include "Interrupt.h"
#include "MappedSearch.h"
#include "SegmentedCount.h"
#include "WindowSource.h"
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

// --- Listings (--all, -o, --count) ---------------------------------------------

// Lists the matches found through `source` into an outcome.
Outcome List(MatchSource& source, rx::TRegularExpression& re, const SearchWatch& watch,
             const std::string& name) {
  ResultLines lines(watch.write);
  const std::string prefix = watch.listing->names ? Printable(name) + ":" : std::string();
  const ListingResult listed = ListMatches(source, re, *watch.listing, prefix, lines);
  Outcome outcome = Found(listed.first);
  outcome.lines = lines.Take();
  outcome.output_error = lines.Error();
  return outcome;
}

// A --text: searched with SearchStringFrom, read back from the string.
class TextSource : public MatchSource {
 public:
  TextSource(rx::TRegularExpression& re, const std::string& text)
      : re_(re), bytes_(text), text_(text) {}
  std::int64_t Find(std::int64_t from) override { return re_.SearchStringFrom(text_, from); }
  std::int64_t ReadAt(std::int64_t offset, char* buffer, std::int64_t count) override {
    const std::int64_t n =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(bytes_.size()) - offset, 0, count);
    if (n > 0) std::memcpy(buffer, bytes_.data() + offset, static_cast<std::size_t>(n));
    return n;
  }

 private:
  rx::TRegularExpression& re_;
  const std::string& bytes_;
  const classlib::AnsiString text_;
};

// The block size of searches that start again and again a little further
// on: twice what the previous search needed from its start to the end of
// its match, from 4 KiB up to the component's own block size, so that
// close matches cost a small read each and distant ones a few large ones.
// The component's block size is restored afterwards.
class BlockSizer {
 public:
  explicit BlockSizer(rx::TRegularExpression& re)
      : re_(re), default_(re.StreamBlockSize()), next_(default_) {}
  ~BlockSizer() { re_.SetStreamBlockSize(default_); }
  BlockSizer(const BlockSizer&) = delete;
  BlockSizer& operator=(const BlockSizer&) = delete;

  /// Sets the block size for a search from `from`.
  void Before() { re_.SetStreamBlockSize(next_); }
  /// Learns from a search from `from` that answered `position`.
  void After(std::int64_t from, std::int64_t position) {
    if (position <= 0) return;
    const std::int64_t needed = position + std::max<std::int64_t>(re_.LastMatchLength(), 0) - from;
    next_ = std::clamp<std::size_t>(2 * static_cast<std::size_t>(needed + 1), kSmallest, default_);
  }

 private:
  static constexpr std::size_t kSmallest = 4096;
  rx::TRegularExpression& re_;
  std::size_t default_;
  std::size_t next_;
};

// A file of trusted size: each search starts at its position
// (SearchStreamFrom, which reads nothing before it) through a window of
// the file held in memory, in blocks sized by BlockSizer.
class FileSource : public MatchSource {
 public:
  FileSource(rx::TRegularExpression& re, int fd, std::int64_t size, InputProgress* progress)
      : re_(re),
        stream_(fd, size),
        watched_(stream_, progress != nullptr ? &progress->consumed : nullptr, false),
        sizer_(re) {}

  std::int64_t Find(std::int64_t from) override {
    sizer_.Before();
    const std::int64_t position = re_.SearchStreamFrom(watched_, from);
    sizer_.After(from, position);
    return position;
  }
  // Reading back goes through the window too: a match's bytes were read
  // by the search just before.
  std::int64_t ReadAt(std::int64_t offset, char* buffer, std::int64_t count) override {
    stream_.Seek(offset, classlib::TSeekOrigin::soBeginning);
    return stream_.Read(buffer, count);
  }

 private:
  rx::TRegularExpression& re_;
  WindowedFileStream stream_;
  WatchedStream watched_;  // the bar's count and Ctrl-C
  BlockSizer sizer_;
};

// A forward-only input.  The bytes read are spooled, and each search reads
// a view of the input (ReplayStream) from the spool as far as it goes and
// then from the input itself.  SearchStreamFrom on a forward-only stream
// would read and drop every byte before its position, from the start, at
// each match; so the view starts one byte before the position instead and
// is searched from its position 2: the answer is as far on as the view
// starts, and «^», which matches at the view's position 1 only, does not
// match after the input's first byte, as it must not.  Bytes before the
// view are never read again (ListMatches reads back only from the match
// before), so the spool releases them.  The component cannot measure a
// match that began more than 4 KiB before the block in which it was
// decided on a forward-only stream (LastMatchLength -1): then the rest of
// the input is spooled to its end, and the listing goes on over the spool
// as over a file.
class ForwardSource : public MatchSource {
 public:
  ForwardSource(rx::TRegularExpression& re, int fd, InputProgress* progress)
      : re_(re),
        fd_(fd),
        live_(fd),
        progress_(progress),
        consumed_(progress != nullptr ? &progress->consumed : nullptr),
        sizer_(re) {}

  std::int64_t Find(std::int64_t from) override {
    if (whole_) return whole_->Find(from);
    const std::int64_t start = std::max<std::int64_t>(from - 2, 0);
    spool_.Release(start);
    ReplayStream view(spool_, live_, start, consumed_);
    sizer_.Before();
    const std::int64_t in_view = from <= 1 ? re_.SearchStream(view) : re_.SearchStreamFrom(view, 2);
    const std::int64_t position = in_view > 0 ? in_view + start : 0;
    if (position > 0 && re_.LastMatchLength() < 0) {
      SpoolToTheEnd();
      whole_ = std::make_unique<FileSource>(re_, spool_.Fd(), spool_.Size(), progress_);
      return whole_->Find(from);
    }
    sizer_.After(from, position);
    return position;
  }
  std::int64_t ReadAt(std::int64_t offset, char* buffer, std::int64_t count) override {
    return spool_.ReadAt(offset, buffer, count);
  }
  void SetIdle(std::function<void()> idle) override { live_.SetIdle(std::move(idle)); }
  // Reads up to `count` bytes of the input from 0-based `offset` on: the
  // spooled ones, then those of the input that have arrived (one read,
  // and more while it has more without waiting), spooled as they pass.
  // The bytes before `offset` are not read again.
  std::int64_t Fill(std::int64_t offset, char* buffer, std::int64_t count) {
    spool_.Release(offset);
    ReplayStream view(spool_, live_, offset, consumed_);
    std::int64_t done = 0;
    while (done < count && offset + done < spool_.Size()) {
      const std::int64_t n = view.Read(buffer + done, count - done);
      if (n <= 0) break;
      done += n;
    }
    for (bool first = true; done < count; first = false) {
      if (!first) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 0) != 1 || (ready.revents & POLLIN) == 0) break;
      }
      const std::int64_t n = view.Read(buffer + done, count - done);
      if (n <= 0) break;
      done += n;
    }
    return done;
  }

 private:
  void SpoolToTheEnd() {
    ReplayStream rest(spool_, live_, spool_.Size(), consumed_);
    std::vector<char> block(std::size_t{1} << 20);
    while (rest.Read(block.data(), static_cast<std::int64_t>(block.size())) > 0) {
    }
  }

  rx::TRegularExpression& re_;
  int fd_;
  ForwardStream live_;
  InputProgress* progress_;
  std::atomic<std::int64_t>* consumed_;
  Spool spool_;
  BlockSizer sizer_;
  std::unique_ptr<FileSource> whole_;  // the spool searched as a file, after a -1
};

// A pipe's buffer of 64 KiB makes its writer wait for the search every
// 64 KiB and each read return that little: a larger one (as large as an
// unprivileged process may ask for) lets the writer run ahead while a
// block is searched and halves the system calls on both sides.  Asked
// for only when the pipe is smaller; a refusal (the user's quota of pipe
// memory) leaves it as it is.
void GrowPipe(int fd) {
  constexpr int kPipeBytes = 1 << 20;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  const int now = ::fcntl(fd, F_GETPIPE_SZ);
  if (now >= 0 && now < kPipeBytes) ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
}

// Searches `fd` forward-only from where it stands; with -n through a spool.
Outcome SearchForward(int fd, const std::string& name, rx::TRegularExpression& re,
                      const SearchWatch& watch) {
  GrowPipe(fd);
  if (watch.listing != nullptr) {
    ForwardSource source(re, fd, watch.progress);
    WindowSource windowed(
        re, source,
        [&source](std::int64_t offset, char* buffer, std::int64_t count) {
          return source.Fill(offset, buffer, count);
        },
        false, nullptr);
    return List(windowed, re, watch, name);
  }
  ForwardStream forward(fd);
  if (!watch.line_numbers) return SearchStream(forward, re, watch);
  Spool spool;
  SpoolingStream spooling(forward, spool);
  return SearchStream(spooling, re, watch, &spool);
}

// A file of trusted size listed through a window read with pread, the
// file's own searches behind it (FileSource).
class FileWindowSource : public MatchSource {
 public:
  FileWindowSource(rx::TRegularExpression& re, int fd, std::int64_t size, InputProgress* progress)
      : source_(re, fd, size, progress),
        reader_(fd, size),
        windowed_(
            re, source_,
            [this, size](std::int64_t offset, char* buffer, std::int64_t count) {
              // No byte past the size the search was given (a file that grows).
              const std::int64_t n = std::min(count, size - offset);
              if (n <= 0) return std::int64_t{0};
              reader_.Seek(offset, classlib::TSeekOrigin::soBeginning);
              return reader_.Read(buffer, n);
            },
            true, progress != nullptr ? &progress->consumed : nullptr, WindowSource::kWindow,
            size) {}
  std::int64_t Find(std::int64_t from) override { return windowed_.Find(from); }
  std::int64_t ReadAt(std::int64_t offset, char* buffer, std::int64_t count) override {
    return windowed_.ReadAt(offset, buffer, count);
  }

 private:
  FileSource source_;
  FileStream reader_;
  WindowSource windowed_;
};

// The least bytes each thread of a --count of one file takes.
constexpr std::int64_t kCountSegment = std::int64_t{32} << 20;

// --count of one large file on several threads (SegmentedCount.h).
Outcome CountInSegments(int fd, std::int64_t size, const std::string& name,
                        rx::TRegularExpression& re, const SearchWatch& watch) {
  const SegmentedCountResult counted =
      SegmentedCount(re, size, watch.threads, kCountSegment,
                     [fd, size](rx::TRegularExpression& each) -> std::unique_ptr<MatchSource> {
                       return std::make_unique<FileWindowSource>(each, fd, size, nullptr);
                     });
  ResultLines lines(watch.write);
  if (watch.listing->names) lines.Append(Printable(name) + ":");
  lines.AppendNumber(counted.count);
  lines.EndLine();
  lines.Flush();
  Outcome outcome = Found(counted.first);
  outcome.lines = lines.Take();
  outcome.output_error = lines.Error();
  return outcome;
}

// A regular file of `size` bytes, read with pread.
Outcome SearchSeekable(int fd, std::int64_t size, const std::string& name,
                       rx::TRegularExpression& re, const SearchWatch& watch) {
  if (watch.listing != nullptr) {
    // Only a count can be cut: the matches' lines must come out in order.
    if (watch.listing->count && watch.threads > 1 && watch.progress == nullptr &&
        size >= 2 * kCountSegment && !re.OnProgress())
      return CountInSegments(fd, size, name, re, watch);
    FileWindowSource windowed(re, fd, size, watch.progress);
    return List(windowed, re, watch, name);
  }
  if (!watch.line_numbers) {
    std::optional<rx::engine::SearchCache> own;
    rx::engine::SearchCache& cache = watch.cache != nullptr ? *watch.cache : own.emplace();
    std::atomic<std::int64_t>* consumed =
        watch.progress != nullptr ? &watch.progress->consumed : nullptr;
    std::optional<std::int64_t> found;
    if (size <= kWholeUpTo) {
      std::vector<char> scratch;
      found = SearchWhole(fd, size, re, cache, watch.buffer != nullptr ? *watch.buffer : scratch);
      if (found && consumed != nullptr) consumed->store(size, std::memory_order_relaxed);
    } else {
      found = SearchMapped(fd, size, re, cache, consumed, watch.threads);
    }
    if (found) return Found(*found);
  }
  FileStream stream(fd, size);
  return SearchStream(stream, re, watch);
}

// A named file: with pread when its size can be trusted, forward otherwise.
Outcome SearchFile(const std::string& path, rx::TRegularExpression& re, const SearchWatch& watch) {
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return Failed(path + ": " + ErrnoText(errno));
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return Failed(path + ": " + ErrnoText(errno));
  if (S_ISDIR(info.st_mode)) return Failed(path + ": " + ErrnoText(EISDIR));
  if (SizeIsTrusted(fd.Get(), info)) return SearchSeekable(fd.Get(), info.st_size, path, re, watch);
  return SearchForward(fd.Get(), path, re, watch);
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
        if (watch.listing != nullptr) {
          TextSource source(re, prepared.input.value);
          return List(source, re, watch, name);
        }
        Outcome outcome = Found(re.SearchString(classlib::AnsiString(prepared.input.value)));
        if (watch.line_numbers && outcome.position > 0)
          outcome.where = LineColumnInText(prepared.input.value, outcome.position - 1);
        return outcome;
      }
      case Input::Kind::kFile:
        return SearchFile(prepared.input.value, re, watch);
      case Input::Kind::kStdin: {
        if (!prepared.stdin_seekable) return SearchForward(prepared.stdin_fd, name, re, watch);
        return SearchSeekable(prepared.stdin_fd, prepared.size, name, re, watch);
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
