#include "listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>

#include "vault_commands.hpp"
#include "vault_paths.hpp"

namespace inkforge::vault {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

std::string system_error(int error) { return std::strerror(error); }

struct FolderId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderId&) const = default;
};
struct FolderIdHash {
  std::size_t operator()(const FolderId& id) const {
    return std::hash<ino_t>{}(id.ino) ^ (std::hash<dev_t>{}(id.dev) << 1);
  }
};

// Walks the tree with a stack of its own, so the depth of a vault is bounded by the disk and
// not by the thread's stack. Only the deepest folders on the path keep their handle open;
// a shallower one is opened again, name by name from an open ancestor, when the walk comes
// back to it with sub-folders still to enter.
class Walker {
 public:
  Walker(std::string vault_path, std::string base, VaultListing& out)
      : vault_path_(std::move(vault_path)), base_(std::move(base)), out_(out) {}

  // `fd` is the vault folder, open; taken over.
  Result<void> run(int fd) {
    if (auto entered = enter(fd, std::string(), kRoot); !entered) return entered;
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.next == top.subfolders.size()) {
        leave();
        continue;
      }
      std::string name = std::move(top.subfolders[top.next++]);
      auto parent = handle_of(stack_.size() - 1);
      if (!parent) return std::move(parent).take_error();
      int child = openat(*parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (child < 0) return fail("读取目录失败", system_error(errno));
      struct stat st {};
      if (fstat(child, &st) == 0 && on_path_.contains(FolderId{st.st_dev, st.st_ino})) {
        close(child);  // a link back to a folder the walk is inside of
        continue;
      }
      std::string_view prefix = relative_of(stack_.size() - 1);
      std::string rel(prefix);
      if (!rel.empty()) rel += '/';
      rel += name;
      out_.folders.push_back(is_valid_utf8(rel) ? std::move(rel) : replace_invalid_utf8(rel));
      if (auto entered = enter(child, std::move(name), out_.folders.size() - 1); !entered) {
        return entered;
      }
    }
    return {};
  }

 private:
  static constexpr std::size_t kRoot = static_cast<std::size_t>(-1);
  // Open folder handles the walk keeps at most (plus one while it reopens a folder).
  static constexpr std::size_t kOpenFolders = 64;

  struct Frame {
    std::string name;    // as on disk; empty for the vault
    std::size_t folder;  // index into the folder list, kRoot for the vault
    FolderId id;
    DirHandle dir;  // null once closed to stay within kOpenFolders
    std::vector<std::string> subfolders;
    std::size_t next = 0;
  };

  std::string_view relative_of(std::size_t depth) const {
    std::size_t folder = stack_[depth].folder;
    return folder == kRoot ? std::string_view() : std::string_view(out_.folders[folder]);
  }

  // Reads the folder's entries and pushes it onto the walk.
  Result<void> enter(int fd, std::string name, std::size_t folder) {
    struct stat self {};
    if (fstat(fd, &self) != 0) {
      int error = errno;
      close(fd);
      return fail("读取目录失败", system_error(error));
    }
    DirHandle dir(fdopendir(fd));
    if (!dir) {
      int error = errno;
      close(fd);
      return fail("读取目录失败", system_error(error));
    }
    Frame frame{std::move(name), folder, FolderId{self.st_dev, self.st_ino}, nullptr, {}, 0};
    std::string prefix(folder == kRoot ? std::string_view()
                                       : std::string_view(out_.folders[folder]));
    if (!prefix.empty()) prefix += '/';
    for (;;) {
      errno = 0;
      dirent* entry = readdir(dir.get());
      if (entry == nullptr) {
        if (errno != 0) return fail("读取目录项失败", system_error(errno));
        break;
      }
      const char* raw = entry->d_name;
      if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) continue;
      std::string_view entry_name(raw);

      bool is_folder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        struct stat target {};
        is_folder = fstatat(dirfd(dir.get()), raw, &target, 0) == 0 && S_ISDIR(target.st_mode);
      }
      if (is_folder) {
        if (!is_skipped_folder_name(entry_name)) frame.subfolders.emplace_back(entry_name);
      } else if (has_note_extension(entry_name)) {
        std::string rel = prefix;
        rel += entry_name;
        if (!is_valid_utf8(rel)) rel = replace_invalid_utf8(rel);
        out_.files.push_back(VaultFileEntry{base_ + rel, std::move(rel)});
      }
    }
    if (frame.subfolders.empty()) return {};  // a leaf is never on the path for long
    frame.dir = std::move(dir);
    on_path_.insert(frame.id);
    stack_.push_back(std::move(frame));
    ++open_;
    trim();
    return {};
  }

  void leave() {
    Frame& top = stack_.back();
    on_path_.erase(top.id);
    // The parent is usually reached again through "..", which is cheaper than a path; the
    // identity check catches a folder that was entered through a link.
    if (top.dir && stack_.size() >= 2 && !stack_[stack_.size() - 2].dir &&
        stack_[stack_.size() - 2].next < stack_[stack_.size() - 2].subfolders.size()) {
      int up = openat(dirfd(top.dir.get()), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (up >= 0) adopt(stack_.size() - 2, up);
    }
    close_frame(stack_.size() - 1);
    stack_.pop_back();
    lowest_open_ = std::min(lowest_open_, stack_.size());
  }

  // Closes the shallowest handles until the walk is within its budget again.
  void trim() {
    while (open_ > kOpenFolders) {
      while (!stack_[lowest_open_].dir) ++lowest_open_;
      close_frame(lowest_open_);
    }
  }

  void close_frame(std::size_t depth) {
    if (stack_[depth].dir) {
      stack_[depth].dir.reset();
      --open_;
    }
  }

  // Takes `fd` as the handle of the folder at `depth` when it is that folder.
  bool adopt(std::size_t depth, int fd) {
    struct stat st {};
    DirHandle dir;
    if (fstat(fd, &st) == 0 && FolderId{st.st_dev, st.st_ino} == stack_[depth].id) {
      dir.reset(fdopendir(fd));
    }
    if (!dir) {
      close(fd);
      return false;
    }
    stack_[depth].dir = std::move(dir);
    ++open_;
    lowest_open_ = std::min(lowest_open_, depth);
    return true;
  }

  // An open handle of the folder at `depth`.
  Result<int> handle_of(std::size_t depth) {
    if (stack_[depth].dir) return dirfd(stack_[depth].dir.get());
    std::size_t from = depth;
    while (from > 0 && !stack_[from].dir) --from;
    if (!stack_[from].dir) {
      int fd = open(vault_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return fail("读取目录失败", system_error(errno));
      if (!adopt(0, fd)) return fail("读取目录失败", system_error(ESTALE));
    }
    for (std::size_t at = from; at < depth; ++at) {
      int fd = openat(dirfd(stack_[at].dir.get()), stack_[at + 1].name.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return fail("读取目录失败", system_error(errno));
      // Changed under the walk: better an error than a listing of some other folder.
      if (!adopt(at + 1, fd)) return fail("读取目录失败", system_error(ESTALE));
      trim();
    }
    return dirfd(stack_[depth].dir.get());
  }

  std::string vault_path_;
  std::string base_;
  VaultListing& out_;
  std::vector<Frame> stack_;
  std::unordered_set<FolderId, FolderIdHash> on_path_;
  std::size_t open_ = 0;
  std::size_t lowest_open_ = 0;  // every frame below it is closed
};

}  // namespace

bool has_note_extension(std::string_view file_name) {
  size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return file_name.substr(dot + 1) == "md";
}

Result<VaultListing> collect_vault_listing(const std::string& vault_path) {
  const auto missing = [&] { return fail("笔记目录不存在", vault_path); };
  if (!is_usable_path(vault_path)) return missing();
  struct stat st {};
  if (stat(vault_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return missing();
  int fd = open(vault_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail("读取目录失败", system_error(errno));

  VaultListing listing;
  std::string base = replace_invalid_utf8(vault_path);
  if (base.empty() || base.back() != '/') base += '/';
  Walker walker(vault_path, std::move(base), listing);
  IKF_RETURN_IF_ERROR(walker.run(fd));

  std::stable_sort(
      listing.files.begin(), listing.files.end(),
      [](const VaultFileEntry& a, const VaultFileEntry& b) { return a.relative < b.relative; });
  std::stable_sort(listing.folders.begin(), listing.folders.end());
  return listing;
}

Json to_json(VaultListing listing) {
  // Built in place from the listing's own strings: a vault of many notes is mostly
  // allocations here, so none is made twice.
  Json files = Json::array();
  auto& file_items = files.get_ref<Json::array_t&>();
  file_items.reserve(listing.files.size());
  for (VaultFileEntry& entry : listing.files) {
    Json::object_t item;
    item.reserve(2);
    item.emplace_back("path", std::move(entry.path));
    item.emplace_back("relative", std::move(entry.relative));
    file_items.emplace_back(std::move(item));
  }
  Json folders = Json::array();
  auto& folder_items = folders.get_ref<Json::array_t&>();
  folder_items.reserve(listing.folders.size());
  for (std::string& folder : listing.folders) folder_items.emplace_back(std::move(folder));
  Json::object_t reply;
  reply.reserve(2);
  reply.emplace_back("files", std::move(files));
  reply.emplace_back("folders", std::move(folders));
  return Json(std::move(reply));
}

CommandResult list_vault_files(const std::string& vault_path) {
  IKF_ASSIGN_OR_RETURN(VaultListing listing, collect_vault_listing(vault_path));
  return to_json(std::move(listing));
}

}  // namespace inkforge::vault
