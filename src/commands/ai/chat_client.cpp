/*
 * Sends one chat completion with libcurl and turns the reply into a ChatCompletionResult or a
 * user-facing error. send_chat_completion calls exchange_chat_completion, which validates the
 * settings, picks the model and temperature, and builds the body. It then configures an easy
 * handle whose callbacks fill an Exchange, and hands the status and body to interpret_chat_reply.
 * Error texts pass through quote or hide_api_key so the key does not show. libcurl's global setup
 * runs once through init_http_client, and each call owns its handle, URL and header list through
 * unique_ptr deleters.
 */
#include "chat_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "json_fields.hpp"
#include "unicode_text.hpp"

namespace inkforge::ai {
namespace {

constexpr std::string_view kTimeoutText = "请求超时，请检查网络或增大 timeoutMs";

// Written only inside call_once, so every caller that returns from call_once sees the stored
// result.
bool http_ready = false;  // written once under http_once
std::once_flag http_once;

struct EasyCleanup {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct UrlCleanup {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct ListCleanup {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using EasyPtr = std::unique_ptr<CURL, EasyCleanup>;
using UrlPtr = std::unique_ptr<CURLU, UrlCleanup>;
using ListPtr = std::unique_ptr<curl_slist, ListCleanup>;

// The key is hidden before the text is cut: cut first, a key across the cut would show the
// part before it. The hiding reads a window well past the cut, which its replacements cannot
// shrink to the cut's length.
std::string quote(std::string_view text, std::string_view key) {
  // The window keeps 16 times MAX_QUOTED_CHARS, so a key straddling the final cut is replaced
  // whole before the second first_chars trims to MAX_QUOTED_CHARS.
  std::string window(first_chars(text, 16 * MAX_QUOTED_CHARS));
  return std::string(first_chars(hide_api_key(std::move(window), key), MAX_QUOTED_CHARS));
}

// libcurl's connect failures carry the elapsed time ("... after 12 ms: ..."); it says nothing
// to the user and would make the same failure read differently each time.
std::string without_elapsed_time(std::string text) {
  // Example: "Failed to connect to h port 80 after 12 ms: Connection refused". at is the space
  // before "after", digits is at + 7, end stops after "12", " ms" matches, and erasing at..end+3
  // leaves "Failed to connect to h port 80: Connection refused". Only the first matching
  // occurrence is removed.
  for (std::size_t at = text.find(" after "); at != std::string::npos;
       at = text.find(" after ", at + 1)) {
    std::size_t digits = at + 7;
    std::size_t end = digits;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end > digits && text.compare(end, 3, " ms") == 0) {
      text.erase(at, end + 3 - at);
      break;
    }
  }
  return text;
}

std::string describe(CURLcode code, const char* errbuf, std::string_view key) {
  // libcurl's error buffer is more specific than the generic code text, so it is preferred when
  // filled; its trailing line ending is stripped before the elapsed time is removed, invalid UTF-8
  // is replaced and the key is hidden.
  std::string text = (errbuf != nullptr && *errbuf != '\0') ? std::string(errbuf)
                                                            : std::string(curl_easy_strerror(code));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return quote(replace_invalid_utf8(without_elapsed_time(std::move(text))), key);
}

bool holds_header_breaker(std::string_view value) {
  // The explicit length 3 keeps the NUL in the set; a plain literal would stop before it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// What one exchange collected through the callbacks.
struct Exchange {
  std::string body;
  // Status code of the most recent status line; reset on each new one.
  long status = 0;
  bool head_done = false;  // the final (non-1xx) head has arrived
  bool too_large = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  // Each status line resets status, so after "100 Continue" the later "200 OK" wins. Up to three
  // digits after the first space are read, so "HTTP/1.1 404 Not Found" gives 404. The blank line
  // ending a head sets head_done only once status is at least 200, so a 1xx head does not count.
  if (line.starts_with("HTTP/")) {
    std::size_t space = line.find(' ');
    exchange->status = 0;
    if (space != std::string_view::npos) {
      for (std::size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) break;
        exchange->status = exchange->status * 10 + (line[i] - '0');
      }
    }
  } else if (line == "\r\n" || line == "\n") {
    if (exchange->status >= 200) exchange->head_done = true;
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  size_t length = size * count;
  // The cap is checked before appending, so body never exceeds MAX_REPLY_BODY_BYTES; too_large
  // lets the caller tell this abort from other write failures.
  if (exchange->body.size() + length > MAX_REPLY_BODY_BYTES) {
    exchange->too_large = true;
    return 0;  // aborts the transfer
  }
  exchange->body.append(data, length);
  return length;
}

// The URL exactly as given: no scheme is guessed, only http and https are spoken, and the
// host follows "//" directly (libcurl would also take "http:/host" or "http:///host").
Result<UrlPtr> parse_url(const std::string& text) {
  // A NUL would silently cut the URL once it is passed as c_str.
  if (text.find('\0') != std::string::npos) return Error{"the base URL contains a NUL character"};
  std::string_view rest;
  bool known_scheme = false;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (text.size() >= scheme.size() &&
        std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
          return a == std::tolower(static_cast<unsigned char>(b));
        })) {
      rest = std::string_view(text).substr(scheme.size());
      known_scheme = true;
      break;
    }
  }
  if (!known_scheme) return Error{"the base URL must start with http:// or https://"};
  if (rest.empty() || rest.front() == '/') return Error{"the base URL names no host"};
  UrlPtr url(curl_url());
  if (!url) return Error{"out of memory"};
  CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0);
  if (rc != CURLUE_OK) return Error{std::string("invalid URL: ") + curl_url_strerror(rc)};
  return url;
}

// Counts that are missing or null keep TokenUsage's defaults; present ones must fit in 32 bits or
// the whole parse fails with the field path, such as usage.total_tokens.
Result<TokenUsage> read_usage(const Json& usage) {
  if (!usage.is_object()) {
    return field_error("usage", "invalid type: " + describe_value(usage) + ", expected an object");
  }
  TokenUsage out;
  struct Count {
    const char* key;
    // A pointer to member lets one loop fill all three fields.
    std::uint32_t TokenUsage::*member;
  };
  constexpr Count counts[] = {{"prompt_tokens", &TokenUsage::prompt_tokens},
                              {"completion_tokens", &TokenUsage::completion_tokens},
                              {"total_tokens", &TokenUsage::total_tokens}};
  for (const Count& count : counts) {
    auto it = usage.find(count.key);
    if (it == usage.end() || it->is_null()) continue;
    auto value = read_u32(*it, std::string("usage.") + count.key);
    if (!value) return std::move(value).take_error();
    out.*count.member = *value;
  }
  return out;
}

// Treats a JSON null like a missing key, which makes every optional field in the reply nullable.
const Json* present(const Json& object, const char* key) {
  auto it = object.find(key);
  return (it == object.end() || it->is_null()) ? nullptr : &*it;
}

// Every choice is validated, but only the first one's content and finish_reason are kept; missing
// content becomes an empty string. model in the reply overrides sent_model. An empty choices array
// still parses, and no_choices reports it so that interpret_chat_reply can give its own message.
Result<ChatCompletionResult> parse_chat_response(const Json& root, const std::string& sent_model,
                                                 bool& no_choices) {
  if (!root.is_object()) {
    return Error{"invalid type: " + describe_value(root) + ", expected an object"};
  }
  const Json* choices = present(root, "choices");
  if (choices == nullptr) return Error{"missing field `choices`"};
  if (!choices->is_array()) {
    return field_error("choices",
                       "invalid type: " + describe_value(*choices) + ", expected an array");
  }
  ChatCompletionResult result;
  for (std::size_t i = 0; i < choices->size(); ++i) {
    const Json& choice = (*choices)[i];
    std::string where = "choices[" + std::to_string(i) + "]";
    if (!choice.is_object()) {
      return field_error(where, "invalid type: " + describe_value(choice) + ", expected an object");
    }
    const Json* message = present(choice, "message");
    if (message == nullptr) return Error{"missing field `" + where + ".message`"};
    if (!message->is_object()) {
      return field_error(where + ".message",
                         "invalid type: " + describe_value(*message) + ", expected an object");
    }
    std::string content;
    if (const Json* c = present(*message, "content")) {
      IKF_ASSIGN_OR_RETURN(content, read_string(*c, where + ".message.content"));
    }
    std::optional<std::string> finish;
    if (const Json* f = present(choice, "finish_reason")) {
      IKF_ASSIGN_OR_RETURN(finish, read_string(*f, where + ".finish_reason"));
    }
    if (i == 0) {
      result.content = std::move(content);
      result.finish_reason = std::move(finish);
    }
  }
  result.model = sent_model;
  if (const Json* m = present(root, "model")) {
    IKF_ASSIGN_OR_RETURN(result.model, read_string(*m, "model"));
  }
  if (const Json* u = present(root, "usage")) {
    auto usage = read_usage(*u);
    if (!usage) return std::move(usage).take_error();
    result.usage = *usage;
  }
  no_choices = choices->empty();
  return result;
}

// The "message" of {"error": {"message": ...}}, when the body is exactly that shape.
std::optional<std::string> error_message_of(const std::string& body) {
  auto parsed = parse_strict(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json* error = present(*parsed, "error");
  if (error == nullptr || !error->is_object()) return std::nullopt;
  const Json* message = present(*error, "message");
  if (message == nullptr || !message->is_string()) return std::nullopt;
  return message->get<std::string>();
}

}  // namespace

bool init_http_client() {
  // curl_global_init runs once even if threads race here; later calls return the stored result, so
  // a failure is not retried.
  std::call_once(http_once, [] { http_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return http_ready;
}

std::string chat_completions_url(std::string_view base_url) {
  std::string_view url = trim_white_space(base_url);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url) + "/chat/completions";
}

// Matches when the trimmed, lowercased name starts with kimi-k2, or contains kimi-k2. anywhere.
bool is_kimi_k2_model(std::string_view model) {
  std::string name(trim_white_space(model));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.starts_with("kimi-k2") || name.find("kimi-k2.") != std::string::npos;
}

std::string build_chat_request_body(const ChatCompletionRequest& request, std::string_view model,
                                    float temperature, bool kimi) {
  // nlohmann::json keeps object keys sorted, which is the order the body is specified in.
  nlohmann::json body = nlohmann::json::object();
  // max_tokens is always present in the body, as null when the request sets no limit.
  body["max_tokens"] = request.max_tokens ? nlohmann::json(*request.max_tokens) : nullptr;
  nlohmann::json messages = nlohmann::json::array();
  for (const ChatMessage& message : request.messages) {
    messages.push_back({{"content", message.content}, {"role", message.role}});
  }
  body["messages"] = std::move(messages);
  body["model"] = std::string(model);
  body["stream"] = false;
  // Non-finite values go out as null. For example, 1e40 narrowed to float becomes infinity; a
  // finite 0.7f is widened and shows as 0.699999988079071.
  body["temperature"] =
      std::isfinite(temperature) ? nlohmann::json(static_cast<double>(temperature)) : nullptr;
  // thinking is added only for kimi models; with sorted keys it lands after temperature.
  if (kimi) body["thinking"] = {{"type", "disabled"}};
  // The replace handler turns invalid UTF-8 in strings into replacement characters instead of
  // throwing.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<ChatCompletionResult> interpret_chat_reply(long status, const std::string& body,
                                                  const std::string& sent_model,
                                                  std::string_view api_key) {
  // Any status outside 200..299 fails with "HTTP <status>" and either the service's error message
  // or the whole body, quoted with the key hidden.
  if (status < 200 || status > 299) {
    std::string prefix = "HTTP " + std::to_string(status);
    if (auto message = error_message_of(body)) return fail(prefix, quote(*message, api_key));
    return fail(prefix, quote(body, api_key));
  }
  auto parsed = parse_strict(body);
  if (!parsed) return fail("解析 API 响应失败", quote(parsed.error(), api_key));
  bool no_choices = false;
  auto result = parse_chat_response(*parsed, sent_model, no_choices);
  if (!result) return fail("解析 API 响应失败", quote(result.error(), api_key));
  // A reply whose choices array is empty is refused with its own message even though it parsed.
  if (no_choices) return Error{"API 响应缺少 choices"};
  return result;
}

namespace {

// "6.6 MB": sizes in the request-size message, one decimal.
std::string megabytes(std::size_t bytes) {
  // Rounds to tenths of 2^20 bytes, half up. Example: 1572864 bytes gives 15728640 + 524288 =
  // 16252928, and shifting by 20 gives 15, so "1.5 MB".
  std::size_t tenths = (bytes * 10 + (1 << 19)) >> 20;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

// Declared ahead so that send_chat_completion can call it before its definition below.
Result<ChatCompletionResult> exchange_chat_completion(const AiConfig& settings,
                                                      const ChatCompletionRequest& request);

}  // namespace

std::string request_too_large_text(std::size_t body_bytes) {
  return "要发送给 AI 的内容过大（" + megabytes(body_bytes) + "），单次请求最多 " +
         megabytes(MAX_REQUEST_BODY_BYTES) + "，请缩短内容后重试";
}

Result<ChatCompletionResult> send_chat_completion(const AiConfig& settings,
                                                  const ChatCompletionRequest& request) {
  auto result = exchange_chat_completion(settings, request);
  // Every error, including those built without quote, passes through hide_api_key with the
  // untrimmed key.
  if (!result) return Error{hide_api_key(result.error(), settings.api_key)};
  return result;
}

namespace {

Result<ChatCompletionResult> exchange_chat_completion(const AiConfig& settings,
                                                      const ChatCompletionRequest& request) {
  // Invalid settings stop the call before anything is built or sent.
  if (auto ready = validate_ai_config(settings); !ready) return std::move(ready).take_error();

  // The request's model wins unless it is missing or blank, in which case the configured model is
  // used.
  const std::string& model =
      (request.model && !is_blank(*request.model)) ? *request.model : settings.model;
  bool kimi = is_kimi_k2_model(model);
  // For kimi models the fixed temperature replaces whatever the request asked for.
  float temperature =
      kimi ? KIMI_K2_TEMPERATURE : request.temperature.value_or(DEFAULT_CHAT_TEMPERATURE);
  std::string body = build_chat_request_body(request, model, temperature, kimi);
  // The size limit is enforced on the serialized body before any network setup.
  if (body.size() > MAX_REQUEST_BODY_BYTES) return Error{request_too_large_text(body.size())};

  // Normally done first thing in main; done here too so a host that forgot still works.
  if (!init_http_client()) return fail("创建 HTTP 客户端失败", "curl_global_init failed");
  EasyPtr curl(curl_easy_init());
  if (!curl) return fail("创建 HTTP 客户端失败", "curl_easy_init failed");

  // The configured timeout is raised to at least MIN_AI_TIMEOUT_MS, then clamped to the largest
  // long, which matters where long is 32 bits.
  std::uint64_t timeout_ms = std::max(settings.timeout_ms, MIN_AI_TIMEOUT_MS);
  long timeout = timeout_ms > static_cast<std::uint64_t>(std::numeric_limits<long>::max())
                     ? std::numeric_limits<long>::max()
                     : static_cast<long>(timeout_ms);
  // libcurl writes into errbuf during perform, so it must outlive the transfer; zero-filling makes
  // an unused buffer read as empty in describe.
  char errbuf[CURL_ERROR_SIZE] = {};
  Exchange exchange;
  CURL* h = curl.get();
  // The && chain stops at the first option that fails; any failure becomes one client-creation
  // error.
  bool configured = curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
                    // One deadline for the whole exchange, connecting included (libcurl would
                    // otherwise give up connecting after its own 300 s).
                    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                                     static_cast<curl_off_t>(MAX_REPLY_BODY_BYTES)) == CURLE_OK &&
                    // A proxy's answer to CONNECT is not the service's head.
                    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange) == CURLE_OK;
  if (!configured)
    return fail("创建 HTTP 客户端失败", describe(CURLE_FAILED_INIT, errbuf, settings.api_key));

  auto url = parse_url(chat_completions_url(settings.base_url));
  if (!url) return fail("网络请求失败", url.error());

  // Header values are not checked by libcurl: a line break would add headers of its own.
  std::string key(trim_white_space(settings.api_key));
  // The key is trimmed before this check, so surrounding whitespace is dropped but an inner line
  // break still refuses the call.
  if (holds_header_breaker(key)) {
    return fail("网络请求失败", "the API key contains a line break or NUL character");
  }
  if (holds_header_breaker(model)) {
    return fail("网络请求失败", "the model name contains a line break or NUL character");
  }
  // raw owns the list until it is handed to headers. On an append failure, the partial list is
  // moved into headers first so that it is freed on return.
  curl_slist* raw = nullptr;
  ListPtr headers;
  for (const std::string& line :
       {"Authorization: Bearer " + key, std::string("Content-Type: application/json"),
        // no 100-continue round trip before large bodies
        std::string("Expect:")}) {
    curl_slist* next = curl_slist_append(raw, line.c_str());
    if (next == nullptr) {
      headers.reset(raw);
      return fail("创建 HTTP 客户端失败", "out of memory");
    }
    raw = next;
  }
  headers.reset(raw);

  // POSTFIELDS uses body's memory without copying it, so body must live until perform returns; the
  // explicit size also keeps libcurl from measuring the body with strlen.
  if (curl_easy_setopt(h, CURLOPT_CURLU, url->get()) != CURLE_OK ||
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) != CURLE_OK ||
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) !=
          CURLE_OK ||
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data()) != CURLE_OK) {
    return fail("创建 HTTP 客户端失败", describe(CURLE_FAILED_INIT, errbuf, settings.api_key));
  }

  CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    // too_large comes from on_body's cap, and FILESIZE_EXCEEDED from the MAXFILESIZE option; both
    // are reported the same way.
    if (exchange.too_large || code == CURLE_FILESIZE_EXCEEDED) {
      return fail("读取响应失败", "the reply body is larger than 32 MiB");
    }
    // Before the final head arrives, a timeout gets the fixed timeout text and other failures are
    // network errors; after it, failures are errors reading the body.
    if (!exchange.head_done) {
      if (code == CURLE_OPERATION_TIMEDOUT) return Error{std::string(kTimeoutText)};
      return fail("网络请求失败", describe(code, errbuf, settings.api_key));
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
      return fail("读取响应失败", "the deadline of " + std::to_string(timeout_ms) +
                                      " ms passed while the reply body was arriving");
    }
    return fail("读取响应失败", describe(code, errbuf, settings.api_key));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // The body's invalid UTF-8 is replaced before parsing, and model is passed so that a reply
  // without its own model reports the one that was sent.
  return interpret_chat_reply(status, replace_invalid_utf8(exchange.body), model, settings.api_key);
}

}  // namespace

}  // namespace inkforge::ai
