/*
 * Pins down which stored cookies CookieJar sends back, by syntax, domain, path, Secure and expiry.
 * The tests feed in Set-Cookie values and compare the whole Cookie header, so the order of the
 * pairs is checked as well. Each test gets a new fixture and thus an empty jar.
 */
#include "platform/cookie_jar.h"

#include <gtest/gtest.h>

namespace {

// A jar filled from responses of one host; header() asks for another URL.
class CookieJarTest : public testing::Test {
 protected:
  // With both defaults a cookie is set and asked for at the same URL, so it matches without any
  // attributes.
  void set(const std::string& setCookie, const std::string& from = kFrom) {
    jar.store(parseUrl(from), setCookie);
  }
  std::string header(const std::string& to = kFrom) const { return jar.header(parseUrl(to)); }

  static constexpr const char* kFrom = "https://www.example.com/dir/page?x=1";
  CookieJar jar;
};

TEST_F(CookieJarTest, EmptyJarGivesNoHeader) { EXPECT_EQ(header(), ""); }

// Blanks around name and value are dropped and those inside the value kept; an empty value still
// sends its "=".
TEST_F(CookieJarTest, NameValuePairsJoinedInTheOrderSet) {
  set("a=1");
  set(" b = two words ; HttpOnly");
  set("c=");
  EXPECT_EQ(header(), "a=1; b=two words; c=");
}

TEST_F(CookieJarTest, MalformedSetCookieIsIgnored) {
  set("no-equals-sign");
  set("=nameless");
  set("");
  EXPECT_EQ(header(), "");
}

TEST_F(CookieJarTest, SameNameDomainAndPathReplacesTheValue) {
  set("a=1");
  set("b=2");
  set("a=3");
  // The replaced cookie keeps its old place: "a" comes first although it was set last.
  EXPECT_EQ(header(), "a=3; b=2");
}

// A cookie without Domain goes back to its own host only, one with Domain to the subdomains too. A
// Domain that does not cover the setting host is refused, whether foreign or deeper than the host.
// The "badexample.com" row fails if matching is a bare suffix test without the dot.
TEST_F(CookieJarTest, DomainMatching) {
  set("host=1");
  set("dom=2; Domain=.Example.COM");
  set("foreign=3; Domain=other.com");
  set("sub=4; Domain=sub.www.example.com");
  struct Case {
    const char* to;
    const char* header;
  } cases[] = {
      {"https://www.example.com/dir", "host=1; dom=2"},
      {"https://WWW.EXAMPLE.COM/dir", "host=1; dom=2"},
      {"https://example.com/dir", "dom=2"},
      {"https://a.b.example.com/dir", "dom=2"},
      {"https://sub.www.example.com/dir", "dom=2"},
      {"https://badexample.com/dir", ""},
      {"https://other.com/dir", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(header(c.to), c.header) << c.to;
}

TEST_F(CookieJarTest, IpAddressHostGetsNoDomainCookieForASuffix) {
  set("a=1; Domain=0.0.1", "http://10.0.0.1/");
  set("b=2; Domain=10.0.0.1", "http://10.0.0.1/");
  EXPECT_EQ(header("http://10.0.0.1/"), "b=2");
}

// Longer paths come first, and equal ones in the order set. A match must end at a segment
// boundary, so "/dir" does not cover "/directory", and "/dir/sub/" does not cover "/dir/sub".
TEST_F(CookieJarTest, PathMatchingAndDefaultPath) {
  set("dflt=1");  // from /dir/page: path /dir
  set("root=2; Path=/");
  set("deep=3; Path=/dir/sub/");
  set("bad=4; Path=relative");  // not a path: the default applies
  struct Case {
    const char* to;
    const char* header;
  } cases[] = {
      {"https://www.example.com/dir", "dflt=1; bad=4; root=2"},
      {"https://www.example.com/dir/", "dflt=1; bad=4; root=2"},
      {"https://www.example.com/dir/sub/x", "deep=3; dflt=1; bad=4; root=2"},
      {"https://www.example.com/dir/sub", "dflt=1; bad=4; root=2"},
      {"https://www.example.com/directory", "root=2"},
      {"https://www.example.com/", "root=2"},
  };
  for (const Case& c : cases) EXPECT_EQ(header(c.to), c.header) << c.to;
}

// Nothing is left of "/page" before its last slash, so the default has to be "/" and not an empty
// path.
TEST_F(CookieJarTest, DefaultPathOfARootLevelPageIsRoot) {
  set("a=1", "https://www.example.com/page");
  EXPECT_EQ(header("https://www.example.com/other/x"), "a=1");
}

TEST_F(CookieJarTest, SecureCookieOnlyOverHttps) {
  set("s=1; Secure; Path=/");
  set("p=2; Path=/");
  EXPECT_EQ(header("https://www.example.com/"), "s=1; p=2");
  EXPECT_EQ(header("http://www.example.com/"), "p=2");
}

// Max-Age wins over Expires in either order, and a value that cannot be read is ignored. The first
// three Expires rows give one instant in the three HTTP date forms. The rows dated 2100 rely on
// the real clock being earlier.
TEST_F(CookieJarTest, ExpiryDeletesOrKeeps) {
  struct Case {
    const char* attributes;
    bool kept;
  } cases[] = {
      {"", true},
      {"; Max-Age=0", false},
      {"; max-age=000", false},
      {"; Max-Age=-1", false},
      {"; Max-Age=3600", true},
      {"; Max-Age=soon", true},
      {"; Expires=Sun, 06 Nov 1994 08:49:37 GMT", false},
      {"; expires=Sunday, 06-Nov-94 08:49:37 GMT", false},
      {"; Expires=Sun Nov  6 08:49:37 1994", false},
      {"; Expires=Thu, 01 Jan 1970 00:00:00 GMT", false},
      {"; Expires=Fri, 31 Dec 2100 23:59:59 GMT", true},
      {"; Expires=not a date", true},
      {"; Expires=Sun, 06 Nov 1994 08:49:37 GMT; Max-Age=3600", true},
      {"; Max-Age=3600; Expires=Sun, 06 Nov 1994 08:49:37 GMT", true},
      {"; Expires=Fri, 31 Dec 2100 23:59:59 GMT; Max-Age=0", false},
  };
  for (const Case& c : cases) {
    // A new jar for each row keeps a cookie from an earlier row out of the result.
    CookieJar fresh;
    fresh.store(parseUrl(kFrom), std::string("x=1") + c.attributes);
    EXPECT_EQ(fresh.header(parseUrl(kFrom)), c.kept ? "x=1" : "") << c.attributes;
  }
}

// Deletion needs the same path as well as the same name, so the expired "b" for "/other" leaves
// the one for "/" alone.
TEST_F(CookieJarTest, ExpiredCookieDeletesItsNamesake) {
  set("a=1; Path=/");
  set("b=2; Path=/");
  set("a=gone; Path=/; Max-Age=0");
  set("b=gone; Path=/other; Max-Age=0");  // another path: another cookie
  EXPECT_EQ(header(), "b=2");
}

}  // namespace
