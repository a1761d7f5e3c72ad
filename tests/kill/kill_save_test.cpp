// Starts the saver again and again, kills it with SIGKILL at a random moment of its save loop,
// and checks that the note holds one of the two texts in full every time.
// Usage: kill_save_test <saver> <rounds> [--plain]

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

#include "kill_test_texts.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <saver> <rounds> [--plain]\n", argv[0]);
    return 2;
  }
  const char* saver = argv[1];
  const int rounds = std::atoi(argv[2]);
  const bool plain = argc > 3 && std::strcmp(argv[3], "--plain") == 0;

  char pattern[] = "kill-save-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 2;
  const fs::path folder = fs::absolute(pattern);
  const std::string note = (folder / "note.md").string();
  const std::string old_text = old_note_text();
  const std::string new_text = new_note_text();
  std::ofstream(note, std::ios::binary) << old_text;

  std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<int> delay_us(0, 15000);
  int olds = 0, news = 0, torn = 0;
  for (int round = 0; round < rounds; ++round) {
    int ready[2];
    if (pipe(ready) != 0) return 2;
    pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
      dup2(ready[1], STDOUT_FILENO);
      close(ready[0]);
      close(ready[1]);
      if (plain) {
        execl(saver, saver, note.c_str(), "--plain", static_cast<char*>(nullptr));
      } else {
        execl(saver, saver, note.c_str(), static_cast<char*>(nullptr));
      }
      _exit(127);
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
    if (now == old_text) {
      ++olds;
    } else if (now == new_text) {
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
