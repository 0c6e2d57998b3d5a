// The one folder that rxdesigner serve reads forms and texts from and saves
// forms to.
//
// A page names files by plain file names only: no separators, no "..", no
// leading dot, no control characters.  Every name is resolved inside the
// folder and checked to stay there; symbolic links are refused (opened with
// O_NOFOLLOW, so a link swapped in after the check is refused too), and
// only regular files are read.  No other path is ever opened.
//
//   ServeFolder folder("/tmp/forms");          // must exist
//   std::string text = folder.ReadFile("a.rxform", 1 << 20);
//   folder.WriteFile("b.rxform", text);
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/Exceptions.h"
#include "classlib/Streams.h"

namespace rxdesigner {

/// A file of the folder could not be read or written.
class EFolderError : public classlib::Exception {
 public:
  using Exception::Exception;
};

/// A name or path was refused: not a plain name, outside the folder, a
/// symbolic link or not a regular file.
class EPathRefused : public EFolderError {
 public:
  using EFolderError::EFolderError;
};

/// A read-only stream over a file descriptor that the stream owns.
class TDescriptorStream : public classlib::TStream {
 public:
  /// Takes ownership of the open descriptor `fd`.
  explicit TDescriptorStream(int fd);
  ~TDescriptorStream() override;
  TDescriptorStream(const TDescriptorStream&) = delete;
  TDescriptorStream& operator=(const TDescriptorStream&) = delete;
  std::int64_t Read(void* buffer, std::int64_t count) override;
  /// Refused: the stream is read-only (EWriteError).
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, classlib::TSeekOrigin origin) override;
  std::int64_t GetSize() override;
  /// Refused: the stream is read-only (EWriteError).
  void SetSize(std::int64_t size) override;

 private:
  int fd_;
};

class ServeFolder {
 public:
  /// The folder at `path`, resolved once; EFolderError when it is no folder.
  explicit ServeFolder(const std::filesystem::path& path);

  /// The resolved folder.
  const std::filesystem::path& Path() const { return root_; }
  /// Throws EFolderError unless `name` is a plain file name as described above.
  static void CheckName(std::string_view name);
  /// The regular files of the folder with acceptable names, sorted.
  std::vector<std::string> List() const;
  /// The file `name` opened for reading as a stream (regular file, no link).
  std::unique_ptr<TDescriptorStream> Open(std::string_view name) const;
  /// The whole file `name`; EFolderError when it holds more than `limit` bytes.
  std::string ReadFile(std::string_view name, std::size_t limit) const;
  /// Creates or replaces the file `name` with `bytes` (never through a link).
  void WriteFile(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path Resolve(std::string_view name) const;

  std::filesystem::path root_;
};

}  // namespace rxdesigner
