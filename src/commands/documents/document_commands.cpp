#include "document_commands.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "commands/vault/vault_paths.hpp"
#include "commands/vault/write_back.hpp"
#include "lib/base64.hpp"
#include "fs/fs_util.hpp"

namespace inkforge::documents {
namespace fsu = inkforge::fsu;
namespace {

// The shared checks of both reads; the messages carry the path exactly as given.
Result<std::string> read_checked(const std::string& path) {
  struct stat st;
  if (!vault::is_usable_path(path) || ::stat(path.c_str(), &st) != 0) {
    return fail("文件不存在", path);
  }
  if (!S_ISREG(st.st_mode)) return fail("路径不是文件", path);
  std::string bytes;
  if (auto ec = fsu::read_whole_file(path, bytes)) return fail("读取失败", fsu::error_text(ec));
  return bytes;
}

}  // namespace

CommandResult read_file(const std::string& path) {
  IKF_ASSIGN_OR_RETURN(std::string bytes, read_checked(path));
  if (!vault::is_valid_utf8(bytes)) return fail("读取失败", vault::kInvalidUtf8Detail);
  return Json(std::move(bytes));
}

CommandResult read_binary_file(const std::string& path) {
  // Base64 text, which the page's wrapper turns back into bytes: a third over the file's
  // size, where an array of numbers cost dozens of times it. The bytes are let go before
  // the reply is written out.
  std::string text;
  {
    IKF_ASSIGN_OR_RETURN(std::string bytes, read_checked(path));
    text = base64_encode(bytes);
  }
  return Json(std::move(text));
}

CommandResult write_file(const KnownFolders& folders, const std::string& path,
                         std::string_view content, const std::optional<std::string>& vault_path) {
  if (fsu::has_nul(path)) return fail("写入失败", fsu::kNulPathDetail);
  // Refused before the folders are made: creating them one by one along a huge path costs
  // time in proportion to its square.
  if (!vault::is_usable_path(path)) return fail("写入失败", std::strerror(ENAMETOOLONG));
  std::string parent(vault::parent_text(path));
  if (!parent.empty()) {
    if (auto ec = fsu::create_directories(parent)) return fail("创建目录失败", fsu::error_text(ec));
  }
  if (vault_path) {
    IKF_RETURN_IF_ERROR(vault::save_note_in_vault(folders, *vault_path, path, content));
    return Json(nullptr);
  }
  // Replaced whole, so a crash never leaves the note empty or half-written.
  if (auto ec = fsu::replace_file(path, content)) return fail("写入失败", fsu::error_text(ec));
  return Json(nullptr);
}

}  // namespace inkforge::documents
