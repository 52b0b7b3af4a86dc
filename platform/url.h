// Url: an absolute http or https URL taken apart, and the resolution of a
// reference (such as a Location header) against one. Plain values; no
// network use.
#pragma once

#include <string>
#include <string_view>

struct Url {
  std::string scheme;    // "http" or "https", lower case
  std::string userinfo;  // the part before "@" in the authority; empty when absent
  std::string host;      // lower case; an IPv6 address without its brackets
  int port = 0;          // the URL's port, or the scheme's default
  std::string target;    // path and query as sent on the request line; at least "/"

  bool isHttps() const { return scheme == "https"; }

  // The path without the query.
  std::string path() const;

  // userinfo@host:port, the port left out when it is the scheme's default.
  std::string authority() const;

  // The whole URL, without any fragment.
  std::string text() const;
};

// Parses `text` as an absolute http or https URL. Returns false and sets
// `*error` to the reason when it is malformed.
bool parseUrl(const std::string& text, Url* url, std::string* error);

// The same, throwing a Failure "<text>: malformed URL: <reason>".
Url parseUrl(const std::string& text);

// Resolves `reference` against `base` as a browser resolves a link: an
// absolute URL, "//host/...", "/path", "relative/path", "?query", with "."
// and ".." segments removed. Blanks and bytes outside ASCII in the path and
// query of the reference are percent-encoded. The result has no fragment and may have any scheme.
std::string resolveReference(const Url& base, const std::string& reference);

// `text` with each "%" and two hexadecimal digits replaced by the byte they
// stand for; any other "%" is kept as it is.
std::string percentDecoded(std::string_view text);

// `text` with ASCII letters in lower case, as host names and other
// case-insensitive protocol words are compared.
std::string asciiLowerCase(std::string_view text);
