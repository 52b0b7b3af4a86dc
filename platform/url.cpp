/*
 * Cuts URL text into components with one lenient splitter and builds both strict parsing and
 * reference resolution on top of it. Parsing refuses forbidden bytes, then checks scheme, host and
 * port, and fills in the default port and the path "/". Resolution turns the base back into text,
 * splits it again, takes from it what the reference lacks and joins the result. That result is
 * plain text and has not been validated, so it must go through parseUrl before it can serve as a
 * Url.
 */
#include "platform/url.h"

#include <string_view>

#include "platform/failure.h"

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A byte that can never stand in a URL as it is: controls, blanks and
// everything outside ASCII.
bool isForbidden(char c) {
  // Where plain char is signed, bytes from 0x80 up are negative; the cast makes the range test see
  // their real value.
  unsigned char u = static_cast<unsigned char>(c);
  return u <= 0x20 || u >= 0x7F;
}

bool isRegNameChar(char c) {
  // The colon is absent because it ends the host in parseHost. "%" is allowed, and escapes in a
  // host stay undecoded.
  return isAsciiLetter(c) || isDigit(c) ||
         std::string_view("-._~%!$&'()*+,;=").find(c) != std::string_view::npos;
}

int defaultPort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

// The five components of a URI reference (RFC 3986, appendix B); the
// fragment is dropped.
struct Parts {
  // The flags tell an empty component from an absent one: "/a?" has an empty query and keeps its
  // "?" in join, "/a" has none.
  bool hasScheme = false, hasAuthority = false, hasQuery = false;
  std::string scheme, authority, path, query;
};

Parts split(std::string_view text) {
  Parts parts;
  // The fragment goes first, so that a ":", "/" or "?" inside it cannot be taken for a delimiter.
  std::size_t hash = text.find('#');
  if (hash != std::string_view::npos) text = text.substr(0, hash);
  // A colon ends a scheme only when it comes before any "/" or "?". "a/b:c" and "/p?u=x:y"
  // therefore have no scheme.
  std::size_t colon = text.find_first_of(":/?");
  if (colon != std::string_view::npos && colon > 0 && text[colon] == ':') {
    parts.hasScheme = true;
    parts.scheme = text.substr(0, colon);
    text.remove_prefix(colon + 1);
  }
  if (text.substr(0, 2) == "//") {
    text.remove_prefix(2);
    std::size_t end = text.find_first_of("/?");
    parts.hasAuthority = true;
    parts.authority = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  std::size_t question = text.find('?');
  parts.path = text.substr(0, question);
  if (question != std::string_view::npos) {
    parts.hasQuery = true;
    parts.query = text.substr(question + 1);
  }
  return parts;
}

std::string join(const Parts& parts) {
  std::string text;
  if (parts.hasScheme) text += parts.scheme + ":";
  if (parts.hasAuthority) text += "//" + parts.authority;
  text += parts.path;
  if (parts.hasQuery) text += "?" + parts.query;
  return text;
}

// RFC 3986, section 5.2.4.
std::string removeDotSegments(std::string_view in) {
  std::string out;
  while (!in.empty()) {
    if (in.substr(0, 3) == "../") {
      in.remove_prefix(3);
    } else if (in.substr(0, 2) == "./") {
      in.remove_prefix(2);
    } else if (in.substr(0, 3) == "/./") {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.substr(0, 4) == "/../" || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      // ".." also drops the last segment already written, with its slash. For "/a/b/../c", the
      // output "/a/b" shrinks to "/a" and the rest, "/c", gives "/a/c". With nothing left to drop,
      // the output stays empty, so ".." cannot climb above the root.
      std::size_t last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // The search starts at 1 to pass over the segment's own leading slash, so each round moves
      // one segment such as "/a".
      std::size_t next = in.find('/', 1);
      if (next == std::string_view::npos) next = in.size();
      out.append(in.substr(0, next));
      in.remove_prefix(next);
    }
  }
  return out;
}

// RFC 3986, section 5.2.3.
std::string merge(const Parts& base, const std::string& path) {
  if (base.hasAuthority && base.path.empty()) return "/" + path;
  // Everything after the base's last slash is replaced: "/a/b" with "c" gives "/a/c".
  std::size_t slash = base.path.rfind('/');
  return (slash == std::string::npos ? "" : base.path.substr(0, slash + 1)) + path;
}

std::string encodeForbidden(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // "%" is not forbidden, so existing escapes are not encoded twice: "a b%20c" becomes
    // "a%20b%20c".
    if (isForbidden(c)) {
      unsigned char u = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

bool parseHost(std::string_view text, Url* url, std::string* error) {
  std::size_t portColon;
  if (!text.empty() && text[0] == '[') {
    std::size_t close = text.find(']');
    std::string_view address = text.substr(1, close == std::string_view::npos ? 0 : close - 1);
    if (close == std::string_view::npos || address.empty() ||
        address.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
      *error = "bad IPv6 address";
      return false;
    }
    url->host = asciiLowerCase(address);
    // For "[::1]:8080" the bracket closes at 4, so the port colon is expected at 5. The host is
    // stored as "::1", and Url::authority puts the brackets back.
    portColon = close + 1;
    if (portColon < text.size() && text[portColon] != ':') {
      *error = "bad character after the IPv6 address";
      return false;
    }
  } else {
    portColon = text.find(':');
    std::string_view host = text.substr(0, portColon);
    if (host.empty()) {
      *error = "no host";
      return false;
    }
    for (char c : host) {
      if (!isRegNameChar(c)) {
        *error = "bad character in the host";
        return false;
      }
    }
    url->host = asciiLowerCase(host);
  }
  url->port = defaultPort(url->scheme);
  // No colon, or a colon with nothing after it, leaves the scheme's default port. The first test
  // also covers npos.
  if (portColon >= text.size() || portColon + 1 == text.size()) return true;
  std::string_view port = text.substr(portColon + 1);
  long value = 0;
  for (char c : port) {
    // Testing the value before each further digit keeps it below 655360, so a long run of digits
    // cannot overflow. A final value of 65536 is caught after the loop.
    if (!isDigit(c) || value > 65535) {
      *error = "bad port";
      return false;
    }
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) {
    *error = "bad port";
    return false;
  }
  url->port = static_cast<int>(value);
  return true;
}

}  // namespace

std::string asciiLowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string percentDecoded(std::string_view text) {
  auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%4" is copied as it is. Decoding is a
    // single pass: "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Url::path() const { return target.substr(0, target.find('?')); }

std::string Url::authority() const {
  std::string text;
  if (!userinfo.empty()) text += userinfo + "@";
  // parseHost lets a colon into the host only from a bracketed address, so a colon here means
  // IPv6.
  text += host.find(':') == std::string::npos ? host : "[" + host + "]";
  if (port != defaultPort(scheme)) text += ":" + std::to_string(port);
  return text;
}

std::string Url::text() const { return scheme + "://" + authority() + target; }

bool parseUrl(const std::string& text, Url* url, std::string* error) {
  for (char c : text) {
    if (isForbidden(c)) {
      *error = "blank, control character or non-ASCII byte in the URL";
      return false;
    }
  }
  Parts parts = split(text);
  // Built in a local and moved out only at the end, so a failed parse leaves the caller's `*url`
  // untouched.
  Url result;
  result.scheme = asciiLowerCase(parts.scheme);
  if (!parts.hasScheme || (result.scheme != "http" && result.scheme != "https")) {
    *error = "not an http or https URL";
    return false;
  }
  if (!parts.hasAuthority) {
    *error = "no host";
    return false;
  }
  std::string_view authority = parts.authority;
  // The last "@" separates the userinfo, so an earlier "@" belongs to it: "a@b@host" has the host
  // "host".
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    result.userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }
  if (!parseHost(authority, &result, error)) return false;
  result.target = parts.path.empty() ? "/" : parts.path;
  if (parts.hasQuery) result.target += "?" + parts.query;
  *url = std::move(result);
  return true;
}

Url parseUrl(const std::string& text) {
  Url url;
  std::string error;
  if (!parseUrl(text, &url, &error)) throw Failure(text + ": malformed URL: " + error);
  return url;
}

std::string resolveReference(const Url& base, const std::string& reference) {
  Parts ref = split(reference);
  // Only path and query are encoded, after the split. A forbidden byte in the authority stays, and
  // parseUrl refuses it later.
  ref.path = encodeForbidden(ref.path);
  ref.query = encodeForbidden(ref.query);
  Parts b = split(base.text());
  Parts t;
  if (ref.hasScheme) {
    t = ref;
    t.path = removeDotSegments(ref.path);
  } else {
    t.hasScheme = true;
    t.scheme = b.scheme;
    if (ref.hasAuthority) {
      t.hasAuthority = true;
      t.authority = ref.authority;
      t.path = removeDotSegments(ref.path);
      t.hasQuery = ref.hasQuery;
      t.query = ref.query;
    } else {
      t.hasAuthority = b.hasAuthority;
      t.authority = b.authority;
      if (ref.path.empty()) {
        t.path = b.path;
        t.hasQuery = ref.hasQuery || b.hasQuery;
        t.query = ref.hasQuery ? ref.query : b.query;
      } else {
        // Merging comes before the dot segments are removed, since ".." has to act on the base's
        // directories: "../c" against "/a/b" becomes "/a/../c", then "/c".
        t.path = removeDotSegments(ref.path[0] == '/' ? ref.path : merge(b, ref.path));
        t.hasQuery = ref.hasQuery;
        t.query = ref.query;
      }
    }
  }
  return join(t);
}
