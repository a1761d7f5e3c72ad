// Several assistant calls at once through the command table: each runs in its own task, and
// the replies come back in the order the service finishes them, not the order of the calls.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/dispatch.hpp"
#include "testing/ai_test_support.hpp"
#include "testing/fake_service.hpp"

namespace inkforge::ai {
namespace {

using namespace std::chrono_literals;
using testing::Connection;
using testing::FakeService;
using testing::http_reply;
using testing::ReceivedRequest;

// The fake service answers nobody until all three calls have arrived, then releases each reply by
// its id's place in finish_order. The test passes only if the calls run side by side and each
// reply is delivered as soon as its task ends.
TEST(AiConcurrency, AssistCallsRunAtOnceAndReplyInCompletionOrder) {
  const std::vector<std::string> calls = {"A", "B", "C"};
  const std::vector<std::string> finish_order = {"C", "A", "B"};

  std::mutex mutex;
  std::condition_variable changed;
  std::size_t finished = 0;  // replies that reached the page so far
  std::vector<std::string> reply_order;
  std::vector<std::string> reply_texts;

  // The handler must ask the service how many requests arrived, but the service does not exist yet
  // when the handler is built; the pointer is set just below, before any call is issued.
  FakeService* service_ptr = nullptr;
  FakeService service([&](const ReceivedRequest& request, Connection& c) {
    std::string id = Json::parse(request.body)["messages"][1]["content"];
    // Nobody is answered before every call is in flight at the same time.
    if (!service_ptr->wait_for_requests(calls.size(), 20s)) {
      c.send(http_reply(500, "the calls did not run at once", "text/plain"));
      return;
    }
    // turn is the id's index in finish_order: C gets 0 and answers at once, A waits for one
    // delivered reply, B for two.
    std::size_t turn =
        std::find(finish_order.begin(), finish_order.end(), id) - finish_order.begin();
    {
      std::unique_lock lock(mutex);
      // The timed wait's result is ignored: after 20 s the reply goes out anyway, and the order
      // check below fails instead of the test hanging.
      changed.wait_for(lock, 20s, [&] { return finished == turn; });
    }
    c.send(http_reply(200, R"({"choices":[{"message":{"content":"done )" + id + R"("}}]})"));
  });
  service_ptr = &service;

  testing::TempDir temp;
  testing::FakeApp app(temp.path());
  testing::configure(app, temp.path(), service.url());
  OpenedFilesState opened;
  CommandContext context{app, opened};

  for (const std::string& id : calls) {
    CommandRequest request;
    request.command_name = "ai_assist";
    request.arguments = {{"request", {{"action", "polish"}, {"markdown", id}}}};
    // notify_all wakes both the service threads waiting for their turn and the final wait below;
    // finished counts delivered replies, and that count is what releases the next turn.
    request.responder = [&, id](CommandResult result) {
      std::lock_guard lock(mutex);
      reply_order.push_back(id);
      reply_texts.push_back(result ? dump_compact(*result) : "err " + result.error());
      ++finished;
      changed.notify_all();
    };
    handle_invoke(std::move(request), context);  // returns at once: the work is in a task
  }

  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return finished == calls.size(); }));
  EXPECT_EQ(reply_order, finish_order);
  // usage is null and model is the configured one because the fake reply carries neither.
  EXPECT_EQ(reply_texts,
            (std::vector<std::string>{
                R"({"action":"polish","content":"done C","model":"gpt-4o-mini","usage":null})",
                R"({"action":"polish","content":"done A","model":"gpt-4o-mini","usage":null})",
                R"({"action":"polish","content":"done B","model":"gpt-4o-mini","usage":null})"}));
}

// The reply is awaited like the others, because even a decoding failure is delivered through the
// responder, possibly from another thread.
TEST(AiConcurrency, BadRequestIsRejectedFromItsTask) {
  testing::TempDir temp;
  testing::FakeApp app(temp.path());
  OpenedFilesState opened;
  CommandContext context{app, opened};
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::string> reply;
  CommandRequest request;
  request.command_name = "ai_assist";
  request.arguments = {{"request", {{"action", "polish"}, {"markdown", nullptr}}}};
  request.responder = [&](CommandResult result) {
    std::lock_guard lock(mutex);
    reply = result ? dump_compact(*result) : result.error();
    changed.notify_all();
  };
  handle_invoke(std::move(request), context);
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return reply.has_value(); }));
  EXPECT_EQ(*reply,
            "invalid argument `request` of command ai_assist: `markdown`: invalid type: null, "
            "expected a string");
}

}  // namespace
}  // namespace inkforge::ai
