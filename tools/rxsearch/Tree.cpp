// The directory walk of -r and -R.  See Tree.h.
#include "Tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "Error.h"

namespace rxsearch {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

enum class Type { kFile, kDirectory, kLink, kOther };

// What an entry is, from the directory listing when it says, else from
// lstat.
Type TypeOf(const dirent& entry, const std::string& path) {
  switch (entry.d_type) {
    case DT_REG:
      return Type::kFile;
    case DT_DIR:
      return Type::kDirectory;
    case DT_LNK:
      return Type::kLink;
    case DT_UNKNOWN:
      break;
    default:
      return Type::kOther;
  }
  // Some file systems leave the type unknown. lstat does not follow a link, so a link is still
  // reported as kLink, as d_type would.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return Type::kOther;
  if (S_ISREG(info.st_mode)) return Type::kFile;
  if (S_ISDIR(info.st_mode)) return Type::kDirectory;
  if (S_ISLNK(info.st_mode)) return Type::kLink;
  return Type::kOther;
}

// "dir/name", with no second slash after a "dir/" as typed.
std::string Join(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

class Walker {
 public:
  Walker(Recursion recursion, std::vector<Input>& out)
      : follow_(recursion == Recursion::kFollowLinks), out_(out) {}

  // Lists `root` (a directory) into the output.
  void Walk(const std::string& root, bool bare_names) {
    struct Pending {
      std::string path;
      bool directory;
    };
    std::vector<Pending> stack{{root, true}};
    while (!stack.empty()) {
      // Moved out before the pop, since the pushes below may reallocate the stack.
      Pending item = std::move(stack.back());
      stack.pop_back();
      if (!item.directory) {
        out_.push_back({Input::Kind::kFile, std::move(item.path), {}});
        continue;
      }
      // Checked when the directory is popped, not when pushed, so the path that comes first in
      // output order is the one listed.
      if (!FirstVisit(item.path)) continue;
      std::vector<std::pair<std::string, bool>> children;  // name, is a directory
      if (!List(item.path, children)) continue;
      std::sort(children.begin(), children.end());
      // Joining with an empty name leaves just the trailing slash: "src" gives "src/". With bare
      // names the root's prefix is empty, so under "." the entry "lib" stays "lib", and its own
      // children get "lib/".
      const std::string prefix = bare_names && item.path == root ? "" : Join(item.path, "");
      // Pushed last name first, so the smallest name is popped next: for "a" and "b", everything
      // below "a" is listed before "b".
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        stack.push_back({prefix + it->first, it->second});
    }
  }

 private:
  // False when the directory was listed before (reached again through links).
  bool FirstVisit(const std::string& path) {
    if (!follow_) return true;  // without links no directory is reached twice
    struct stat info {};
    // A failed stat counts as a first visit, so the directory still goes to List, where a failure
    // to open it is recorded.
    if (::stat(path.c_str(), &info) != 0) return true;
    // Inode numbers are unique only within one device, so the key holds both.
    return visited_.insert({info.st_dev, info.st_ino}).second;
  }

  bool List(const std::string& path, std::vector<std::pair<std::string, bool>>& children) {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir) {
      // The failure takes the directory's place in the output, between the files listed before and
      // after it.
      out_.push_back({Input::Kind::kFile, path, path + ": " + ErrnoText(errno)});
      return false;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = Join(path, name);
      Type type = TypeOf(*entry, child);
      if (type == Type::kLink) {
        if (!follow_) continue;
        struct stat info {};
        // stat looks through the link, so the entry is classed by its target but keeps the link's
        // own name.
        if (::stat(child.c_str(), &info) != 0) continue;  // a dangling link
        type = S_ISDIR(info.st_mode)   ? Type::kDirectory
               : S_ISREG(info.st_mode) ? Type::kFile
                                       : Type::kOther;
      }
      if (type == Type::kFile || type == Type::kDirectory)
        children.emplace_back(name, type == Type::kDirectory);
    }
    return true;
  }

  bool follow_;
  std::vector<Input>& out_;
  // Kept across calls of Walk: under kFollowLinks, a directory already listed for one input is not
  // listed again for a later one.
  std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

std::vector<Input> ExpandInputs(std::vector<Input> inputs, Recursion recursion,
                                bool working_directory, bool& walked) {
  walked = false;
  if (recursion == Recursion::kNone) return inputs;
  std::vector<Input> out;
  Walker walker(recursion, out);
  for (Input& input : inputs) {
    struct stat info {};
    // stat rather than lstat, so a link to a directory given as an input is walked in both modes.
    // A path that stat cannot reach stays in the list unchanged.
    if (input.kind != Input::Kind::kFile || ::stat(input.value.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
      out.push_back(std::move(input));
      continue;
    }
    walked = true;
    walker.Walk(input.value, working_directory);
  }
  return out;
}

}  // namespace rxsearch
