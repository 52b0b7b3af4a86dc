#include "platform/proxy_settings.h"

#include <string_view>

#include "platform/failure.h"

namespace {

std::string_view trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The value of the variable `name` (given in lower case), or null when unset.
const std::string* lookUp(const ProxySettings::Environment& environment, const std::string& name) {
  const std::string* anyCase = nullptr;
  for (const auto& [key, value] : environment) {
    if (key == name) return &value;
    if (!anyCase && asciiLowerCase(key) == name) anyCase = &value;
  }
  return anyCase;
}

// The proxy value checked and in full form, or empty when unset or empty.
std::string validProxy(const ProxySettings::Environment& environment, const std::string& name) {
  const std::string* value = lookUp(environment, name);
  if (!value || value->empty()) return "";
  std::string text = value->find("://") == std::string::npos ? "http://" + *value : *value;
  Url url;
  std::string error;
  if (!parseUrl(text, &url, &error)) {
    if (error == "not an http or https URL") error = "the scheme is not http or https";
  } else if (url.target != "/") {
    error = "a proxy is only a host and a port";
  } else {
    return url.scheme + "://" + url.authority();
  }
  throw Failure(name + "=" + ProxySettings::hidePassword(*value) +
                ": cannot use as a proxy: " + error);
}

}  // namespace

ProxySettings::ProxySettings(const Environment& environment)
    : httpsProxy_(validProxy(environment, "https_proxy")),
      httpProxy_(validProxy(environment, "http_proxy")) {
  const std::string* noProxy = lookUp(environment, "no_proxy");
  std::string_view list = noProxy ? std::string_view(*noProxy) : std::string_view();
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view entry = trim(list.substr(0, comma));
    list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    if (!entry.empty() && entry[0] == '[') {
      entry = entry.substr(1, entry.find(']') - 1);  // [IPv6]:port
    } else if (entry.find(':') == entry.rfind(':')) {
      entry = entry.substr(0, entry.find(':'));  // host:port
    }
    if (!entry.empty() && entry[0] == '.') entry.remove_prefix(1);
    if (!entry.empty()) noProxy_.push_back(asciiLowerCase(entry));
  }
  httpNoProxy_ = noProxy_;
}

std::string ProxySettings::proxyFor(const Url& url) const {
  const std::string& proxy = url.isHttps() ? httpsProxy_ : httpProxy_;
  if (proxy.empty()) return "";
  for (const std::string& entry : url.isHttps() ? noProxy_ : httpNoProxy_) {
    if (entry == "*" || url.host == entry ||
        (url.host.ends_with(entry) && url.host[url.host.size() - entry.size() - 1] == '.'))
      return "";
  }
  return proxy;
}

ProxySettings ProxySettings::preferring(const ProxySettings& preferred,
                                        const std::function<Environment()>& fallback) {
  if (!preferred.httpsProxy_.empty() && !preferred.httpProxy_.empty()) return preferred;
  Environment needed;  // the fallback less the proxies that `preferred` has
  for (const auto& pair : fallback()) {
    std::string name = asciiLowerCase(pair.first);
    if ((name == "https_proxy" && !preferred.httpsProxy_.empty()) ||
        (name == "http_proxy" && !preferred.httpProxy_.empty()))
      continue;
    needed.push_back(pair);
  }
  ProxySettings other(needed);
  ProxySettings settings = preferred;
  if (settings.httpsProxy_.empty()) {
    settings.httpsProxy_ = other.httpsProxy_;
    settings.noProxy_ = other.noProxy_;
  }
  if (settings.httpProxy_.empty()) {
    settings.httpProxy_ = other.httpProxy_;
    settings.httpNoProxy_ = other.httpNoProxy_;
  }
  return settings;
}

std::string ProxySettings::hidePassword(const std::string& proxy) {
  std::size_t scheme = proxy.find("://");
  std::size_t begin = scheme == std::string::npos ? 0 : scheme + 3;
  std::size_t end = proxy.find_first_of("/?#", begin);
  if (end == std::string::npos) end = proxy.size();
  std::size_t at = proxy.rfind('@', end);
  if (at == std::string::npos || at < begin) return proxy;
  std::size_t colon = proxy.find(':', begin);
  if (colon == std::string::npos || colon > at) return proxy;
  return proxy.substr(0, colon + 1) + "****" + proxy.substr(at);
}
