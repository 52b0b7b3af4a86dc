// TextEncoding on Windows: a code page, converted with MultiByteToWideChar
// and WideCharToMultiByte by way of UTF-16. The whole text is converted at
// once; only when that meets a problem is it walked character by character
// to find where the problem starts.
#include <windows.h>

#include <cstdio>

#include "platform/text_encoding.h"
#include "platform/text_encoding_windows.h"
#include "platform/wide_text_windows.h"

namespace {

// The code page that `name` spells ("UTF-8", "CP1252", "windows-1251",
// "ISO-8859-15", "ASCII", ...), or 0 when it names none.
UINT codePageOf(const std::string& name) {
  std::string n;
  for (char c : name) {
    if (c != '-' && c != '_') n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  auto number = [](std::string_view digits) -> UINT {
    if (digits.empty() || digits.size() > 5) return 0;
    UINT value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return 0;
      value = value * 10 + static_cast<UINT>(c - '0');
    }
    return value;
  };
  std::string_view v = n;
  if (v == "UTF8") return CP_UTF8;
  if (v == "ANSIX3.41968" || v == "ASCII" || v == "USASCII") return 20127;
  if (v.starts_with("ISO8859")) {
    UINT part = number(v.substr(7));
    return part >= 1 && part <= 15 ? 28590 + part : 0;
  }
  if (v.starts_with("CP")) return number(v.substr(2));
  if (v.starts_with("WINDOWS")) return number(v.substr(7));
  return 0;
}

// Code pages for which the conversion functions take no flags.
bool takesNoFlags(UINT codePage) {
  return codePage == CP_UTF7 || codePage == 42 || (codePage >= 50220 && codePage <= 50229) ||
         codePage == 52936 || codePage == 54936 || (codePage >= 57002 && codePage <= 57011);
}

bool fromWide(UINT codePage, std::wstring_view wide, std::string& bytes);

// `bytes` of `codePage` as UTF-16, or false when they hold an undecodable
// sequence (a lone lead byte at the end included). Some code pages decode a
// byte they lack to a look-alike (ASCII takes E9 for "i"), so outside UTF-8
// the bytes must also come back unchanged from the UTF-16.
bool toWide(UINT codePage, std::string_view bytes, std::wstring& wide) {
  wide.clear();
  if (bytes.empty()) return true;
  DWORD flags = takesNoFlags(codePage) ? 0 : MB_ERR_INVALID_CHARS;
  int size = static_cast<int>(bytes.size());
  int n = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
  if (n <= 0) return false;
  wide.resize(static_cast<std::size_t>(n));
  if (MultiByteToWideChar(codePage, flags, bytes.data(), size, wide.data(), n) != n) return false;
  if (codePage == CP_UTF8 || takesNoFlags(codePage)) return true;
  std::string back;
  return fromWide(codePage, wide, back) && back == bytes;
}

// `wide` in `codePage`, or false when a character has no exact equivalent
// there. Wine substitutes the default character even under
// WC_ERR_INVALID_CHARS, so the default-character flag is what tells.
bool fromWide(UINT codePage, std::wstring_view wide, std::string& bytes) {
  bytes.clear();
  if (wide.empty()) return true;
  bool exact = codePage != CP_UTF8 && codePage != CP_UTF7 && !takesNoFlags(codePage);
  DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : exact ? WC_NO_BEST_FIT_CHARS : 0;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultFlag = exact ? &usedDefault : nullptr;
  int size = static_cast<int>(wide.size());
  int n =
      WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, usedDefaultFlag);
  if (n <= 0 || usedDefault) return false;
  bytes.resize(static_cast<std::size_t>(n));
  return WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), n, nullptr,
                             usedDefaultFlag) == n &&
         !usedDefault;
}

// The length (1 to 4) of the first whole character of `bytes` in
// `codePage`, with its UTF-16 form in `wide`, or 0 when the bytes there
// cannot be decoded.
std::size_t firstCharacter(UINT codePage, std::string_view bytes, std::wstring& wide) {
  for (std::size_t k = 1; k <= 4 && k <= bytes.size(); ++k) {
    if (toWide(codePage, bytes.substr(0, k), wide) && !wide.empty()) return k;
  }
  return 0;
}

std::string describe(std::wstring_view character) {
  unsigned long cp = character[0];
  if (character.size() > 1 && cp >= 0xD800 && cp <= 0xDBFF) {
    cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<unsigned long>(character[1]) - 0xDC00);
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04lX", cp);
  return buffer;
}

Conversion unsupported(const std::string& name) {
  Conversion c;
  c.error = "unsupported encoding " + name;
  return c;
}

// The console's input code page while the process has a console, else the
// ANSI code page.
UINT defaultCodePage() {
  static const UINT codePage = [] {
    UINT console = GetConsoleCP();  // 0 without a console
    return console != 0 ? console : GetACP();
  }();
  return codePage;
}

}  // namespace

const TextEncoding& TextEncoding::platformDefault() {
  static const TextEncoding encoding(defaultCodePage() == CP_UTF8
                                         ? std::string("UTF-8")
                                         : "CP" + std::to_string(defaultCodePage()));
  return encoding;
}

std::string encodeReplacing(std::string_view utf8) {
  std::wstring wide = widen(utf8);
  UINT codePage = defaultCodePage();
  DWORD flags = codePage == CP_UTF8 || takesNoFlags(codePage) ? 0 : WC_NO_BEST_FIT_CHARS;
  int size = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string(utf8);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

Conversion TextEncoding::encode(std::string_view utf8) const {
  UINT codePage = codePageOf(name_);
  if (codePage == 0) return unsupported(name_);
  Conversion c;
  std::wstring wide;
  if (toWide(CP_UTF8, utf8, wide) && fromWide(codePage, wide, c.text)) {
    c.consumed = utf8.size();
    return c;
  }
  c.text.clear();
  std::string bytes;
  while (c.consumed < utf8.size()) {
    std::string_view rest = utf8.substr(c.consumed);
    std::size_t length = firstCharacter(CP_UTF8, rest, wide);
    if (length == 0) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "byte 0x%02X", static_cast<unsigned char>(rest[0]));
      c.error = std::string("invalid character ") + buffer + " for encoding " + name_;
      break;
    }
    if (!fromWide(codePage, wide, bytes)) {
      c.error = "invalid character " + describe(wide) + " for encoding " + name_;
      break;
    }
    c.text += bytes;
    c.consumed += length;
  }
  return c;
}

Conversion TextEncoding::decode(std::string owned) const {
  const std::string_view bytes = owned;
  UINT codePage = codePageOf(name_);
  if (codePage == 0) return unsupported(name_);
  Conversion c;
  std::wstring wide;
  if (toWide(codePage, bytes, wide)) {
    c.text = narrow(wide);
    c.consumed = bytes.size();
    return c;
  }
  std::wstring decoded;
  while (c.consumed < bytes.size()) {
    std::size_t length = firstCharacter(codePage, bytes.substr(c.consumed), wide);
    if (length == 0) {
      c.error =
          "invalid byte sequence for encoding " + name_ + " at byte " + std::to_string(c.consumed);
      break;
    }
    decoded += wide;
    c.consumed += length;
  }
  c.text = narrow(decoded);
  return c;
}
