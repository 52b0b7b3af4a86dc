// What the Windows build adds to TextEncoding: a lenient conversion for the
// failure line, which must get out whatever it holds.
#pragma once

#include <string>
#include <string_view>

// `utf8` in the platform's default encoding, with the code page's default
// character (normally "?") for each character it lacks.
std::string encodeReplacing(std::string_view utf8);
