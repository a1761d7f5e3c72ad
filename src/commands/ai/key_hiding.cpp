// The API key hidden in every form a service or a client could put it in an error text. The
// text is read as characters the way a reader would see them: escapes decoded, letters in
// one case, full-width forms as their ASCII letters, invisible characters and breaks left
// out. Any run of the key's characters in that reading is replaced in the original text.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "ai_commands.hpp"
#include "lib/base64.hpp"
#include "unicode_text.hpp"

namespace inkforge::ai {
namespace {

// A run this long of the key's characters is taken for (a piece of) the key. Shorter runs
// show about as much as the hint does, and leave a provider's own prefix ("sk-proj-") in
// the masked forms its messages use.
constexpr std::size_t kShortestRun = 10;

struct Unit {
  char32_t c;
  std::size_t begin;
  std::size_t end;
};

// Characters a reader does not see, and breaks and blanks a key may be split by.
bool is_unseen(char32_t c) {
  return c <= 0x20 || c == 0x7F || c == 0xA0 || c == 0xAD || c == 0x34F || c == 0x61C ||
         c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
         (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0x3164 ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
         (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
         (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// The character as compared: 0 for one that is not seen.
char32_t fold(char32_t c) {
  if (is_unseen(c)) return 0;
  if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width ASCII
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return c;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number written by `digits` hex digits at `at`, or -1.
long hex_at(std::string_view text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) return -1;
  long value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    int d = hex_value(text[at + i]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

// The character that starts at `at` as a reader sees it, and the bytes it takes.
std::pair<char32_t, std::size_t> read_char(std::string_view text, std::size_t at) {
  char lead = text[at];
  if (lead == '%') {
    // Percent-escapes of one UTF-8 sequence.
    std::string bytes;
    for (std::size_t p = at; bytes.size() < 4; p += 3) {
      long b = text[p] == '%' ? hex_at(text, p + 1, 2) : -1;
      if (b < 0) break;
      bytes.push_back(static_cast<char>(b));
      if (p + 3 >= text.size() || text[p + 3] != '%') break;
    }
    if (!bytes.empty()) {
      Utf8Sequence seq = utf8_sequence_at(bytes, 0);
      return {seq.valid ? seq.code_point : U'\uFFFD', 3 * seq.length};
    }
  } else if (lead == '\\' && at + 1 < text.size()) {
    char next = text[at + 1];
    if (next == 'u') {
      long unit = hex_at(text, at + 2, 4);
      if (unit >= 0xD800 && unit <= 0xDBFF && at + 7 < text.size() && text[at + 6] == '\\' &&
          text[at + 7] == 'u') {
        long low = hex_at(text, at + 8, 4);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          return {static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)), 12};
        }
      }
      if (unit >= 0) return {static_cast<char32_t>(unit), 6};
    } else if (next == 'x') {
      long b = hex_at(text, at + 2, 2);
      if (b >= 0) return {static_cast<char32_t>(b), 4};
    } else if (std::string_view("nrtbf0").find(next) != std::string_view::npos) {
      return {U'\n', 2};
    } else if (std::string_view("/\\\"'").find(next) != std::string_view::npos) {
      return {static_cast<char32_t>(next), 2};
    }
  } else if (lead == '&' && at + 3 < text.size() && text[at + 1] == '#') {
    bool hex = text[at + 2] == 'x' || text[at + 2] == 'X';
    std::size_t p = at + (hex ? 3 : 2);
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; p < text.size() && digits < 8; ++p, ++digits) {
      int d = hex ? hex_value(text[p]) : (text[p] >= '0' && text[p] <= '9' ? text[p] - '0' : -1);
      if (d < 0) break;
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    if (digits > 0 && p < text.size() && text[p] == ';') return {value, p + 1 - at};
  }
  Utf8Sequence seq = utf8_sequence_at(text, at);
  return {seq.valid ? seq.code_point : U'\uFFFD', seq.length};
}

std::vector<Unit> seen_units(std::string_view text) {
  std::vector<Unit> units;
  for (std::size_t at = 0; at < text.size();) {
    auto [c, length] = read_char(text, at);
    if (char32_t f = fold(c)) units.push_back({f, at, at + length});
    at += length;
  }
  return units;
}

using Span = std::pair<std::size_t, std::size_t>;  // [begin, end) bytes of the text

// Replaces the spans (sorted, not overlapping) by `shown`.
std::string replaced(const std::string& text, const std::vector<Span>& spans,
                     const std::string& shown) {
  std::string out;
  std::size_t from = 0;
  for (auto [begin, end] : spans) {
    out.append(text, from, begin - from);
    out += shown;
    from = end;
  }
  out.append(text, from);
  return out;
}

// The parts of the key's base64 that stand in any base64 text holding the key, at each of
// the three places it can start within a group of three bytes, in both alphabets.
std::vector<std::string> base64_forms(std::string_view key) {
  std::vector<std::string> forms;
  for (std::size_t shift = 0; shift < 3; ++shift) {
    std::string bytes(shift, '\0');
    bytes += key;
    std::string encoded = base64_encode(bytes);
    std::size_t first = (8 * shift + 5) / 6;            // the first sign of key bits alone
    std::size_t last = (8 * (shift + key.size())) / 6;  // one past the last such sign
    if (last <= first + kShortestRun) continue;
    std::string core = encoded.substr(first, last - first);
    forms.push_back(core);
    std::string url = core;
    std::replace(url.begin(), url.end(), '+', '-');
    std::replace(url.begin(), url.end(), '/', '_');
    if (url != core) forms.push_back(std::move(url));
  }
  return forms;
}

std::string hex_form(std::string_view key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : key) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

// Byte spans of `text` that hold one of `forms`, compared in ASCII lower case when `any_case`.
std::vector<Span> encoded_spans(const std::string& text, const std::vector<std::string>& forms,
                                bool any_case) {
  std::string haystack = text;
  if (any_case) {
    for (char& c : haystack) {
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    }
  }
  std::vector<Span> spans;
  for (const std::string& form : forms) {
    for (std::size_t at = haystack.find(form); at != std::string::npos;
         at = haystack.find(form, at + form.size())) {
      spans.push_back({at, at + form.size()});
    }
  }
  std::sort(spans.begin(), spans.end());
  std::vector<Span> merged;
  for (const Span& span : spans) {
    if (!merged.empty() && span.first < merged.back().second) {
      merged.back().second = std::max(merged.back().second, span.second);
    } else {
      merged.push_back(span);
    }
  }
  return merged;
}

// Byte spans of the runs of the key's characters, as the text reads: the longest run ending
// at each character is known from the one before it, so the text is read once per key
// character.
std::vector<Span> run_spans(const std::string& text, const std::u32string& key) {
  std::vector<Unit> units = seen_units(text);
  const std::size_t n = units.size();
  const std::size_t m = key.size();
  const std::size_t shortest = std::min(kShortestRun, m);
  std::vector<std::size_t> longest(n, 0);  // longest run of key characters ending at i
  std::vector<std::size_t> previous(m + 1, 0), current(m + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t best = 0;
    for (std::size_t j = 1; j <= m; ++j) {
      current[j] = units[i].c == key[j - 1] ? previous[j - 1] + 1 : 0;
      best = std::max(best, current[j]);
    }
    longest[i] = best;
    std::swap(previous, current);
  }
  std::vector<Span> spans;
  for (std::size_t i = n; i-- > 0;) {
    if (longest[i] >= shortest) {
      std::size_t first = i + 1 - longest[i];
      spans.push_back({units[first].begin, units[i].end});
      i = first;  // the loop steps past it
    }
  }
  std::reverse(spans.begin(), spans.end());
  return spans;
}

}  // namespace

std::string hide_api_key(std::string text, std::string_view key) {
  key = trim_white_space(key);
  if (key.empty()) return text;
  const std::string shown = api_key_hint(key).value_or("…");

  std::vector<std::string> encoded = base64_forms(key);
  if (auto spans = encoded_spans(text, encoded, false); !spans.empty()) {
    text = replaced(text, spans, shown);
  }
  if (auto spans = encoded_spans(text, {hex_form(key)}, true); !spans.empty()) {
    text = replaced(text, spans, shown);
  }

  std::u32string folded;
  for (const Unit& unit : seen_units(key)) folded.push_back(unit.c);
  if (folded.empty()) return text;
  if (auto spans = run_spans(text, folded); !spans.empty()) text = replaced(text, spans, shown);
  return text;
}

}  // namespace inkforge::ai
