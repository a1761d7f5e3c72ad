// Forks a child that saves one note in an endless loop through write_file, alternating two
// texts, kills it with SIGKILL at a random moment, and checks that the note holds one of the
// two texts in full. Repeated for the given number of rounds.
// Usage: kill_save_test <rounds> [--plain]
// "--plain" saves with a bare truncate-and-write instead, to see the check catch a torn save.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "commands/documents/document_commands.hpp"

namespace fs = std::filesystem;

namespace {

// Different lengths and bytes, so any truncated or mixed state differs from both.
const std::string kOldText = "# old\n\n" + std::string(96 * 1024, 'o') + "\nend old\n";
const std::string kNewText = "# 新\n\n" + std::string(160 * 1024, 'n') + "\nend new\n";

bool plain_write(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

[[noreturn]] void save_forever(const std::string& note, bool plain, int ready_fd) {
  if (::write(ready_fd, "!", 1) != 1) _exit(1);
  for (unsigned long round = 0;; ++round) {
    const std::string& text = round % 2 == 0 ? kNewText : kOldText;
    bool ok = plain ? plain_write(note, text)
                    : inkforge::documents::write_file(note, text, std::nullopt).ok();
    if (!ok) _exit(1);
  }
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <rounds> [--plain]\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const bool plain = argc > 2 && std::strcmp(argv[2], "--plain") == 0;

  char pattern[] = "kill-save-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 2;
  const fs::path folder = fs::absolute(pattern);
  const std::string note = (folder / "note.md").string();
  std::ofstream(note, std::ios::binary) << kOldText;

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
      save_forever(note, plain, ready[1]);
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
    const std::string now = read_all(note);
    if (now == kOldText) {
      ++olds;
    } else if (now == kNewText) {
      ++news;
    } else {
      ++torn;
      std::fprintf(stderr, "round %d: the note holds %zu bytes, neither text\n", round, now.size());
    }
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  std::printf("%d kills: %d old, %d new, %d torn\n", rounds, olds, news, torn);
  return torn == 0 ? 0 : 1;
}
