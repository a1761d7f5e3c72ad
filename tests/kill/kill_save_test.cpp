// Forks a child that saves one note in an endless loop through write_file, alternating two
// texts, kills it with SIGKILL at a random moment, and checks that the note (and, for an
// imported note, its outside source) holds one of the two texts in full. Repeated for the
// given number of rounds.
// Usage: kill_save_test <rounds> [--plain | --hard-link | --copied]
//   (none)       a note with a single link, saved without a vault
//   --hard-link  a note imported as a second name of its outside source
//   --copied     a note imported as a copy from another file system (skipped, exit 77,
//                when there is none)
//   --plain      a bare truncate-and-write, to see the check catch a torn save
// After the last round one more save runs to its end; a hard-linked note and its source
// must then be one file again.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "commands/documents/document_commands.hpp"
#include "commands/vault/vault_commands.hpp"
#include "lib/known_folders.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kSkipped = 77;

// Different lengths and bytes, so any truncated or mixed state differs from both.
const std::string kOldText = "# old\n\n" + std::string(96 * 1024, 'o') + "\nend old\n";
const std::string kNewText = "# 新\n\n" + std::string(160 * 1024, 'n') + "\nend new\n";

enum class Mode { Single, Plain, HardLink, Copied };

struct Setup {
  std::string note;
  std::optional<std::string> source;  // the outside file of an imported note
  std::optional<std::string> vault;
};

bool plain_write(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

bool save(const inkforge::KnownFolders& folders, const Setup& setup, Mode mode,
          const std::string& text) {
  if (mode == Mode::Plain) return plain_write(setup.note, text);
  auto saved = inkforge::documents::write_file(folders, setup.note, text, setup.vault);
  if (!saved) std::fprintf(stderr, "save failed: %s\n", saved.error().c_str());
  return saved.ok();
}

[[noreturn]] void save_forever(const inkforge::KnownFolders& folders, const Setup& setup, Mode mode,
                               int ready_fd) {
  if (::write(ready_fd, "!", 1) != 1) _exit(1);
  for (unsigned long round = 0;; ++round) {
    if (!save(folders, setup, mode, round % 2 == 0 ? kNewText : kOldText)) _exit(1);
  }
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool one_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A folder on another file system than `near`, for a copied import.
std::optional<fs::path> other_volume(const fs::path& near) {
  struct stat here {};
  if (::stat(near.c_str(), &here) != 0) return std::nullopt;
  for (const char* candidate : {"/dev/shm", "/run/shm"}) {
    struct stat there {};
    if (::stat(candidate, &there) != 0 || there.st_dev == here.st_dev) continue;
    std::string pattern = std::string(candidate) + "/kill-save-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) return fs::path(pattern);
  }
  return std::nullopt;
}

// Counts one path's text; false when it is neither of the two.
bool tally(const std::string& label, const std::string& path, int round, int& olds, int& news) {
  const std::string now = read_all(path);
  if (now == kOldText) {
    ++olds;
  } else if (now == kNewText) {
    ++news;
  } else {
    std::fprintf(stderr, "round %d: the %s holds %zu bytes, neither text\n", round, label.c_str(),
                 now.size());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <rounds> [--plain | --hard-link | --copied]\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  Mode mode = Mode::Single;
  if (argc > 2 && std::strcmp(argv[2], "--plain") == 0) mode = Mode::Plain;
  if (argc > 2 && std::strcmp(argv[2], "--hard-link") == 0) mode = Mode::HardLink;
  if (argc > 2 && std::strcmp(argv[2], "--copied") == 0) mode = Mode::Copied;

  char pattern[] = "kill-save-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 2;
  const fs::path folder = fs::canonical(pattern);
  const inkforge::FixedKnownFolders folders(folder / "config", folder / "documents");
  std::optional<fs::path> far;

  Setup setup;
  if (mode == Mode::Single || mode == Mode::Plain) {
    setup.note = (folder / "note.md").string();
    std::ofstream(setup.note, std::ios::binary) << kOldText;
  } else {
    fs::path outside = folder / "out";
    if (mode == Mode::Copied) {
      far = other_volume(folder);
      if (!far) {
        std::printf("no second file system for a copied import\n");
        fs::remove_all(folder);
        return kSkipped;
      }
      outside = *far;
    }
    fs::create_directories(folder / "vault");
    fs::create_directories(outside);
    setup.vault = (folder / "vault").string();
    setup.source = (outside / "source.md").string();
    std::ofstream(*setup.source, std::ios::binary) << kOldText;
    auto imported = inkforge::vault::import_external_markdown(folders, *setup.vault, *setup.source);
    if (!imported) {
      std::fprintf(stderr, "import failed: %s\n", imported.error().c_str());
      return 2;
    }
    setup.note = imported->get<std::string>();
    if ((mode == Mode::HardLink) != one_file(setup.note, *setup.source)) {
      std::fprintf(stderr, "the import did not make the kind of note this run needs\n");
      return 2;
    }
  }

  std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<int> delay_us(0, 8000);
  int olds = 0, news = 0, torn = 0;
  for (int round = 0; round < rounds; ++round) {
    int ready[2];
    if (pipe(ready) != 0) return 2;
    pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
      close(ready[0]);
      save_forever(folders, setup, mode, ready[1]);
    }
    close(ready[1]);
    char byte;
    ssize_t got = read(ready[0], &byte, 1);  // the save loop is starting
    close(ready[0]);
    if (got == 1) usleep(static_cast<useconds_t>(delay_us(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != 1) {
      std::fprintf(stderr, "round %d: the saver did not start\n", round);
      return 1;
    }
    if (!WIFSIGNALED(status)) {
      std::fprintf(stderr, "round %d: the saver stopped on its own (a save failed)\n", round);
      return 1;
    }
    if (!tally("note", setup.note, round, olds, news)) ++torn;
    if (setup.source && !tally("source", *setup.source, round, olds, news)) ++torn;
  }

  int failed = torn;
  if (mode != Mode::Plain) {
    if (!save(folders, setup, mode, kNewText)) ++failed;
    if (read_all(setup.note) != kNewText) ++failed;
    if (setup.source && read_all(*setup.source) != kNewText) ++failed;
    if (mode == Mode::HardLink && !one_file(setup.note, *setup.source)) {
      std::fprintf(stderr, "after the last save the note and its source are two files\n");
      ++failed;
    }
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  if (far) fs::remove_all(*far, ignored);
  std::printf("%d kills: %d old, %d new, %d torn\n", rounds, olds, news, torn);
  return failed == 0 ? 0 : 1;
}
