// TextEncoding on POSIX: the locale's codeset, converted with iconv, with
// direct paths for UTF-8 and ASCII, the common cases.
#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/text_encoding.h"

namespace {

enum class Family { kUtf8, kAscii, kOther };

Family familyOf(const std::string& name) {
  std::string n;
  for (char c : name) {
    if (c != '-' && c != '_') n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  if (n == "UTF8") return Family::kUtf8;
  if (n == "ANSIX3.41968" || n == "ASCII" || n == "USASCII") return Family::kAscii;
  return Family::kOther;
}

// Length of the valid UTF-8 sequence at `s[i]` (overlong forms, surrogates
// and code points beyond U+10FFFF are invalid), or 0 when it is not valid.
std::size_t validUtf8Length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// The length of the longest prefix of `s` that is valid UTF-8 (and ASCII
// only, when `asciiOnly`).
std::size_t validPrefix(std::string_view s, bool asciiOnly) {
  std::size_t i = 0;
  while (i < s.size()) {
    // ASCII 32 bytes at a time, then 8: the common case of friend data. A
    // block that holds a byte of 128 or more is looked at more closely.
    while (i + 32 <= s.size()) {
      std::uint64_t words[4];
      std::memcpy(words, s.data() + i, 32);
      if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) break;
      i += 32;
    }
    while (i + 8 <= s.size()) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= s.size()) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    if (asciiOnly) return i;
    std::size_t n = validUtf8Length(s, i);
    if (n == 0) return i;
    i += n;
  }
  return i;
}

std::string codePointAt(std::string_view utf8, std::size_t i) {
  char buffer[16];
  std::size_t n = validUtf8Length(utf8, i);
  if (n == 0) {
    std::snprintf(buffer, sizeof buffer, "byte 0x%02X", static_cast<unsigned char>(utf8[i]));
    return buffer;
  }
  unsigned long cp = static_cast<unsigned char>(utf8[i]) & (n == 1   ? 0x7F
                                                            : n == 2 ? 0x1F
                                                            : n == 3 ? 0x0F
                                                                     : 0x07);
  for (std::size_t k = 1; k < n; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
  std::snprintf(buffer, sizeof buffer, "U+%04lX", cp);
  return buffer;
}

// Converts with iconv from `from` to `to`, stopping at the first problem.
// `encoding` says which way, for the wording of the error.
Conversion convertWithIconv(std::string_view input, const std::string& from, const std::string& to,
                            bool encoding, const std::string& name) {
  Conversion c;
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    c.error = "unsupported encoding " + name;
    return c;
  }
  std::string output(input.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  std::size_t produced = 0;
  while (inLeft > 0) {
    char* out = output.data() + produced;
    std::size_t outLeft = output.size() - produced;
    std::size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
    produced = output.size() - outLeft;
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      output.resize(output.size() * 2);
      continue;
    }
    std::size_t at = input.size() - inLeft;
    c.error = encoding
                  ? "invalid character " + codePointAt(input, at) + " for encoding " + name
                  : "invalid byte sequence for encoding " + name + " at byte " + std::to_string(at);
    break;
  }
  iconv_close(cd);
  output.resize(produced);
  c.text = std::move(output);
  c.consumed = input.size() - inLeft;
  return c;
}

}  // namespace

const TextEncoding& TextEncoding::platformDefault() {
  static const TextEncoding encoding(nl_langinfo(CODESET));
  return encoding;
}

Conversion TextEncoding::encode(std::string_view utf8) const {
  Family family = familyOf(name_);
  if (family == Family::kOther) return convertWithIconv(utf8, "UTF-8", name_, true, name_);
  Conversion c;
  c.consumed = validPrefix(utf8, family == Family::kAscii);
  c.text.assign(utf8.substr(0, c.consumed));
  if (c.consumed < utf8.size()) {
    c.error = "invalid character " + codePointAt(utf8, c.consumed) + " for encoding " + name_;
  }
  return c;
}

Conversion TextEncoding::decode(std::string bytes) const {
  Family family = familyOf(name_);
  if (family == Family::kOther) return convertWithIconv(bytes, name_, "UTF-8", false, name_);
  Conversion c;
  c.consumed = validPrefix(bytes, family == Family::kAscii);
  if (c.consumed < bytes.size()) {
    c.error =
        "invalid byte sequence for encoding " + name_ + " at byte " + std::to_string(c.consumed);
    bytes.resize(c.consumed);
  }
  c.text = std::move(bytes);
  return c;
}
