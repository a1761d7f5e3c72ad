/*
 * Decodes UTF-8 one sequence at a time with utf8_sequence_at, which checks each byte against the
 * allowed range for its position. Validation, repair and trimming are all built on that one
 * decoder, and each advances by the length it reports. Percent decoding works on raw bytes, and
 * NFC normalisation goes through GLib only when the text is well-formed.
 */
#include "utf8.hpp"

#include <glib.h>

namespace inkforge {

Utf8Sequence utf8_sequence_at(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  // ASCII bytes are a sequence of their own.
  if (b0 < 0x80) return {1, true, b0};
  std::size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 would only start overlong two-byte forms, so they fall to the invalid branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    // Narrowing the first continuation byte's range excludes overlong forms, and for F4 it
    // excludes code points above U+10FFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, false, 0};
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    // A sequence cut off at the end reports the bytes it did have as one ill-formed subpart; for
    // "\xE7\xAC" that is length 2.
    if (i + k >= s.size()) return {k, false, 0};
    unsigned char b = byte(i + k);
    // The bad byte is not counted, so the scan resumes on it; in "\xE7\xAC" "x" the length is 2
    // and "x" is read again.
    if (b < lo || b > hi) return {k, false, 0};
    // Only the first continuation byte has a narrowed range; the rest take 80 to BF.
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {k, true, cp};
}

std::size_t find_invalid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    Utf8Sequence seq = utf8_sequence_at(text, i);
    if (!seq.valid) return i;
    i += seq.length;
  }
  return std::string_view::npos;
}

bool is_valid_utf8(std::string_view text) {
  return find_invalid_utf8(text) == std::string_view::npos;
}

std::string replace_invalid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size();) {
    Utf8Sequence seq = utf8_sequence_at(text, i);
    if (seq.valid) {
      out.append(text.substr(i, seq.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += seq.length;
  }
  return out;
}

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The test requires two more bytes after "%", so a trailing "%4" is copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Utf8Sequence seq = utf8_sequence_at(text, begin);
    if (!seq.valid || !is_white_space(seq.code_point)) break;
    begin += seq.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last sequence.
    std::size_t start = end - 1;
    // Steps back over at most three continuation bytes, since no sequence is longer than four.
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    Utf8Sequence seq = utf8_sequence_at(text, start);
    // A sequence that does not end exactly at `end`, such as a stray continuation byte, stops the
    // trim and is kept.
    if (!seq.valid || start + seq.length != end || !is_white_space(seq.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string to_nfc(std::string_view text) {
  // The result is read back as a NUL-terminated string, so text containing a NUL is returned
  // unchanged rather than cut short.
  if (!is_valid_utf8(text) || text.find('\0') != std::string_view::npos) return std::string(text);
  gchar* normal = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC);
  if (normal == nullptr) return std::string(text);
  std::string out(normal);
  g_free(normal);
  return out;
}

}  // namespace inkforge
