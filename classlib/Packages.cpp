// The package loader on top of dlopen.
//
// A package is checked before any of its code runs: the file is read with
// plain POSIX calls (stat first, so that a named pipe or a device is refused
// without opening it; opened without blocking and checked again on the open
// descriptor) and its bytes must pass CheckPackageImage.  Only then does the
// dynamic loader see it, which runs its constructors.  After loading, the
// entry points are looked up, the resource table must be well formed and
// hold PACKAGEINFO, and every package PACKAGEINFO requires must already be
// part of the process (the module's own dependencies bring them in; a
// module whose record disagrees with how it was linked is refused).  Only
// then are its units initialised.  The set of loaded handles lets a second
// Load of the same module fail instead of initialising its units twice.
#include "classlib/Packages.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace classlib {

namespace {

using TableFn = const TPackageInfoTable* (*)();
using VoidFn = void (*)();
using ResourcesFn = const unsigned char* (*)(std::size_t*);

std::set<void*>& LoadedHandles() {
  static std::set<void*> handles;
  return handles;
}

std::string DlError() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown error";
}

template <class Fn>
Fn Entry(void* handle, const char* name) {
  dlerror();
  void* symbol = dlsym(handle, name);
  // A POSIX function pointer and an object pointer share a representation.
  return reinterpret_cast<Fn>(symbol);
}

// An open file descriptor, closed when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

std::string SystemError(int error) { return std::strerror(error); }

// What a file that is not a regular file is, for the error message.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Reads the regular file at `path` whole; `status` receives what fstat said
// of the descriptor it was read from.
std::vector<std::uint8_t> ReadRegularFile(const std::string& path, struct stat& status) {
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0)
    throw EPackageError("Cannot open package '%s': %s", {path, SystemError(errno)});
  if (!S_ISREG(before.st_mode))
    throw EPackageError("'%s' is not a package: it is %s", {path, KindOf(before.st_mode)});
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.Get() < 0) throw EPackageError("Cannot open package '%s': %s", {path, SystemError(errno)});
  if (::fstat(fd.Get(), &status) != 0)
    throw EPackageError("Cannot read package '%s': %s", {path, SystemError(errno)});
  if (!S_ISREG(status.st_mode))  // replaced since the stat above
    throw EPackageError("'%s' is not a package: it is %s", {path, KindOf(status.st_mode)});
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > kMaxPackageFileSize)
    throw EPackageError("'%s' is not a package: it is larger than %d bytes",
                        {path, kMaxPackageFileSize});
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EPackageError("Cannot read package '%s': %s", {path, SystemError(errno)});
    if (n == 0) throw EPackageError("Cannot read package '%s': it shrank while being read", {path});
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

}  // namespace

TPackage::TPackage(std::string file_name, void* handle)
    : file_name_(std::move(file_name)), handle_(handle) {}

std::unique_ptr<TPackage> TPackage::Load(const std::string& path) {
  struct stat checked {};
  (void)CheckPackageImage(ReadRegularFile(path, checked), path);
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0 || !SameFile(checked, now))
    throw EPackageError("Package '%s' changed while it was being checked", {path});
  // A name without a slash would send dlopen along the library search path,
  // to some other file than the one just checked.
  const std::string load_path = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(load_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw EPackageError("Cannot load package '%s': %s", {path, DlError()});
  if (LoadedHandles().count(handle) != 0) {
    dlclose(handle);
    throw EPackageError("Package '%s' is already loaded", {path});
  }
  std::unique_ptr<TPackage> package(new TPackage(path, handle));

  const auto not_a_package = [&](const std::string& why) {
    return EPackageError("'%s' is not a package: %s", {path, why});
  };
  // The entry points every package has; Register only a design-time one.
  const auto required = [&]<class Fn>(Fn, const char* name) {
    const Fn fn = Entry<Fn>(handle, name);
    if (fn == nullptr) throw not_a_package(Format("it exports no %s", {name}));
    return fn;
  };
  const auto get_table = required(TableFn{}, kGetPackageInfoTableEntry);
  const auto initialize = required(VoidFn{}, kInitializeEntry);
  package->finalize_ = required(VoidFn{}, kFinalizeEntry);
  const auto get_resources = required(ResourcesFn{}, kGetPackageResourcesEntry);
  package->register_ = Entry<VoidFn>(handle, kRegisterEntry);

  std::size_t size = 0;
  const unsigned char* bytes = get_resources(&size);
  if (bytes == nullptr) throw not_a_package("it has no resources");
  try {
    package->resources_ = TResourceTable(std::span(bytes, size));
    const auto info = package->FindResource(TResourceType::rtRCData, "PACKAGEINFO");
    if (!info) throw not_a_package("it has no PACKAGEINFO resource");
    package->info_ = DecodePackageInfo(*info);
  } catch (const EResourceError& e) {
    throw not_a_package(e.Message());
  }
  for (const std::string& required : package->info_.Requires) {
    void* other = dlopen(required.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (other == nullptr)
      throw EPackageError("Package '%s' requires '%s', which is not loaded", {path, required});
    dlclose(other);  // RTLD_NOLOAD took a reference too
  }
  package->table_ = get_table();
  if (package->table_ == nullptr || package->table_->UnitCount <= 0 ||
      package->table_->Units == nullptr)
    throw not_a_package("its unit table is empty");

  initialize();
  package->initialized_ = true;
  LoadedHandles().insert(handle);
  return package;
}

TPackage::~TPackage() {
  Uninstall();
  if (initialized_) {
    try {
      finalize_();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor cannot report it
    }
    LoadedHandles().erase(handle_);
  }
  dlclose(handle_);
}

std::span<const TPackageUnitEntry> TPackage::Units() const {
  if (table_ == nullptr) return {};
  return {table_->Units, static_cast<std::size_t>(table_->UnitCount)};
}

std::string TPackage::Description() const {
  const auto bytes = FindResource(TResourceType::rtRCData, "DESCRIPTION");
  if (!bytes) return {};
  try {
    return DecodeUtf16z(*bytes);
  } catch (const EResourceError& e) {
    throw EPackageError("Package '%s' has a bad DESCRIPTION: %s", {file_name_, e.Message()});
  }
}

void TPackage::Install() {
  if (installed_) throw EPackageError("Package '%s' is already installed", {file_name_});
  if (register_ == nullptr)
    throw EPackageError("Package '%s' cannot be installed: it exports no %s",
                        {file_name_, kRegisterEntry});
  {
    const TRegistrationScope scope(this);
    try {
      register_();
    } catch (...) {
      UnregisterModule(this);
      throw;
    }
  }
  installed_ = true;
}

void TPackage::Uninstall() {
  if (!installed_) return;
  UnregisterModule(this);
  installed_ = false;
}

std::vector<const TPaletteEntry*> TPackage::PaletteEntries() const {
  std::vector<const TPaletteEntry*> out;
  for (const std::string& page : PalettePages())
    for (const TClassInfo* info : PaletteClasses(page))
      if (const TPaletteEntry* e = FindPaletteEntry(info->Name); e != nullptr && e->Module == this)
        out.push_back(e);
  return out;
}

std::vector<std::uint8_t> ReadPackageFile(const std::string& path) {
  struct stat status {};
  return ReadRegularFile(path, status);
}

std::string ReadPackageDescription(const std::string& path) {
  return CheckPackageImage(ReadPackageFile(path), path).Description;
}

}  // namespace classlib
