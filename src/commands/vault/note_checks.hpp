#pragma once

// Checks the file commands run before they create or write anything: where a note may be
// written for a vault, the label of a note's copy, and the size of a file read for the page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace inkforge::vault {

// "笔记不在当前笔记库内" unless `path` lies in the vault: below the vault path as given with
// no ".." on the way (as the listing shows notes, linked folders included), or, resolved by
// the system as far as it exists, inside the canonical vault with no ".." after that. A vault
// folder that is gone is left to the save, which reports it.
Result<void> check_note_in_vault(const std::string& vault_path, const std::string& path);

// The label of a note's copy becomes part of its file name: one name, checked as a note's.
// Errors: "副本名称不能包含 / 或 \", "文件名不能包含控制字符或文字方向控制符".
Result<void> check_copy_label(std::string_view label);

// "文件过大：超过 {n} MB，无法整理。" when `size` is over `max_bytes`.
Result<void> check_read_size(std::uint64_t size, std::optional<std::uint64_t> max_bytes);

}  // namespace inkforge::vault
