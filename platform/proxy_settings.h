// ProxySettings: the proxies of a run, taken from the environment variables
// https_proxy, http_proxy and no_proxy when the connection manager is made,
// and the choice of proxy for each request. A plain value; no OS access.
#pragma once

#include <functional>
#include <string>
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
  // in case. A proxy value that cannot be used throws a Failure naming the
  // variable and the value (its password hidden).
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

  // `proxy` with any password in it replaced by "****"; fit to show.
  static std::string hidePassword(const std::string& proxy);

 private:
  std::string httpsProxy_;
  std::string httpProxy_;
  std::vector<std::string> noProxy_;  // lower-case host names; "*" for all
  // The same for httpProxy_; noProxy_ is httpsProxy_'s.
  std::vector<std::string> httpNoProxy_;
};
