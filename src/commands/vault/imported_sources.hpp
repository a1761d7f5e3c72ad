#pragma once

// The imports this user made on this machine, kept in the configuration folder and never in
// a vault: a vault's own external-sync record comes with any vault a user receives, so a
// save writes back only to a source this record agrees on.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/fs_util.hpp"
#include "lib/platform.hpp"
#include "lib/result.hpp"

namespace inkforge::vault {

inline constexpr std::string_view kImportedSourcesFileName = "imported-sources.json";

struct ImportedSource {
  std::string vault;   // canonical vault folder
  std::string note;    // the note's key in the vault's record
  std::string source;  // the source path exactly as the vault's record holds it
  // The source file: at import, then after every save of a hard-linked note (the save
  // gives note and source a new file). `previous` is the file the source was when that
  // save began: a save stopped before its rename leaves the source there.
  fsu::FileId id;
  fsu::FileId previous;
  bool hard_link = false;  // the note was made as a second name of the source
  // The hash (content_hash_text) of the text note and source last both held: at import, at
  // each write-back, when the note took the source's text. Empty in a record from before.
  std::string agreed;
};

struct ImportedSources {
  std::vector<ImportedSource> entries;  // one per (vault, note)

  const ImportedSource* find(std::string_view vault, std::string_view note) const;
  void set(ImportedSource entry);
  bool erase(std::string_view vault, std::string_view note);
};

// Never fails: a missing or malformed file is an empty record, malformed entries are left
// out.
ImportedSources load_imported_sources(const KnownFolders& folders);
// Errors: those of the configuration folder, "保存导入记录失败: {}".
Result<void> save_imported_sources(const KnownFolders& folders, const ImportedSources& record);

// Records (or replaces) the import of one note.
Result<void> remember_import(const KnownFolders& folders, ImportedSource entry);
// The record follows the vault's own: a note renamed or moved, a category moved, a link
// dropped. Failures are ignored, as for the vault's record.
void rekey_import(const KnownFolders& folders, const std::string& vault,
                  const std::string& old_note, const std::string& new_note);
void rekey_import_folder(const KnownFolders& folders, const std::string& vault,
                         const std::string& old_folder, const std::string& new_folder);
void forget_import(const KnownFolders& folders, const std::string& vault, const std::string& note);
// Before a save of a hard-linked note moves the source from `previous` to the new file `id`.
// A failure is ignored.
// `record` is the command's copy, changed with the file.
void update_import_id(const KnownFolders& folders, ImportedSources& record,
                      const std::string& vault, const std::string& note,
                      const fsu::FileId& previous, const fsu::FileId& id);

}  // namespace inkforge::vault
