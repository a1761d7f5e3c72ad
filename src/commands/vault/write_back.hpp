#pragma once

// The save of a note given with its vault: the note is written and, when it is an import
// this user made on this machine, its outside source receives the same text.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "external_sync.hpp"
#include "fs/fs_util.hpp"
#include "imported_sources.hpp"
#include "lib/platform.hpp"
#include "lib/result.hpp"

namespace inkforge::vault {

// The failure of a save whose source was refused; the source path follows.
inline constexpr std::string_view kRefusedSourceMessage =
    "笔记本身已保存；源文件不是本机导入的原文件，未写回并已解除同步";
// The failure of a save whose hard-linked source another program replaced with a new file
// (most editors save that way): the note is saved, the source keeps the other program's
// text and the link stays; the source path follows.
inline constexpr std::string_view kReplacedSourceMessage =
    "笔记本身已保存；源文件已被其他程序替换，未写回";

// The failure of a save of a copied import whose source another program changed since the
// two last held the same text, when that text could not be kept as a copy beside the note:
// the note is saved, the source keeps the other program's text and the link stays; the
// source path follows.
inline constexpr std::string_view kChangedSourceMessage =
    "笔记本身已保存；源文件已被其他程序修改，未写回";

// Whether another program changed an imported note's source since the two last held the
// same text (while the program was closed, or another note was open): the source is a
// regular file that differs from the note and was modified after it. Reads both files.
bool source_ahead_of_note(const std::string& note_path, const std::string& source_path);

// The two records a command about one note consults, each read from disk at most once per
// command: the vault's record of links, and this user's record of imports (read only once a
// link of the vault's asks for it). Changes the command makes go to these copies as they
// go to disk. Without a vault both are empty.
class ImportRecords {
 public:
  ImportRecords(const KnownFolders& folders, std::optional<std::string> vault_path);
  const KnownFolders& folders() const { return folders_; }
  const std::optional<std::string>& vault_path() const { return vault_path_; }
  ExternalSyncFile& links();
  ImportedSources& imports();

 private:
  const KnownFolders& folders_;
  std::optional<std::string> vault_path_;
  std::optional<ExternalSyncFile> links_;
  std::optional<ImportedSources> imports_;
};

// An imported note's outside source, when the vault's record and the per-user record agree
// on it; nothing for any other note.
struct TrustedSource {
  std::string path;
  bool hard_link = false;
  std::string vault;     // canonical
  std::string note_key;  // the note's key in both records
};

// The label of the copy that keeps another program's text beside a note.
inline constexpr std::string_view kOtherVersionLabel = "其他程序的版本";

// The name of the `n`th copy of a note beside it: "计划（label）.md", "计划（label 2）.md", ...
std::string copy_name(const std::string& note_path, std::string_view label, int n);

// Whether the file at a path is the note as the page knew it.
using KnownVersion = std::function<bool(const std::string& path)>;

// One save of a note, in its steps: `write_beside` writes the new file beside the note,
// `put_in_place` puts it in place, `write_back` gives an imported note's source the same
// text. What the records say of the note is settled by the first step (a new note is put in
// place by it at once: its place in the vault is known once it exists). The rules are those
// of `save_note_in_vault` below.
//
// With `known`, nothing another program wrote meanwhile is replaced unseen: the new file is
// put in place by exchanging names, and the file it displaced is removed only when it is the
// note as the page knew it; otherwise it is kept as a copy beside the note
// (`kOtherVersionLabel`). Where the file system cannot exchange, the note is looked at once
// more just before the rename and, changed, left alone (`found_changed`). So is the text of a
// copied import's source that another program changed since the two last agreed.
class NoteWrite {
 public:
  NoteWrite(ImportRecords& records, std::string note_path, KnownVersion known = {});
  // Errors: "写入失败: {}", "同步源文件失败: {}" (a hard-linked pair), those of the vault
  // folder. Nothing is in place on a failure, but a new note.
  Result<void> write_beside(std::string_view text);
  // Errors: "写入失败: {}", "同步源文件失败: {}" (a hard-linked pair's first rename).
  Result<void> put_in_place();
  // The note is written; the write-back's failure, or the refusal, or why there was none.
  Result<void> write_back();

  bool note_written() const { return written_; }
  // Nothing was written: the note changed just before a rename that could not exchange.
  bool found_changed() const { return found_changed_; }
  // The new file as written, before it was put in place.
  const struct stat& written_status() const;
  // Copies of text other programs wrote, kept beside the note (full paths).
  const std::vector<std::string>& kept_copies() const { return kept_; }
  // The write-back failed in a way the next save may mend (not a refusal).
  bool write_back_retry() const { return retry_; }

 private:
  enum class Kind { Note, HardLinked, Copied };
  Result<void> settle();
  void keep_or_remove(const std::string& displaced, bool unknown = false);
  void keep_displaced_source(const std::string& displaced);

  ImportRecords& records_;
  std::string note_path_;
  KnownVersion known_;
  std::string_view text_;
  Kind kind_ = Kind::Note;
  bool settled_ = false;
  bool written_ = false;
  bool found_changed_ = false;
  bool retry_ = false;
  std::optional<Error> pending_;  // reported by `write_back`
  bool drop_link_ = false;
  bool source_ahead_ = false;
  std::string seen_source_;  // the hash of the source's text as the save saw it; empty: unknown
  std::string relative_;
  std::string vault_;
  std::string source_;
  std::optional<fsu::NameStatus> source_old_;
  fsu::StagedFile staged_;
  fsu::StagedPair pair_;
  std::vector<std::string> kept_;
};

// Neither file is ever truncated in place. A copied import gets each file replaced on its
// own; a hard-linked import gets both names moved to one new file (each path holds the
// whole old or the whole new text at every instant). The source is written only when the
// vault's record and the per-user record agree on it, and it is a regular file outside the
// vault (a link at its last component is never followed), and, for a hard-linked import,
// the note's own file; otherwise the note is saved, the link dropped, and the save fails
// with the refusal naming the source. A hard-linked source the per-user record agrees on
// but that is another file now (replaced at its path by another program) is left alone and
// keeps its link: the note is saved and the save fails with `kReplacedSourceMessage`.
// `note_written` tells whether the note itself was written, whatever the result.
// Errors: "写入失败: {}", those of `note_relative_path` (the note is written),
// "同步源文件失败: {}", the refusal, the replaced source.
Result<void> save_note_in_vault(const KnownFolders& folders, const std::string& vault_path,
                                const std::string& note_path, std::string_view text,
                                bool* note_written = nullptr);

std::optional<TrustedSource> trusted_source_of(const KnownFolders& folders,
                                               const std::string& vault_path,
                                               const std::string& note_path);
std::optional<TrustedSource> trusted_source_of(ImportRecords& records,
                                               const std::string& note_path);

// The label of the copy that keeps a note's own text when its source changed too.
inline constexpr std::string_view kVaultVersionLabel = "笔记库中的版本";

// Whether another program changed an imported note's source since the two last held the same
// text (the record's hash of it; for a record from before, `source_ahead_of_note`), and the
// two differ now.
bool source_changed_since_agreed(ImportRecords& records, const std::string& vault,
                                 const std::string& note_key, const std::string& note_path,
                                 const std::string& source_path);

// The source of an imported note was changed by another program while the note was not:
// the note takes the source's text (a hard-linked note becomes a second name of the
// source's new file again), so that a later save writes back over what the user has seen.
// When the note changed too since the two last agreed (a sync tool wrote it), its text is
// first kept as a copy beside it (`kVaultVersionLabel`), whose path is replied; without that
// copy the note is left as it is. Errors: "读取失败: {}", "写入失败: {}".
Result<std::string> adopt_changed_source(ImportRecords& records, const TrustedSource& source,
                                         const std::string& note_path);

}  // namespace inkforge::vault
