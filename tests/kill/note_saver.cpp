// Saves one note in an endless loop, alternating two texts, through the note write command.
// It writes one byte to standard output as the loop starts, so the test knows it is running.
// "--plain" uses a bare truncate-and-write instead, to see the test catch a torn save.

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "commands/documents/document_commands.hpp"
#include "kill_test_texts.hpp"

namespace {

bool plain_write(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string path = argv[1];
  const bool plain = argc > 2 && std::strcmp(argv[2], "--plain") == 0;
  const std::string texts[] = {new_note_text(), old_note_text()};
  if (::write(STDOUT_FILENO, "!", 1) != 1) return 1;
  for (unsigned long round = 0;; ++round) {
    const std::string& text = texts[round % 2];
    bool ok = plain ? plain_write(path, text)
                    : inkforge::documents::write_file(path, text, std::nullopt).ok();
    if (!ok) return 1;
  }
}
