#include "listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "vault_commands.hpp"
#include "vault_paths.hpp"

namespace inkforge::vault {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool is_skipped_folder(std::string_view name) {
  if (name.empty() || !is_valid_utf8(name)) return false;
  return name.front() == '.' || name == "dist" || name == "node_modules" || name == "gtk_shell";
}

std::string system_error(int error) { return std::strerror(error); }

class Walker {
 public:
  Walker(std::string base, VaultListing& out) : base_(std::move(base)), out_(out) {}

  // `fd` is an open folder, taken over; `relative` is its vault-relative path ("" for the
  // root). Sub-folders are entered after the folder's own entries are read, through the
  // folder's handle, so no path is resolved twice.
  Result<void> walk(int fd, const std::string& relative) {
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
    ancestors_.emplace_back(self.st_dev, self.st_ino);

    std::vector<std::string> subfolders;
    const std::string prefix = relative.empty() ? std::string() : relative + "/";
    for (;;) {
      errno = 0;
      dirent* entry = readdir(dir.get());
      if (entry == nullptr) {
        if (errno != 0) return fail("读取目录项失败", system_error(errno));
        break;
      }
      const char* raw = entry->d_name;
      if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) continue;
      std::string_view name(raw);

      bool folder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        struct stat target {};
        folder = fstatat(dirfd(dir.get()), raw, &target, 0) == 0 && S_ISDIR(target.st_mode);
      }
      if (folder) {
        if (!is_skipped_folder(name)) subfolders.emplace_back(name);
      } else if (has_note_extension(name)) {
        std::string rel = prefix;
        rel += name;
        if (!is_valid_utf8(rel)) rel = replace_invalid_utf8(rel);
        out_.files.push_back(VaultFileEntry{base_ + rel, std::move(rel)});
      }
    }

    for (const std::string& name : subfolders) {
      int child = openat(dirfd(dir.get()), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (child < 0) return fail("读取目录失败", system_error(errno));
      struct stat st {};
      if (fstat(child, &st) == 0 && on_walk_path(st)) {
        close(child);
        continue;
      }
      std::string rel = prefix + name;
      out_.folders.push_back(is_valid_utf8(rel) ? rel : replace_invalid_utf8(rel));
      if (auto walked = walk(child, rel); !walked) return walked;
    }
    ancestors_.pop_back();
    return {};
  }

 private:
  bool on_walk_path(const struct stat& st) const {
    return std::any_of(ancestors_.begin(), ancestors_.end(), [&](const auto& id) {
      return id.first == st.st_dev && id.second == st.st_ino;
    });
  }

  std::string base_;
  VaultListing& out_;
  std::vector<std::pair<dev_t, ino_t>> ancestors_;
};

}  // namespace

bool has_note_extension(std::string_view file_name) {
  size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return file_name.substr(dot + 1) == "md";
}

Result<VaultListing> collect_vault_listing(const std::string& vault_path) {
  const auto missing = [&] { return fail("笔记目录不存在", vault_path); };
  if (vault_path.find('\0') != std::string::npos) return missing();
  struct stat st {};
  if (stat(vault_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return missing();
  int fd = open(vault_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail("读取目录失败", system_error(errno));

  VaultListing listing;
  std::string base = replace_invalid_utf8(vault_path);
  if (base.empty() || base.back() != '/') base += '/';
  Walker walker(std::move(base), listing);
  IKF_RETURN_IF_ERROR(walker.walk(fd, ""));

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
