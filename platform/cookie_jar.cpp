/*
 * Parses Set-Cookie values into stored cookies and picks the ones that go back with a later
 * request. store splits the value at semicolons, settles expiry, domain and path, and then adds,
 * replaces or deletes an entry of cookies_. header filters that list by host, path and scheme and
 * joins what is left. Both use domainMatches, so the rule that lets a host set a domain cookie
 * also decides which hosts receive it. Expiry is judged when a cookie is stored, not when it is
 * sent.
 */
#include "platform/cookie_jar.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

std::string_view trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

bool isIpAddress(const std::string& host) {
  return host.find(':') != std::string::npos ||
         host.find_first_not_of("0123456789.") == std::string::npos;
}

// The dot check stops a bare suffix from matching: for domain "ab.c", host "x.ab.c" passes and
// "xab.c" does not. An IP address matches only itself, since its parts are not nested domains.
bool domainMatches(const std::string& host, const std::string& domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.' && !isIpAddress(host);
}

// Cookie path "/a" covers "/a" and "/a/b" but not "/ab". The last index is in range because the
// request path is strictly longer by then.
bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
  if (!requestPath.starts_with(cookiePath)) return false;
  return requestPath.size() == cookiePath.size() || cookiePath.ends_with('/') ||
         requestPath[cookiePath.size()] == '/';
}

std::string defaultPath(const std::string& requestPath) {
  std::size_t slash = requestPath.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return requestPath.substr(0, slash);
}

bool isDigits(std::string_view text, std::size_t min, std::size_t max) {
  return text.size() >= min && text.size() <= max &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// A cookie date (RFC 6265, section 5.1.1), or nothing when it is not one.
std::optional<std::chrono::sys_seconds> parseCookieDate(std::string_view text) {
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  auto isDelimiter = [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    // The colon, 0x3A, is left out so that a time such as 08:49:37 stays one token.
    return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) ||
           (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
  };
  // Each field is filled once, by the first token that fits it and no earlier branch, so "06 Nov
  // 94" reads 06 as the day and 94 as the year.
  std::optional<int> hour, minute, second, day, month, year;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isDelimiter(text[i])) ++i;
    std::size_t end = i;
    while (end < text.size() && !isDelimiter(text[end])) ++end;
    std::string_view token = text.substr(i, end - i);
    i = end;
    if (token.empty()) continue;
    const char* const* monthIt;
    std::size_t c1 = token.find(':'), c2 = token.find(':', c1 + 1);
    if (!hour && c1 != std::string_view::npos && c2 != std::string_view::npos &&
        isDigits(token.substr(0, c1), 1, 2) && isDigits(token.substr(c1 + 1, c2 - c1 - 1), 1, 2) &&
        isDigits(token.substr(c2 + 1), 1, 2)) {
      hour = number(token.substr(0, c1));
      minute = number(token.substr(c1 + 1, c2 - c1 - 1));
      second = number(token.substr(c2 + 1));
    } else if (!day && isDigits(token, 1, 2)) {
      day = number(token);
    } else if (!month && token.size() >= 3 &&
               (monthIt = std::find(std::begin(kMonths), std::end(kMonths),
                                    asciiLowerCase(token.substr(0, 3)))) != std::end(kMonths)) {
      month = static_cast<int>(monthIt - std::begin(kMonths)) + 1;
    } else if (!year && isDigits(token, 2, 4)) {
      year = number(token);
      // 94 becomes 1994 and 69 becomes 2069; 100 stays as it is and fails the 1601 check below.
      if (*year >= 70 && *year <= 99) *year += 1900;
      if (*year < 70) *year += 2000;
    }
  }
  // minute and second are set together with hour, so testing hour covers all three.
  if (!hour || !day || !month || !year || *year < 1601 || *day < 1 || *day > 31 || *hour > 23 ||
      *minute > 59 || *second > 59)
    return std::nullopt;
  using namespace std::chrono;
  year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                      std::chrono::day{static_cast<unsigned>(*day)}};
  if (!date.ok()) return std::nullopt;
  return sys_days{date} + hours{*hour} + minutes{*minute} + seconds{*second};
}

}  // namespace

void CookieJar::store(const Url& from, std::string_view setCookie) {
  std::size_t semicolon = setCookie.find(';');
  std::string_view pair = setCookie.substr(0, semicolon);
  std::size_t equals = pair.find('=');
  // Text without an equals sign is dropped. The split is at the first one, so "a=b=c" has the
  // value "b=c".
  if (equals == std::string_view::npos) return;
  Cookie cookie;
  cookie.name = trim(pair.substr(0, equals));
  cookie.value = trim(pair.substr(equals + 1));
  if (cookie.name.empty()) return;

  bool expired = false;
  bool haveMaxAge = false;
  std::string_view attributes =
      semicolon == std::string_view::npos ? std::string_view() : setCookie.substr(semicolon + 1);
  while (!attributes.empty()) {
    std::size_t end = attributes.find(';');
    std::string_view attribute = attributes.substr(0, end);
    attributes.remove_prefix(end == std::string_view::npos ? attributes.size() : end + 1);
    std::size_t eq = attribute.find('=');
    std::string key = asciiLowerCase(trim(attribute.substr(0, eq)));
    std::string_view value =
        eq == std::string_view::npos ? std::string_view() : trim(attribute.substr(eq + 1));
    if (key == "domain" && !value.empty()) {
      if (value[0] == '.') value.remove_prefix(1);
      cookie.domain = asciiLowerCase(value);
      cookie.hostOnly = false;
    } else if (key == "path" && !value.empty() && value[0] == '/') {
      cookie.path = value;
    } else if (key == "secure") {
      cookie.secure = true;
    } else if (key == "max-age" && !value.empty()) {
      std::string_view digits = value[0] == '-' ? value.substr(1) : value;
      // The digits are only inspected, not converted, so a long value cannot overflow; "0", "00"
      // and "-5" all expire the cookie.
      if (isDigits(digits, 1, digits.size())) {
        haveMaxAge = true;
        expired = value[0] == '-' || digits.find_first_not_of('0') == std::string_view::npos;
      }
    } else if (key == "expires" && !haveMaxAge) {
      // An unreadable date leaves expired as it was. A valid Max-Age wins in either order: seen
      // first it blocks this branch, seen later it overwrites expired.
      if (auto date = parseCookieDate(value)) expired = *date <= std::chrono::system_clock::now();
    }
  }

  // Settled before the list is touched, so a domain that does not match the sending host can
  // neither set nor delete a cookie.
  if (cookie.hostOnly) {
    cookie.domain = from.host;
  } else if (!domainMatches(from.host, cookie.domain)) {
    return;
  }
  if (cookie.path.empty()) cookie.path = defaultPath(from.path());

  // Name, domain and path together identify a cookie. Replacing in place keeps its position, which
  // header uses to break ties.
  auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) {
    return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
  });
  if (expired) {
    if (same != cookies_.end()) cookies_.erase(same);
  } else if (same != cookies_.end()) {
    *same = std::move(cookie);
  } else {
    cookies_.push_back(std::move(cookie));
  }
}

std::string CookieJar::header(const Url& to) const {
  // Pointers avoid copying the cookies and stay valid because cookies_ does not change during this
  // const method.
  std::vector<const Cookie*> matching;
  std::string path = to.path();
  for (const Cookie& c : cookies_) {
    bool domainOk = c.hostOnly ? to.host == c.domain : domainMatches(to.host, c.domain);
    if (domainOk && pathMatches(path, c.path) && (!c.secure || to.isHttps()))
      matching.push_back(&c);
  }
  // Longer paths first; among equals, the order in which they were set.
  std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
    return a->path.size() > b->path.size();
  });
  std::string header;
  for (const Cookie* c : matching) {
    if (!header.empty()) header += "; ";
    header += c->name + "=" + c->value;
  }
  return header;
}
