// ProxySettings: the proxies of a run, taken from the environment variables
// https_proxy, http_proxy and no_proxy when the connection manager is made,
// and the choice of proxy for each request. A plain value; no OS access.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/url.h"

class ProxySettings {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  // No proxy for anything.
  ProxySettings() = default;

  // Reads the settings from (name, value) pairs. For each variable the
  // lower-case name wins; otherwise the first name that differs from it only
  // in case. A proxy value that cannot be used, by parseUrl or by the
  // transport (transportRefusesProxy), throws a Failure naming the variable
  // as set and the value with its user information hidden.
  explicit ProxySettings(const Environment& environment);

  // Per scheme, the proxy of `preferred` with its bypass list; for a scheme
  // that `preferred` has no proxy for, the one that the pairs of `fallback`
  // name, with their no_proxy. `fallback` is called only when needed, and
  // its proxy for a scheme that `preferred` has is neither read nor checked.
  static ProxySettings preferring(const ProxySettings& preferred,
                                  const std::function<Environment()>& fallback);

  // The proxy for a request to `url` as "scheme://[userinfo@]host[:port]",
  // or empty for a direct connection.
  std::string proxyFor(const Url& url) const;

  // `proxy` with all of its user information (user, password or token)
  // replaced by "****", whatever characters it holds; fit to show.
  static std::string hideUserInfo(const std::string& proxy);

  // True when `text` holds the user information of `proxy`, as written or
  // percent-decoded, or its user or password alone.
  static bool showsUserInfo(std::string_view text, const std::string& proxy);

 private:
  std::string httpsProxy_;
  std::string httpProxy_;
  std::vector<std::string> noProxy_;  // lower-case host names; "*" for all
  // The same for httpProxy_; noProxy_ is httpsProxy_'s.
  std::vector<std::string> httpNoProxy_;
};

// Supplied by each transport: why it cannot use `proxy` (as proxyFor gives
// it), or empty when it can. The text holds nothing of the value.
std::string transportRefusesProxy(const std::string& proxy);
