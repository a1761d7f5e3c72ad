// exit_app ends the real test host at once even while an assistant request hangs on the
// network: nothing waits for the detached task.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "testing/ai_test_support.hpp"
#include "testing/fake_service.hpp"

extern char** environ;

namespace inkforge::ai {
namespace {

using namespace std::chrono_literals;

// Accepts every byte and keeps none; returning less than size * count would make libcurl abort the
// transfer.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// Posts one bridge call; the reply may never come when the host ends.
void invoke(const std::string& origin, const std::string& body) {
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  std::string url = origin + "/__bridge/invoke";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // This call also runs on a second thread, where libcurl must not use signals for its timeouts.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  // Bounds the assist thread's call if the connection stays open.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

// The host runs as a child process with its home and XDG folders inside a temporary directory. An
// assist call is held open by the fake service, and then exit_app must end the process with status
// 0 within 20 s.
TEST(AiExit, ExitAppDoesNotWaitForARequestInFlight) {
  const std::string host = INKFORGE_TESTHOST;
  if (host.empty()) GTEST_SKIP() << "scrivlet-testhost is not part of this build";
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    GTEST_SKIP() << "the host keeps the key in the secret service: run through scripts/session.sh";
  }

  testing::FakeService service([](const testing::ReceivedRequest&, testing::Connection& c) {
    c.stall();  // never answers while the host lives
  });
  testing::TempDir temp;
  std::filesystem::path config = temp.path() / "config";
  // The key as an older file held it, so the host needs nothing stored beforehand.
  AiConfig settings;
  settings.enabled = true;
  settings.base_url = service.url();
  // Ten minutes, so the assistant request would still be pending long after the 20 s window below.
  settings.timeout_ms = 600000;
  std::string file = serialize_ai_config(settings);
  // "apiKey": "" is 12 characters; if the serialized text differs, find returns npos and replace
  // throws std::out_of_range, failing the test.
  file.replace(file.find("\"apiKey\": \"\""), 12, "\"apiKey\": \"sk-exit-test-key\"");
  testing::write_text(config / "com.velmora.inkforge" / "ai-config.json", file);

  // The child's stdout goes into the pipe's write end and the child closes its copy of the read
  // end; the parent reads the host's first line from out[0].
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // The four overrides come first and their inherited copies are dropped, so every other variable,
  // including the D-Bus address checked above, reaches the host unchanged.
  std::vector<std::string> env_text = {"HOME=" + temp.path().string(),
                                       "XDG_CONFIG_HOME=" + config.string(),
                                       "XDG_DATA_HOME=" + (temp.path() / "data").string(),
                                       "XDG_CACHE_HOME=" + (temp.path() / "cache").string()};
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_CONFIG_HOME=") &&
        !entry.starts_with("XDG_DATA_HOME=") && !entry.starts_with("XDG_CACHE_HOME=")) {
      env_text.push_back(entry);
    }
  }
  std::vector<char*> env;
  // env points into env_text's strings, which must stay alive until posix_spawn returns.
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::string port_arg = "0";
  char* argv[] = {const_cast<char*>(host.c_str()), const_cast<char*>("--port"), port_arg.data(),
                  nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, host.c_str(), &actions, nullptr, argv, env.data()), 0);
  // The parent's write end is closed right after this, so fgets sees end of file if the host dies
  // before printing, instead of blocking.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // Ends the host if an assertion below fails before it exits on its own.
  struct Reaper {
    pid_t pid;
    bool reaped = false;
    ~Reaper() {
      if (!reaped) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaper{pid};

  FILE* lines = ::fdopen(out[0], "r");
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
  std::string first(line);
  const std::string prefix = "listening on ";
  ASSERT_TRUE(first.starts_with(prefix)) << first;
  // The origin is the rest of the first line, with its line ending stripped below.
  std::string origin = first.substr(prefix.size());
  while (!origin.empty() && (origin.back() == '\n' || origin.back() == '\r')) origin.pop_back();

  std::thread assist([&] {
    invoke(origin, R"({"cmd":"ai_assist","args":{"request":{"action":"polish","markdown":"x"}}})");
  });
  // Waiting until the service holds the request guarantees that exit_app arrives while the request
  // is still in flight.
  ASSERT_TRUE(service.wait_for_requests(1, 20s)) << "the assistant request never arrived";

  auto asked = std::chrono::steady_clock::now();
  invoke(origin, R"({"cmd":"exit_app","args":{}})");
  int status = 0;
  pid_t done = 0;
  // Generous on purpose: the request itself would hang for ten minutes.
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - asked < 20s) {
    std::this_thread::sleep_for(10ms);
  }
  // done is -1 if waitpid fails and 0 if the deadline passed; both fail here and leave the reaper
  // to kill the host.
  ASSERT_EQ(done, pid) << "the host was still running 20 s after exit_app";
  reaper.reaped = true;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // stop ends the stalled handler; the assist thread's call went to the host, which has exited, so
  // join does not wait out its 30 s timeout.
  service.stop();
  assist.join();
  std::fclose(lines);
}

}  // namespace
}  // namespace inkforge::ai
