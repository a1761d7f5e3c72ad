#pragma once

// The save of a note given with its vault: the note is written and, when it is an import
// this user made on this machine, its outside source receives the same text.

#include <string>
#include <string_view>

#include "lib/platform.hpp"
#include "lib/result.hpp"

namespace inkforge::vault {

// The failure of a save whose source was refused; the source path follows.
inline constexpr std::string_view kRefusedSourceMessage =
    "笔记本身已保存；源文件不是本机导入的原文件，未写回并已解除同步";

// Neither file is ever truncated in place. A copied import gets each file replaced on its
// own; a hard-linked import gets both names moved to one new file (each path holds the
// whole old or the whole new text at every instant). The source is written only when the
// vault's record and the per-user record agree on it, and it is a regular file outside the
// vault (a link at its last component is never followed), and, for a hard-linked import,
// the note's own file; otherwise the note is saved, the link dropped, and the save fails
// with the refusal naming the source.
// Errors: "写入失败: {}", those of `note_relative_path` (the note is written),
// "同步源文件失败: {}", the refusal.
Result<void> save_note_in_vault(const KnownFolders& folders, const std::string& vault_path,
                                const std::string& note_path, std::string_view text);

}  // namespace inkforge::vault
