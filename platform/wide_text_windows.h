// Conversions between the tool's UTF-8 text and the UTF-16 of the Windows
// wide (W) APIs, and the system's wording of an error code. Free functions;
// nothing is kept between calls.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// `utf8` as UTF-16; an invalid sequence becomes U+FFFD.
std::wstring widen(std::string_view utf8);

// `wide` as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view wide);

// The system's message for error `code` ("Access is denied"), without the
// final full stop and line break, looked up in `module` when given (as for
// the WinHTTP codes), else in the system's table. Never empty.
std::string errorText(DWORD code, HMODULE module = nullptr);
