// Starts the test host, sends it one large call through its bridge and prints, in one line,
// how far the host's resident memory rose above where it stood before the call, as a
// multiple of the payload:
//   write: write_file of a 100 MiB note (goal: at most 3)
//   read:  read_binary_file of a 16 MiB file, the reply read whole (goal: at most 4)
// Usage: bridge_memory_bench read|write [test host]

#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

struct Host {
  pid_t pid = -1;
  int port = 0;
};

Host start_host(const std::string& program, const std::string& home) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    execl(program.c_str(), program.c_str(), "--port", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  auto colon = line.rfind(':');
  if (pid < 0 || colon == std::string::npos) return {};
  return Host{pid, std::atoi(line.c_str() + colon + 1)};
}

// A field of /proc/PID/status in bytes.
std::size_t status_bytes(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      std::istringstream value(line.substr(field.size() + 1));
      std::size_t kib = 0;
      value >> kib;
      return kib * 1024;
    }
  }
  return 0;
}

std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "read" && mode != "write") {
    std::fprintf(stderr, "usage: bridge_memory_bench read|write [test host]\n");
    return 2;
  }
  std::string program = argc > 2 ? argv[2] : INKFORGE_TESTHOST;
  std::string pattern = (fs::temp_directory_path() / "ikf-bridge-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = pattern;
  fs::create_directories(dir / "home");

  std::size_t payload = 0;
  std::string body;
  if (mode == "read") {
    payload = 16 * kMiB;
    std::string bytes(payload, '\0');
    std::mt19937_64 rng(7);
    for (char& b : bytes) b = static_cast<char>(rng());
    std::ofstream(dir / "data.bin", std::ios::binary) << bytes;
    body = R"({"cmd":"read_binary_file","args":{"path":)" + json_text((dir / "data.bin").string()) +
           "}}";
  } else {
    payload = 100 * kMiB;
    body = R"({"cmd":"write_file","args":{"path":)" + json_text((dir / "n.md").string()) +
           R"(,"vaultPath":null,"content":")" + std::string(payload, 'a') + "\"}}";
  }

  Host host = start_host(program, (dir / "home").string());
  if (host.pid <= 0 || host.port <= 0) {
    std::fprintf(stderr, "the test host %s did not start\n", program.c_str());
    return 1;
  }
  httplib::Client client("127.0.0.1", host.port);
  client.set_read_timeout(120, 0);
  client.set_write_timeout(120, 0);
  // A first small call brings the host's threads and buffers up before the baseline.
  client.Post("/__bridge/invoke", R"({"cmd":"take_opened_files","args":{}})", "application/json");

  std::size_t before = status_bytes(host.pid, "VmRSS");
  std::ofstream(std::string("/proc/") + std::to_string(host.pid) + "/clear_refs") << "5";
  auto res = client.Post("/__bridge/invoke", body, "application/json");
  std::size_t peak = status_bytes(host.pid, "VmHWM");
  bool ok = res && res->status == 200 && res->body.rfind("{\"ok\":", 0) == 0;

  kill(host.pid, SIGTERM);
  waitpid(host.pid, nullptr, 0);
  fs::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "the call failed: %s\n",
                 res ? res->body.substr(0, 200).c_str() : "no reply");
    return 1;
  }
  double ratio = static_cast<double>(peak > before ? peak - before : 0) / payload;
  if (mode == "read") {
    std::printf(
        "read_binary_file of 16 MiB through the bridge: host peak %.2fx the file (goal <= 4)\n",
        ratio);
  } else {
    std::printf(
        "write_file of a 100 MiB note through the bridge: host peak %.2fx the body (goal <= 3)\n",
        ratio);
  }
  return 0;
}
