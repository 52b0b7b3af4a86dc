/*
 * Turns (name, value) pairs into a checked proxy and a bypass list for each scheme, then picks the
 * proxy for a URL from them. Proxy values are checked during construction, so later steps only
 * compare and copy accepted values. Two sources are merged scheme by scheme, and a proxy taken
 * from the fallback brings that source's bypass list with it. Hiding user information and
 * detecting it in a text share one search for where it lies, so both agree on its bounds.
 */
#include "platform/proxy_settings.h"

#include <string_view>

#include "platform/failure.h"

namespace {

std::string_view trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The variable `name` (given in lower case) as set, or null when unset.
const std::pair<std::string, std::string>* lookUp(const ProxySettings::Environment& environment,
                                                  const std::string& name) {
  // An exact match returns at once, wherever it stands; the first other spelling is only
  // remembered. An empty "https_proxy" therefore wins over a filled "HTTPS_PROXY" and means no
  // proxy. The result points into `environment` and is valid only as long as that is.
  const std::pair<std::string, std::string>* anyCase = nullptr;
  for (const auto& variable : environment) {
    if (variable.first == name) return &variable;
    if (!anyCase && asciiLowerCase(variable.first) == name) anyCase = &variable;
  }
  return anyCase;
}

// The proxy value checked and in full form, or empty when unset or empty.
std::string validProxy(const ProxySettings::Environment& environment, const std::string& name) {
  const auto* variable = lookUp(environment, name);
  if (!variable || variable->second.empty()) return "";
  const std::string& value = variable->second;
  std::string text = value.find("://") == std::string::npos ? "http://" + value : value;
  Url url;
  std::string error;
  if (!parseUrl(text, &url, &error)) {
    if (error == "not an http or https URL") error = "the scheme is not http or https";
  } else if (url.target != "/") {
    error = "a proxy is only a host and a port";
  } else {
    std::string proxy = url.scheme + "://" + url.authority();
    // Rebuilt from the parsed parts, so the transport checks the very string that is stored and
    // later handed out.
    error = transportRefusesProxy(proxy);
    if (error.empty()) return proxy;
  }
  throw Failure(variable->first + "=" + ProxySettings::hideUserInfo(value) +
                ": cannot use as a proxy: " + error);
}

// Where the user information of a proxy value lies: from after "scheme://"
// (or the start of a value without a scheme) up to the last "@", since a
// password may hold any character unencoded and a host never holds "@".
// False when the value has none.
bool findUserInfo(std::string_view proxy, std::size_t* begin, std::size_t* end) {
  *end = proxy.rfind('@');
  if (*end == std::string_view::npos) return false;
  *begin = 0;
  std::size_t separator = proxy.find("://");
  if (separator == std::string_view::npos || separator == 0) return true;
  for (char c : proxy.substr(0, separator)) {
    bool schemeChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '-' || c == '.';
    if (!schemeChar) return true;
  }
  *begin = separator + 3;
  return true;
}

}  // namespace

ProxySettings::ProxySettings(const Environment& environment)
    : httpsProxy_(validProxy(environment, "https_proxy")),
      httpProxy_(validProxy(environment, "http_proxy")) {
  const auto* noProxy = lookUp(environment, "no_proxy");
  std::string_view list = noProxy ? std::string_view(noProxy->second) : std::string_view();
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view entry = trim(list.substr(0, comma));
    list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    if (!entry.empty() && entry[0] == '[') {
      // For "[::1]:80" the bracket closes at 4, so 3 characters remain: "::1".
      entry = entry.substr(1, entry.find(']') - 1);  // [IPv6]:port
    } else if (entry.find(':') == entry.rfind(':')) {
      entry = entry.substr(0, entry.find(':'));  // host:port
    }
    // Without its dot, ".corp.example" matches the domain itself as well as the hosts below it.
    if (!entry.empty() && entry[0] == '.') entry.remove_prefix(1);
    if (!entry.empty()) noProxy_.push_back(asciiLowerCase(entry));
  }
  // Both schemes start with the same list; only `preferring` makes them differ.
  httpNoProxy_ = noProxy_;
}

std::string ProxySettings::proxyFor(const Url& url) const {
  const std::string& proxy = url.isHttps() ? httpsProxy_ : httpProxy_;
  if (proxy.empty()) return "";
  for (const std::string& entry : url.isHttps() ? noProxy_ : httpNoProxy_) {
    // Equality is tested first, so a host that ends with the entry is longer than it and the index
    // stays in range. For "example.com", "a.example.com" has a dot at index 1 and matches, while
    // "badexample.com" has "d" at index 2 and does not.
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
    // Pairs for a scheme already served are removed before `other` is built, because its
    // constructor would throw for an unusable value that nobody needs.
    if ((name == "https_proxy" && !preferred.httpsProxy_.empty()) ||
        (name == "http_proxy" && !preferred.httpProxy_.empty()))
      continue;
    needed.push_back(pair);
  }
  ProxySettings other(needed);
  ProxySettings settings = preferred;
  // The bypass list is replaced together with the proxy: a no_proxy in `preferred` does not apply
  // to a proxy that came from the fallback.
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

std::string ProxySettings::hideUserInfo(const std::string& proxy) {
  std::size_t begin, end;
  if (!findUserInfo(proxy, &begin, &end)) return proxy;
  return proxy.substr(0, begin) + "****" + proxy.substr(end);
}

bool ProxySettings::showsUserInfo(std::string_view text, const std::string& proxy) {
  std::size_t begin, end;
  if (!findUserInfo(proxy, &begin, &end)) return false;
  std::string_view userInfo = std::string_view(proxy).substr(begin, end - begin);
  // The first colon divides user from password, so "bob:a:b" has the password "a:b". Without a
  // colon the whole is the user.
  std::size_t colon = userInfo.find(':');
  std::string_view user = userInfo.substr(0, colon);
  std::string_view password =
      colon == std::string_view::npos ? std::string_view() : userInfo.substr(colon + 1);
  for (std::string_view secret : {userInfo, user, password}) {
    // An empty string is found in every text, so an absent password would otherwise make the
    // answer true each time.
    if (secret.empty()) continue;
    if (text.find(secret) != std::string_view::npos ||
        text.find(percentDecoded(secret)) != std::string_view::npos)
      return true;
  }
  return false;
}
