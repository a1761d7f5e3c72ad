// Shared main of the assistant's test programs: the HTTP client is set up before any thread,
// as the real programs do, and proxies from the environment never see loopback traffic.

#include <gtest/gtest.h>

#include <cstdlib>

#include "ai_commands.hpp"

int main(int argc, char** argv) {
  for (const char* name :
       {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::unsetenv(name);
  }
  if (!inkforge::ai::init_http_client()) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  // Death tests re-run the program instead of forking a process that may hold threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
