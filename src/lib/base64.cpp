/*
 * Encodes bytes three at a time into four characters, then pads the last one or two bytes with
 * '='.
 */
#include "base64.hpp"

namespace inkforge {

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The size is set up front: 4 bytes give (4+2)/3*4 = 8 characters.
  out.resize((bytes.size() + 2) / 3 * 4);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t whole = bytes.size() / 3 * 3;
  char* to = out.data();
  for (std::size_t i = 0; i < whole; i += 3) {
    unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    *to++ = kAlphabet[v >> 18];
    *to++ = kAlphabet[(v >> 12) & 63];
    *to++ = kAlphabet[(v >> 6) & 63];
    *to++ = kAlphabet[v & 63];
  }
  // For "foob", whole is 3 and rest is 1, so two '=' close it as "Zm9vYg==".
  std::size_t rest = bytes.size() - whole;
  if (rest > 0) {
    unsigned v = in[whole] << 16;
    if (rest == 2) v |= in[whole + 1] << 8;
    *to++ = kAlphabet[v >> 18];
    *to++ = kAlphabet[(v >> 12) & 63];
    *to++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *to++ = '=';
  }
  return out;
}

}  // namespace inkforge
