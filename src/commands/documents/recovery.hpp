#pragma once

// Text that could not be written where it belongs (no copy beside the note, a vault that is
// gone, a quit that cannot wait) is kept in the program's own data folder, never in the
// vault: "$XDG_DATA_HOME/com.velmora.inkforge/recovery/", one file per rescue, named after
// the note and the time. Only the user can read them.

#include <string>
#include <string_view>

#include "lib/command.hpp"
#include "lib/platform.hpp"
#include "lib/result.hpp"

namespace inkforge::documents {

inline constexpr std::string_view kRecoveryFolderName = "recovery";

Result<std::string> recovery_folder(const KnownFolders& folders);

// Writes `content` to a new file named after `note_path` ("周记（2026-12-18 02.15.30）.md";
// "未命名" when no note is named) and the local time, made to fit the name limit; never
// replaces a file. Replies the file's full path. Errors: "创建目录失败: {}", "写入失败: {}".
CommandResult save_recovery_copy(const KnownFolders& folders, const std::string& note_path,
                                 std::string_view content);

// The recovery files still to be told of, oldest first: [{"path": text}]. One that was read
// since it was written (opened by the user in any program) or removed is not listed.
CommandResult list_recovery_files(const KnownFolders& folders);

}  // namespace inkforge::documents
