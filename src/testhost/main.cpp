// scrivlet-testhost: serves the packaged page and the command bridge on 127.0.0.1 for
// browser tests. Built for tests only; never installed.
//
//   scrivlet-testhost --port N [LAUNCH ARGUMENTS...]
//
// Port 0 picks a free port. The first line on standard output is
// "listening on http://127.0.0.1:PORT". Launch arguments are treated like the program's own
// command line (Markdown paths go into the opened-files state).

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/launch_paths.hpp"
#include "commands/ai/ai_commands.hpp"
#include "host_app.hpp"

namespace inkforge::testhost {
namespace {

constexpr const char* kHost = "127.0.0.1";

void reply_json(httplib::Response& res, const Json& body, int status = 200) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  // Handed over, not copied: a reply can hold a whole file.
  res.body = dump_compact(body);
  res.set_header("Content-Type", "application/json");
}

// Requests that name another origin never reach the back end: only the packaged page (this
// host's own origin) and tools that send no Origin at all may call it.
bool foreign_origin(const httplib::Request& req, const std::string& own_origin) {
  return req.has_header("Origin") && req.get_header_value("Origin") != own_origin;
}

std::optional<Json> parse_body(std::string_view text, httplib::Response& res) {
  auto parsed = parse_strict(text);
  if (!parsed || !parsed->is_object()) {
    reply_json(res, Json{{"err", parsed ? "the body must be a JSON object" : parsed.error()}}, 400);
    return std::nullopt;
  }
  return std::move(parsed).value();
}

std::optional<Json> read_body(const httplib::Request& req, httplib::Response& res) {
  return parse_body(req.body, res);
}

// The body sized once from its announced length, so a large note is not copied as it grows.
std::string receive_body(const httplib::Request& req, const httplib::ContentReader& reader) {
  constexpr unsigned long long kMostReserved = 1ull << 30;
  std::string body;
  if (req.has_header("Content-Length")) {
    auto announced = std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
    body.reserve(static_cast<std::size_t>(std::min(announced, kMostReserved)));
  }
  reader([&body](const char* data, std::size_t size) {
    body.append(data, size);
    return true;
  });
  return body;
}

// Runs `work` on the main thread and waits for its one reply.
CommandResult on_main_thread(HostApp& app, std::function<void(Responder)> work) {
  auto promise = std::make_shared<std::promise<CommandResult>>();
  auto replied = std::make_shared<std::atomic<bool>>(false);
  auto future = promise->get_future();
  Responder responder = [promise, replied](CommandResult result) {
    if (!replied->exchange(true)) promise->set_value(std::move(result));
  };
  app.main_queue().post([work = std::move(work), responder] {
    try {
      work(responder);
    } catch (const std::exception& e) {
      responder(Error{std::string("test host: ") + e.what()});  // ignored if already replied
    }
  });
  return future.get();
}

void install_routes(httplib::Server& server, HostApp& app, const std::string& own_origin) {
  // Everything goes uncompressed: the browser is on this machine, and the library compresses
  // with Brotli at its highest quality, which takes seconds for the page's main script. The
  // server made the request (it is not const); only the header asking for compression goes.
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Post("/__bridge/invoke", [&app, own_origin](const httplib::Request& req,
                                                     httplib::Response& res,
                                                     const httplib::ContentReader& reader) {
    if (foreign_origin(req, own_origin)) {
      reply_json(res,
                 Json{{"err", "calls from " + req.get_header_value("Origin") + " are not allowed"}},
                 403);
      return;
    }
    // The text goes as soon as it is read: only the parsed message lives on while the
    // command runs.
    auto body = parse_body(receive_body(req, reader), res);
    if (!body) return;
    auto cmd = body->find("cmd");
    if (cmd == body->end() || !cmd->is_string()) {
      reply_json(res, Json{{"err", "the body needs a text \"cmd\""}}, 400);
      return;
    }
    // Moved along to the command, never copied: `content` can be a whole note.
    Json args = body->contains("args") ? std::move((*body)["args"]) : Json::object();
    if (!args.is_object()) {
      reply_json(res, Json{{"err", "\"args\" must be an object"}}, 400);
      return;
    }
    std::string name = cmd->get<std::string>();
    CommandResult result =
        on_main_thread(app, [&app, name, args = std::move(args)](Responder responder) mutable {
          if (bridge::is_service_name(name)) {
            // Other origins were turned away above: this is the packaged page.
            app.services().run(name, args, true, std::move(responder));
            return;
          }
          CommandRequest request;
          request.command_name = name;
          request.arguments = std::move(args);
          request.responder = std::move(responder);
          handle_invoke(std::move(request), app.context());
        });
    reply_json(res, encode_reply(std::move(result)));
  });

  server.Get("/__bridge/events", [&app](const httplib::Request&, httplib::Response& res) {
    auto client = app.events().subscribe();
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [&app, client, first = true](std::size_t, httplib::DataSink& sink) mutable {
          if (first) {
            first = false;
            std::string hello = ": connected\n\n";
            return sink.write(hello.data(), hello.size());
          }
          // A comment now and then finds out when the page has gone away.
          std::string frame = app.events().next(client, 5000).value_or(": keep-alive\n\n");
          return sink.write(frame.data(), frame.size());
        },
        [&app, client](bool) { app.events().unsubscribe(client); });
  });

  // Test controls. They are refused to other origins like the bridge.
  auto control = [&server, own_origin](const char* path,
                                       std::function<Json(const Json&, HostApp&)> handle,
                                       HostApp& app) {
    server.Post(path,
                [&app, own_origin, handle](const httplib::Request& req, httplib::Response& res) {
                  if (foreign_origin(req, own_origin)) {
                    reply_json(res, Json{{"err", "not allowed"}}, 403);
                    return;
                  }
                  auto body = read_body(req, res);
                  if (!body) return;
                  try {
                    reply_json(res, Json{{"ok", handle(*body, app)}});
                  } catch (const std::exception& e) {
                    reply_json(res, Json{{"err", e.what()}}, 400);
                  }
                });
  };

  control(
      "/__test/emit",
      [](const Json& body, HostApp& app) {
        std::string event = body.at("event").get<std::string>();
        if (event.empty() || event.find_first_of("\r\n") != std::string::npos) {
          throw std::invalid_argument("an event name is one non-empty line");
        }
        app.emit(event, body.contains("payload") ? body["payload"] : Json(nullptr));
        return Json(nullptr);
      },
      app);

  control(
      "/__test/dialog",
      [](const Json& body, HostApp& app) {
        app.platform().queue_dialog_answer(body.contains("answer") ? body["answer"]
                                                                   : Json(nullptr));
        return Json(nullptr);
      },
      app);

  control(
      "/__test/drop",
      [](const Json& body, HostApp& app) {
        const Json& paths = body.at("paths");
        if (!paths.is_array()) throw std::invalid_argument("\"paths\" must be an array of texts");
        for (const Json& path : paths) {
          if (!path.is_string()) throw std::invalid_argument("\"paths\" must be an array of texts");
        }
        Json position = {{"x", 0}, {"y", 0}};
        app.emit("window://drag-enter", Json{{"paths", paths}, {"position", position}});
        app.emit("window://drag-drop", Json{{"paths", paths}, {"position", position}});
        return Json(nullptr);
      },
      app);

  // A second launch handing over its arguments, as the single-instance service delivers it.
  control(
      "/__test/second-instance",
      [](const Json& body, HostApp& app) {
        auto arguments = body.at("args").get<std::vector<std::string>>();
        auto cwd = body.contains("cwd") ? body["cwd"].get<std::string>()
                                        : std::filesystem::current_path().string();
        (void)on_main_thread(app, [&app, arguments, cwd](Responder responder) {
          on_second_instance(app, arguments, cwd);
          responder(Json(nullptr));
        });
        return Json(nullptr);
      },
      app);

  server.Get("/__test/opened", [&app](const httplib::Request&, httplib::Response& res) {
    reply_json(res, app.platform().opened_urls());
  });
  server.Get("/__test/state", [&app](const httplib::Request&, httplib::Response& res) {
    reply_json(res, Json{{"eventClients", app.events().client_count()},
                         {"listening", app.services().listened_events()},
                         {"window", app.main_window().state()}});
  });

  // The command table as the back end declares it, so the page's wrappers can be checked
  // against it rather than against a copy kept by hand.
  server.Get("/__test/commands", [](const httplib::Request&, httplib::Response& res) {
    Json commands = Json::array();
    for (const CommandInfo& info : command_list()) {
      Json args = Json::array();
      for (const ArgSpec& arg : info.args) {
        args.push_back({{"key", arg.key}, {"type", arg_type_name(arg.type)}});
      }
      commands.push_back({{"name", info.name},
                          {"mode", info.mode == CommandMode::Async ? "async" : "sync"},
                          {"args", std::move(args)}});
    }
    reply_json(res, commands);
  });

  // Everything else is the packaged page.
  server.Get(".*", [&app](const httplib::Request& req, httplib::Response& res) {
    std::string path = req.target.substr(0, req.target.find_first_of("?#"));
    auto asset = resolve_asset(app.manifest().bundle, path);
    if (!asset) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    // The shell's policy, so that the browser tests run the page under it.
    if (const auto& policy = app.manifest().security.content_security_policy) {
      res.set_header("Content-Security-Policy", *policy);
    }
    res.set_content(std::string(asset->bytes.begin(), asset->bytes.end()), asset->content_type);
  });
}

int parse_port(const char* text) {
  char* end = nullptr;
  long port = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || port < 0 || port > 65535) return -1;
  return static_cast<int>(port);
}

}  // namespace

int run(int argc, char** argv) {
  // Before any thread exists: the HTTP client's global set-up is not thread-safe.
  ai::init_http_client();
  int port = -1;
  std::vector<std::string> launch_arguments;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = parse_port(argv[++i]);
    } else {
      launch_arguments.push_back(arg);
    }
  }
  if (port < 0) {
    std::fprintf(stderr, "usage: scrivlet-testhost --port N [LAUNCH ARGUMENTS...]\n");
    return 2;
  }

  std::optional<AppManifest> manifest;
  try {
    manifest = build_app_manifest(packaged_asset_bundle());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "creating the application context failed: %s\n", e.what());
    return 101;
  }
  static HostApp app(std::move(*manifest));  // lives until _exit; never destroyed
  add_opened_files(app.opened_files(),
                   collect_launch_paths(launch_arguments, std::filesystem::current_path()));

  static httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  int bound = port == 0                          ? server.bind_to_any_port(kHost)
              : server.bind_to_port(kHost, port) ? port
                                                 : -1;
  if (bound <= 0) {
    std::fprintf(stderr, "cannot listen on %s:%d\n", kHost, port);
    return 1;
  }
  std::string origin = "http://" + std::string(kHost) + ":" + std::to_string(bound);
  install_routes(server, app, origin);
  std::printf("listening on %s\n", origin.c_str());
  std::fflush(stdout);

  std::thread([] {
    server.listen_after_bind();
    _exit(1);  // the server only stops on failure
  }).detach();
  app.main_queue().run();
}

}  // namespace inkforge::testhost

int main(int argc, char** argv) { return inkforge::testhost::run(argc, argv); }
