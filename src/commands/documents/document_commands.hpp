#pragma once

// The note file commands. No GUI code in this folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/command.hpp"
#include "lib/platform.hpp"

namespace inkforge::documents {

CommandResult read_file(const std::string& path, std::optional<std::uint64_t> max_bytes = {});
// The bytes as base64 text.
CommandResult read_binary_file(const std::string& path,
                               std::optional<std::uint64_t> max_bytes = {});
// With a vault, an imported note's outside source receives the same text
// (`vault::save_note_in_vault`). `content` is written where it lies in the request: a large
// note is not copied on its way.
CommandResult write_file(const KnownFolders& folders, const std::string& path,
                         std::string_view content, const std::optional<std::string>& vault_path);

// The note commands of the open note. Each hands back the version of the file it read or
// wrote: a text naming the note's file (identity, size, times and a hash of its bytes,
// note_version.hpp) and, for an imported note, its outside source's status; the page only
// compares versions. A check costs one status query of each file, and a read of the note only
// where its status cannot tell (it changed within the timestamps' granularity of the version,
// or its status differs): the same bytes are the same note.

// {"content": text, "version": text}; the errors of `read_file`. When another program
// changed an imported note's source while the note was not open, the version ends in
// "|unsynced": the first check then takes the source's text in.
CommandResult read_note(const KnownFolders& folders, const std::string& path,
                        const std::optional<std::string>& vault_path);

// Compares the files with `expected`: {"state": "same" | "changed", "version": text},
// {"state": "missing"} (the note is gone or is no file) or {"state": "vaultMissing"} (the
// vault folder is gone). When only an imported note's source changed, the note takes the
// source's text first, so that it reads as changed; when the note changed too since the two
// last agreed, its own text is kept beside it, named in "otherCopies". Errors: those of the
// adoption.
CommandResult check_note(const KnownFolders& folders, const std::string& path,
                         const std::optional<std::string>& vault_path, const std::string& expected);

// Writes the note only when its files are still at `expected` (the check above; a state
// other than "same" is replied and nothing is written). Without `expected` the note is
// written wherever it is, its folders made, but a vault folder that is gone is never made
// again. Reply on success: {"state": "saved", "version": text, "writeBackError": text or
// null, "writeBackRetry": bool, "otherCopies": [path]}: the version is the file as this save
// wrote it; a failed write-back still leaves the note written, and "writeBackRetry" says the
// next save may mend it (a refused or replaced source never). Text another program wrote
// meanwhile is never replaced unseen: kept beside the note ("名（其他程序的版本）.md"), named in
// "otherCopies", or, where the file system cannot exchange names, the state "changed" with
// nothing written. Errors: those of `write_file` for the note itself.
CommandResult save_note(const KnownFolders& folders, const std::string& path,
                        std::string_view content, const std::optional<std::string>& vault_path,
                        const std::optional<std::string>& expected);

// Keeps `content` as a new note beside `path` named after it with `label` in brackets, the
// first free name ("计划（label）.md", "计划（label 2）.md", …); never replaces a file.
// Replies the new path. Errors: "创建目录失败: {}", "写入失败: {}".
CommandResult save_note_copy(const KnownFolders& folders, const std::string& path,
                             std::string_view content, const std::string& label,
                             const std::optional<std::string>& vault_path);

// What a monitor of the open note watches: the note, its folders up to the vault folder
// and an imported note's source.
std::vector<std::string> watched_paths(const KnownFolders& folders, const std::string& path,
                                       const std::optional<std::string>& vault_path);

}  // namespace inkforge::documents
