// Reads a vault order file of 100,000 keys with load_vault_order and the same bytes with the
// JSON library's plain parser (sorted objects, no checks), and prints the ratio of the medians
// in one line. Usage: order_read_bench [keys] [rounds]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/vault/order.hpp"
#include "commands/vault/vault_commands.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Times each call of run in milliseconds and returns the middle sorted sample; with the default 7
// rounds that is the fourth fastest, so one slow run does not move it.
template <class F>
double median_ms(int rounds, F&& run) {
  std::vector<double> samples;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    run();
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int keys = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  // mkdtemp rewrites the trailing XXXXXX of this buffer in place, so pattern names the created
  // folder afterwards.
  std::string pattern = (fs::temp_directory_path() / "ikf-order-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string vault = pattern;

  inkforge::vault::VaultOrderMap order;
  order.reserve(keys);
  for (int i = 0; i < keys; ++i) {
    // Each hundred keys share a parent folder, and the names carry multi-byte UTF-8 text.
    std::string folder = "分类" + std::to_string(i / 100) + "/子" + std::to_string(i);
    order.emplace_back(folder,
                       std::vector<std::string>{"b", "a.md", "笔记 " + std::to_string(i) + ".md"});
  }
  // The file is written once, before any timing, so both readers parse the same bytes.
  const std::string text = inkforge::vault::encode_vault_order_file(order);
  std::ofstream(fs::path(vault) / inkforge::vault::kOrderFileName, std::ios::binary) << text;

  std::size_t ours_keys = 0;
  std::size_t plain_keys = 0;
  // Each round overwrites the count, so the check below sees the last run of each reader.
  double ours = median_ms(rounds, [&] {
    auto reply = inkforge::vault::load_vault_order(vault);
    ours_keys = reply ? reply->size() : 0;
  });
  double plain = median_ms(rounds, [&] {
    std::ifstream in(fs::path(vault) / inkforge::vault::kOrderFileName, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plain_keys = nlohmann::json::parse(bytes)["order"].size();
  });
  // The folder is removed before the count check, so a failed run leaves no temporary files.
  fs::remove_all(vault);
  // The timings are only printed when both readers found every key written; otherwise the counts
  // go to stderr and the exit code is 1.
  if (ours_keys != static_cast<std::size_t>(keys) || plain_keys != ours_keys) {
    std::fprintf(stderr, "read %zu and %zu keys of %d\n", ours_keys, plain_keys, keys);
    return 1;
  }
  std::printf(
      "load_vault_order of %d keys: %.1f ms, plain parser %.1f ms, ratio %.2f (goal <= 2)\n", keys,
      ours, plain, ours / plain);
  return 0;
}
