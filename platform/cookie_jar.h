// CookieJar: the cookies of one redirect chain. It keeps what the chain's
// responses set and gives back the Cookie header for each later hop; a new
// jar starts empty, so nothing passes from one request to the next.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/url.h"

class CookieJar {
 public:
  // Takes one Set-Cookie header value from a response to `from`. A cookie
  // that the server may not set for that host is ignored; one that has
  // expired (Max-Age <= 0, or Expires in the past) deletes its namesake.
  void store(const Url& from, std::string_view setCookie);

  // The Cookie header value for a request to `to` ("a=1; b=2"), empty when
  // no cookie applies.
  std::string header(const Url& to) const;

 private:
  struct Cookie {
    std::string name, value;
    std::string domain;  // lower case, without a leading "."
    bool hostOnly = true;
    std::string path;
    bool secure = false;
  };
  std::vector<Cookie> cookies_;  // in the order they were first set
};
