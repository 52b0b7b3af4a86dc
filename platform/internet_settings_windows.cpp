// Reads the Internet Settings values with RegGetValueW. WinHTTP has its own
// reader (WinHttpGetIEProxyConfigForCurrentUser), but it does not see values
// set with "reg add" under wine, so the values are read directly.
#include "platform/internet_settings_windows.h"

#include <windows.h>

#include <string_view>

#include "platform/failure.h"
#include "platform/wide_text_windows.h"

namespace {

// Gives the full path that a failure shows, such as
// "HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\ProxyEnable".
std::string valueName(const wchar_t* name) {
  return "HKCU\\" + narrow(kInternetSettingsKey) + "\\" + narrow(name);
}

// The registry calls return their error code instead of setting the last error, so the message is
// built from `status` itself.
[[noreturn]] void failAt(const wchar_t* name, LSTATUS status) {
  throw Failure(valueName(name) + ": cannot read: " + errorText(static_cast<DWORD>(status)));
}

// False when the value (or the key) does not exist.
bool readDword(const wchar_t* name, DWORD* value) {
  // RegGetValueW takes the buffer's capacity in bytes through `size`, so it has to be set before
  // the call.
  DWORD size = sizeof *value;
  LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kInternetSettingsKey, name, RRF_RT_REG_DWORD,
                                nullptr, value, &size);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) failAt(name, status);
  return true;
}

// Asks twice: first without a buffer to learn the size, then for the text. The value can change
// between the two calls, so a buffer that has become too small starts the loop again with a fresh
// size. A missing value gives an empty string.
std::string readString(const wchar_t* name) {
  for (;;) {
    DWORD size = 0;
    LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kInternetSettingsKey, name, RRF_RT_REG_SZ,
                                  nullptr, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) return "";
    if (status != ERROR_SUCCESS) failAt(name, status);
    // The registry counts bytes and the string counts wide characters of 2 bytes: a reported 20
    // makes 11 characters, and `size` is then set to 22.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    status = RegGetValueW(HKEY_CURRENT_USER, kInternetSettingsKey, name, RRF_RT_REG_SZ, nullptr,
                          text.data(), &size);
    if (status == ERROR_MORE_DATA) continue;  // it grew meanwhile
    if (status != ERROR_SUCCESS) failAt(name, status);
    // The buffer is larger than the value, so the text is cut at its first null; the padding would
    // otherwise be passed on to narrow.
    text.resize(wcsnlen(text.c_str(), text.size()));
    return narrow(text);
  }
}

std::string_view trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(" \t");
  // Blank text has no first character to keep, and substr would throw for npos.
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Calls `take` with each non-empty entry of a list separated by ";".
template <typename Take>
void forEachEntry(std::string_view list, Take take) {
  while (!list.empty()) {
    std::size_t semicolon = list.find(';');
    std::string_view entry = trim(list.substr(0, semicolon));
    // After the last entry the whole rest is dropped. npos + 1 wraps to 0, which would remove
    // nothing and repeat that entry forever.
    list.remove_prefix(semicolon == std::string_view::npos ? list.size() : semicolon + 1);
    if (!entry.empty()) take(entry);
  }
}

}  // namespace

// With `enabled` true, "http=p:80;ftp=q:21" and "*.corp.example;<local>" give http_proxy "p:80"
// and no_proxy ".corp.example"; https_proxy is absent.
ProxySettings::Environment proxyEnvironmentFrom(bool enabled, const std::string& server,
                                                const std::string& bypass) {
  ProxySettings::Environment environment;
  if (!enabled || trim(server).empty()) return environment;
  std::string https, http;
  if (server.find('=') == std::string::npos) {
    https = http = std::string(trim(server));
  } else {
    forEachEntry(server, [&](std::string_view entry) {
      std::size_t equals = entry.find('=');
      if (equals == std::string_view::npos) return;
      std::string_view scheme = trim(entry.substr(0, equals));
      std::string value(trim(entry.substr(equals + 1)));
      // Schemes other than these two are passed over, and a scheme named twice keeps its last
      // value.
      if (scheme == "https") https = value;
      if (scheme == "http") http = value;
    });
  }
  std::string noProxy;
  forEachEntry(bypass, [&](std::string_view entry) {
    // The "*" has to go before the next test, which would drop the entry because of it.
    if (entry.starts_with("*.")) entry.remove_prefix(1);  // ".domain": the domain's hosts
    if (entry != "*" && entry.find_first_of("*<>") != std::string_view::npos) return;
    if (!noProxy.empty()) noProxy += ',';
    noProxy += entry;
  });
  if (!https.empty()) environment.emplace_back("https_proxy", https);
  if (!http.empty()) environment.emplace_back("http_proxy", http);
  if (!noProxy.empty()) environment.emplace_back("no_proxy", noProxy);
  return environment;
}

ProxySettings::Environment registryProxyEnvironment() {
  DWORD enabled = 0;
  // The strings are read only when the proxy is switched on, so an unreadable ProxyServer cannot
  // fail the run while it is off.
  if (!readDword(L"ProxyEnable", &enabled) || enabled == 0) return {};
  return proxyEnvironmentFrom(true, readString(L"ProxyServer"), readString(L"ProxyOverride"));
}

ProxySettings systemProxySettings(const ProxySettings::Environment& environment) {
  // Built outside the try block, so that a bad environment value is not reported as coming from
  // the registry.
  ProxySettings fromEnvironment(environment);
  // A value that cannot be read names itself; a proxy that cannot be used
  // is named as the ProxyServer value that gave it.
  bool read = false;
  // `read` turns true only once the pairs are complete, which lets the handler tell a failed read
  // from a failed check of the pairs.
  auto registry = [&read] {
    ProxySettings::Environment pairs = registryProxyEnvironment();
    read = true;
    return pairs;
  };
  try {
    return ProxySettings::preferring(fromEnvironment, registry);
  } catch (const Failure& failure) {
    if (!read) throw;
    throw Failure("HKCU\\" + narrow(kInternetSettingsKey) + "\\ProxyServer: " + failure.what());
  }
}
