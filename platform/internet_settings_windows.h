// The proxy settings of the current user's Internet Settings in the
// registry, as the (name, value) pairs of the proxy environment variables
// that say the same, so that ProxySettings reads both alike; and the run's
// proxies from the environment and the registry together.
#pragma once

#include "platform/proxy_settings.h"

// The key under HKEY_CURRENT_USER that holds the settings.
inline constexpr wchar_t kInternetSettingsKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The values ProxyEnable, ProxyServer and ProxyOverride as "https_proxy",
// "http_proxy" and "no_proxy"; empty when ProxyEnable is missing or 0. A
// value of the wrong type throws a Failure naming it.
ProxySettings::Environment registryProxyEnvironment();

// The run's proxies: for each scheme the environment's proxy with no_proxy,
// or where the environment names none, the registry's with ProxyOverride.
// The registry is read only then. A setting that cannot be used throws a
// Failure; one from the registry names the key.
ProxySettings systemProxySettings(const ProxySettings::Environment& environment);

// The same from the three values as given (ProxyServer "host:port" or
// "http=host:port;https=host:port;...", ProxyOverride "host;*.domain;...").
// Bypass entries that no_proxy cannot say ("<local>", a "*" inside a
// name) are left out.
ProxySettings::Environment proxyEnvironmentFrom(bool enabled, const std::string& server,
                                                const std::string& bypass);
