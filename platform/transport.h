// Transport: one HTTP exchange (one hop of a redirect chain) on a pooled
// connection. The redirect chain, cookies, proxy choice and gzip live above
// it in HttpsClient, so that each platform supplies only this.
#pragma once

#include <string>
#include <vector>

struct HopRequest {
  std::string url;           // absolute http or https URL, always a GET
  std::string proxy;         // proxy URL for this hop; empty for a direct connection
  std::string cookieHeader;  // value of the Cookie header; empty for none
};

struct HopResponse {
  long status = 0;
  std::string location;                 // Location header, empty when absent
  std::string contentType;              // Content-Type header, empty when absent
  std::string contentEncoding;          // Content-Encoding header, empty when absent
  std::vector<std::string> setCookies;  // every Set-Cookie header value, in order
  std::string body;                     // raw body bytes, not inflated
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Sends one GET with only the Host and "Accept-Encoding: gzip" headers (and
  // Cookie when given) over HTTP/1.1, allowing 30 s for the connection and
  // the response head, and reads the whole body. Never follows a redirect.
  // Failures are Failures naming the URL (and the proxy with its user
  // information hidden).
  virtual HopResponse send(const HopRequest& request) = 0;
};
