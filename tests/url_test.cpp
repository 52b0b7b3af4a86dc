/*
 * Checks URL parsing and the resolving of references against a base URL. Parsing either yields
 * normalized parts, which can be joined again into a URL, or throws a Failure that quotes the
 * input and gives a reason. Resolving takes a parsed base and a raw reference and returns a
 * string, which need not be an http URL.
 */
#include "platform/url.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

TEST(ParseUrl, TakesTheUrlApart) {
  // Scheme and host are lowercased while userinfo keeps its case. A missing or empty port becomes
  // the scheme's default, 443 or 80, and a default port is left out when the URL is joined again.
  // An empty path becomes "/", the fragment is dropped, and an IPv6 host is stored without its
  // brackets, which come back in the joined text.
  struct Case {
    const char* text;
    std::string scheme, userinfo, host;
    int port;
    std::string target, recomposed;
  } cases[] = {
      {"https://www.journal.example/misc/fdata.bml?user=bob", "https", "", "www.journal.example",
       443, "/misc/fdata.bml?user=bob", "https://www.journal.example/misc/fdata.bml?user=bob"},
      {"HTTP://User:Pw@Host.Example:8080", "http", "User:Pw", "host.example", 8080, "/",
       "http://User:Pw@host.example:8080/"},
      {"https://h.example:443/a", "https", "", "h.example", 443, "/a", "https://h.example/a"},
      {"https://h.example:/a", "https", "", "h.example", 443, "/a", "https://h.example/a"},
      {"http://h.example?q=1#frag", "http", "", "h.example", 80, "/?q=1", "http://h.example/?q=1"},
      {"https://[::1]:8443/x", "https", "", "::1", 8443, "/x", "https://[::1]:8443/x"},
      {"http://127.0.0.1:65535/", "http", "", "127.0.0.1", 65535, "/", "http://127.0.0.1:65535/"},
  };
  for (const Case& c : cases) {
    Url url = parseUrl(c.text);
    EXPECT_EQ(url.scheme, c.scheme) << c.text;
    EXPECT_EQ(url.userinfo, c.userinfo) << c.text;
    EXPECT_EQ(url.host, c.host) << c.text;
    EXPECT_EQ(url.port, c.port) << c.text;
    EXPECT_EQ(url.target, c.target) << c.text;
    EXPECT_EQ(url.text(), c.recomposed) << c.text;
  }
}

// Ports run from 1 to 65535, so 0 and 65536 mark both edges. The 20-digit port does not fit in 64
// bits and must still give "bad port" rather than wrap into range.
TEST(ParseUrl, MalformedUrlsFailNamingTheUrl) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "not an http or https URL"},
      {"www.journal.example/misc", "not an http or https URL"},
      {"ftp://h.example/", "not an http or https URL"},
      {"https:/h.example/", "no host"},
      {"https:///path", "no host"},
      {"https://:443/", "no host"},
      {"https://h.example:0/", "bad port"},
      {"https://h.example:65536/", "bad port"},
      {"https://h.example:99999999999999999999/", "bad port"},
      {"https://h.example:8x/", "bad port"},
      {"https://h^example/", "bad character in the host"},
      {"https://[::1/", "bad IPv6 address"},
      {"https://[::1]x/", "bad character after the IPv6 address"},
      {"https://www.journal example/", "blank, control character or non-ASCII byte in the URL"},
      {"https://h.example/a\tb", "blank, control character or non-ASCII byte in the URL"},
      {"https://h.example/\xC3\xA9", "blank, control character or non-ASCII byte in the URL"},
  };
  for (const Case& c : cases) {
    try {
      parseUrl(c.text);
      // ADD_FAILURE does not leave the test, so one URL that parses by mistake does not hide the
      // rows after it.
      ADD_FAILURE() << c.text << ": parsed";
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), std::string(c.text) + ": malformed URL: " + c.reason);
    }
  }
}

// A relative path replaces what follows the last slash of the base path, then dot segments are
// removed: "../g" on /b/c/d;p becomes /b/c/../g and so /b/g. Surplus ".." segments stop at the
// root. Dots in a query stay, fragments are dropped, and a reference with its own scheme is
// returned as it stands, even "http:g". Blanks and non-ASCII bytes are percent-encoded, which
// parseUrl would otherwise reject.
TEST(ResolveReference, FollowsTheRfc3986Examples) {
  const Url base = parseUrl("http://a/b/c/d;p?q");
  struct Case {
    const char* reference;
    const char* resolved;
  } cases[] = {
      {"g:h", "g:h"},
      {"https://other.example/x?y", "https://other.example/x?y"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"//g:81/x/../y", "http://g:81/y"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q"},
      {"g#s", "http://a/b/c/g"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"http:g", "http:g"},
      {"a b/\xC3\xA9", "http://a/b/c/a%20b/%C3%A9"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolveReference(base, c.reference), c.resolved) << c.reference;
}

// A base without a path still needs a slash before the reference. Userinfo, a port other than the
// default and IPv6 brackets have to survive into the result.
TEST(ResolveReference, BaseWithoutPathOrWithPort) {
  EXPECT_EQ(resolveReference(parseUrl("https://h.example"), "g"), "https://h.example/g");
  EXPECT_EQ(resolveReference(parseUrl("https://u@h.example:8443/a/b"), "c"),
            "https://u@h.example:8443/a/c");
  EXPECT_EQ(resolveReference(parseUrl("https://[::1]:8443/a"), "/b"), "https://[::1]:8443/b");
}
