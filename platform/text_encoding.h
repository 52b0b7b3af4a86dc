// TextEncoding: strict conversion between the tool's internal text (UTF-8)
// and a platform encoding. Conversion stops at the first character the
// encoding cannot represent, or the first bytes it cannot decode, and says
// so; nothing is replaced or skipped.
#pragma once

#include <string>
#include <string_view>

struct Conversion {
  std::string text;          // what was converted, up to the first problem
  std::string error;         // empty when the whole input converted, else the cause
  std::size_t consumed = 0;  // how many input bytes `text` stands for
};

class TextEncoding {
 public:
  // `name` is a codeset name as the platform spells it ("UTF-8",
  // "ISO-8859-1", "ANSI_X3.4-1968", ...).
  explicit TextEncoding(std::string name) : name_(std::move(name)) {}

  // The platform's default encoding (on POSIX the locale's codeset, valid
  // after startProcess()).
  static const TextEncoding& platformDefault();

  const std::string& name() const { return name_; }

  // UTF-8 text to bytes of this encoding. error: "invalid character ...".
  Conversion encode(std::string_view utf8) const;

  // Bytes of this encoding to UTF-8 text. error: "invalid byte sequence ...".
  // Taken by value: where the bytes already are the text (UTF-8, ASCII),
  // they become it without a copy.
  Conversion decode(std::string bytes) const;

 private:
  std::string name_;
};
