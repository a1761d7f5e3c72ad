// Prints the client's round-trip time against a local fake service as a ratio to curl(1)
// sending the same request to the same service. curl's time is its own "time_total" (process
// start-up excluded), so the comparison is transfer against transfer.
//
//   ai_roundtrip_bench [ITERATIONS]

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "commands/ai/chat_client.hpp"
#include "commands/ai/testing/fake_service.hpp"

// Declared so that run_curl can hand curl this process's own environment through posix_spawnp. By
// then main has already removed the proxy variables from it.
extern char** environ;

namespace {

using inkforge::ai::ChatCompletionRequest;
using Clock = std::chrono::steady_clock;

// Takes its argument by value, so sorting leaves the caller's samples untouched. For an even count
// it picks the upper middle value: with 4 samples it returns index 2. The callers always have at
// least 5 samples, because main clamps the iteration count.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs curl once; its "time_total" in milliseconds, or a negative number on failure.
double run_curl(const std::vector<std::string>& args, double& wall_ms) {
  // The pipe brings back only curl's "-w" text on stdout, because "-o /dev/null" discards the
  // reply body.
  int out[2];
  if (::pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, stdout becomes the pipe's write end and the read end is closed, so the child
  // keeps no copy of the read end.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The clock starts before the spawn, so wall_ms includes process start-up, which curl's own
  // time_total leaves out.
  auto start = Clock::now();
  pid_t pid;
  // On a spawn failure, rc is nonzero and the pipe ends are closed below before returning -1.
  int rc = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return -1;
  }
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  ::close(out[0]);
  // waitpid runs only after the pipe is drained, so curl cannot stall on a full pipe while the
  // parent waits for it.
  int status = 0;
  ::waitpid(pid, &status, 0);
  wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  // time_total is printed in seconds, so "0.000812" becomes 0.812 ms.
  return std::strtod(text.c_str(), nullptr) * 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  // Removing the proxy variables lets the client reach the local fake service directly. curl is
  // also given "--noproxy *".
  for (const char* name :
       {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::unsetenv(name);
  }
  if (!inkforge::ai::init_http_client()) return 1;
  // atoi yields 0 for text that is not a number; the clamp below then raises the count to 5.
  int iterations = argc > 1 ? std::atoi(argv[1]) : 200;
  if (iterations < 5) iterations = 5;

  const std::string reply = inkforge::ai::testing::http_reply(
      200,
      R"({"model":"gpt-4o-mini","choices":[{"message":{"content":"好的"},"finish_reason":"stop"}],)"
      R"("usage":{"prompt_tokens":9,"completion_tokens":2,"total_tokens":11}})");
  inkforge::ai::testing::FakeService service(
      [&](const inkforge::ai::testing::ReceivedRequest&, inkforge::ai::testing::Connection& c) {
        c.send(reply);
      });

  inkforge::ai::AiConfig settings;
  settings.enabled = true;
  settings.api_key = "sk-bench-0123456789";
  settings.base_url = service.url();
  ChatCompletionRequest request;
  request.messages.push_back({"system", "你是写作助手。"});
  request.messages.push_back({"user", std::string(2000, 'x')});

  std::vector<double> client_ms;
  // Ten extra calls run first; only calls 10 onward are kept, so exactly `iterations` samples
  // remain.
  for (int i = 0; i < iterations + 10; ++i) {
    auto start = Clock::now();
    auto result = inkforge::ai::send_chat_completion(settings, request);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!result) {
      std::fprintf(stderr, "client failed: %s\n", result.error().c_str());
      return 1;
    }
    if (i >= 10) client_ms.push_back(ms);  // the first calls warm caches
  }

  // The same bytes, headers and URL for curl.
  std::string body = inkforge::ai::build_chat_request_body(request, settings.model, 0.7f, false);
  // mkstemp rewrites the XXXXXX in this array in place, so body_path then names the created file.
  char body_path[] = "/tmp/ikf-ai-bench-XXXXXX";
  int fd = ::mkstemp(body_path);
  if (fd < 0 || ::write(fd, body.data(), body.size()) != static_cast<ssize_t>(body.size())) {
    return 1;
  }
  ::close(fd);
  // "--data-binary @file" sends the body bytes unchanged. The empty "Expect:" header keeps curl
  // from sending its own Expect header, so both sides make a plain single POST.
  std::vector<std::string> curl_args = {"curl",
                                        "-s",
                                        "-o",
                                        "/dev/null",
                                        "-w",
                                        "%{time_total}",
                                        "--noproxy",
                                        "*",
                                        "-H",
                                        "Authorization: Bearer " + settings.api_key,
                                        "-H",
                                        "Content-Type: application/json",
                                        "-H",
                                        "Expect:",
                                        "--data-binary",
                                        std::string("@") + body_path,
                                        inkforge::ai::chat_completions_url(settings.base_url)};
  std::vector<double> curl_ms, curl_wall_ms;
  // Three warm-up runs are discarded, the same pattern as the client loop above.
  for (int i = 0; i < iterations + 3; ++i) {
    double wall = 0;
    double ms = run_curl(curl_args, wall);
    if (ms < 0) {
      std::fprintf(stderr, "curl failed (is the curl tool installed?)\n");
      ::unlink(body_path);
      return 1;
    }
    if (i >= 3) {
      curl_ms.push_back(ms);
      curl_wall_ms.push_back(wall);
    }
  }
  ::unlink(body_path);

  double ours = median(client_ms);
  double theirs = median(curl_ms);
  double ratio = ours / theirs;
  std::printf("iterations:                     %d\n", iterations);
  std::printf("client round trip (median):     %.3f ms\n", ours);
  std::printf("curl time_total (median):       %.3f ms\n", theirs);
  std::printf("curl process, wall (median):    %.3f ms\n", median(curl_wall_ms));
  std::printf("ratio client / curl:            %.3f\n", ratio);
  std::printf("difference:                     %+.3f ms\n", ours - theirs);
  // The goal passes on either test. For example, 3.0 ms against 2.0 ms gives a ratio of 1.5, but
  // the 1.0 ms difference is within 2 ms, so it is met. The exit code stays 0 either way.
  bool met = ratio <= 1.2 || ours - theirs <= 2.0;
  std::printf("goal (ratio <= 1.2 or within 2 ms): %s\n", met ? "met" : "NOT met");
  return 0;
}
