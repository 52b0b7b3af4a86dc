#include "platform/proxy_settings.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

namespace {

using Env = ProxySettings::Environment;

const Url kHttps = parseUrl("https://www.journal.example/misc/fdata.bml?user=bob");
const Url kHttp = parseUrl("http://www.journal.example/");

std::string creationFailure(const ProxySettings::Environment& environment) {
  try {
    ProxySettings settings(environment);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "no failure";
}

}  // namespace

TEST(ProxySettings, NoVariablesMeansDirect) {
  ProxySettings settings(Env{{"PATH", "/bin"}});
  EXPECT_EQ(settings.proxyFor(kHttps), "");
  EXPECT_EQ(settings.proxyFor(kHttp), "");
}

TEST(ProxySettings, ProxyChosenByTheRequestScheme) {
  ProxySettings settings(
      Env{{"https_proxy", "http://tls-proxy:3128"}, {"http_proxy", "plain:8080"}});
  EXPECT_EQ(settings.proxyFor(kHttps), "http://tls-proxy:3128");
  EXPECT_EQ(settings.proxyFor(kHttp), "http://plain:8080");
  EXPECT_EQ(ProxySettings(Env{{"http_proxy", "http://plain:8080"}}).proxyFor(kHttps), "");
}

TEST(ProxySettings, WhichVariableOfTheName) {
  struct Case {
    const char* label;
    ProxySettings::Environment environment;
    std::string proxy;
  } cases[] = {
      {"lower case wins over upper case",
       {{"HTTPS_PROXY", "http://upper:1"}, {"https_proxy", "http://lower:2"}},
       "http://lower:2"},
      {"upper case alone", {{"HTTPS_PROXY", "http://upper:1"}}, "http://upper:1"},
      {"mixed case alone", {{"Https_Proxy", "http://mixed:1"}}, "http://mixed:1"},
      {"first of several mixed",
       {{"HTTPS_proxy", "http://first:1"}, {"https_PROXY", "http://second:2"}},
       "http://first:1"},
      {"empty lower case means none", {{"https_proxy", ""}, {"HTTPS_PROXY", "http://u:1"}}, ""},
      {"other names ignored", {{"xhttps_proxy", "http://x:1"}, {"https_proxyx", "http://y:1"}}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProxySettings(c.environment).proxyFor(kHttps), c.proxy) << c.label;
}

TEST(ProxySettings, ValueNormalised) {
  struct Case {
    const char* value;
    const char* proxy;
  } cases[] = {
      {"proxy.example", "http://proxy.example"},
      {"proxy.example:3128", "http://proxy.example:3128"},
      {"HTTP://Proxy.Example:3128/", "http://proxy.example:3128"},
      {"https://proxy.example:443", "https://proxy.example"},
      {"http://user:pa%40ss@proxy.example:3128", "http://user:pa%40ss@proxy.example:3128"},
      {"http://[::1]:3128", "http://[::1]:3128"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProxySettings(Env{{"https_proxy", c.value}}).proxyFor(kHttps), c.proxy) << c.value;
}

TEST(ProxySettings, UnusableValueFailsAtCreationNamingTheVariableAsSet) {
  struct Case {
    const char* name;
    const char* value;
    const char* text;
  } cases[] = {
      {"https_proxy", "socks5://proxy:1080",
       "https_proxy=socks5://proxy:1080: cannot use as a proxy: the scheme is not http or https"},
      {"HTTPS_PROXY", "http://", "HTTPS_PROXY=http://: cannot use as a proxy: no host"},
      {"Http_Proxy", "proxy:99999", "Http_Proxy=proxy:99999: cannot use as a proxy: bad port"},
      {"http_proxy", "http://proxy:3128/path",
       "http_proxy=http://proxy:3128/path: cannot use as a proxy: a proxy is only a host and a "
       "port"},
  };
  for (const Case& c : cases) EXPECT_EQ(creationFailure(Env{{c.name, c.value}}), c.text) << c.value;
}

TEST(ProxySettings, NoSecretInACreationFailure) {
  struct Case {
    const char* label;
    const char* name;
    const char* value;
    const char* secret;
    const char* text;
  } cases[] = {
      {"password", "https_proxy", "http://bob:s3cret@proxy:port", "s3cret",
       "https_proxy=http://****@proxy:port: cannot use as a proxy: bad port"},
      {"password with #", "https_proxy", "http://bob:s3c#ret@proxy:3128", "s3c",
       "https_proxy=http://****@proxy:3128: cannot use as a proxy: bad port"},
      {"password with /", "https_proxy", "http://bob:s3c/ret@proxy:3128", "s3c",
       "https_proxy=http://****@proxy:3128: cannot use as a proxy: bad port"},
      {"password with ?", "https_proxy", "http://bob:s3c?ret@proxy:3128", "s3c",
       "https_proxy=http://****@proxy:3128: cannot use as a proxy: bad port"},
      {"password with @", "https_proxy", "http://bob:s3c@ret@proxy:port", "ret",
       "https_proxy=http://****@proxy:port: cannot use as a proxy: bad port"},
      {"token as the user", "https_proxy", "http://T0KEN@proxy:port", "T0KEN",
       "https_proxy=http://****@proxy:port: cannot use as a proxy: bad port"},
      {"encoded colon in the user", "https_proxy", "http://bob%3As3cret@proxy:port", "s3cret",
       "https_proxy=http://****@proxy:port: cannot use as a proxy: bad port"},
      {"no scheme", "https_proxy", "bob:s3cret@pro xy", "s3cret",
       "https_proxy=****@pro xy: cannot use as a proxy: blank, control character or non-ASCII "
       "byte in the URL"},
      {"no scheme, :// in the password", "https_proxy", "bob:s3c://ret@proxy", "s3c",
       "https_proxy=****@proxy: cannot use as a proxy: the scheme is not http or https"},
      {"upper-case name", "HTTPS_PROXY", "http://bob:s3cret@proxy:port", "s3cret",
       "HTTPS_PROXY=http://****@proxy:port: cannot use as a proxy: bad port"},
      {"mixed-case http_proxy", "HTTP_Proxy", "http://bob:s3cret@[bad", "s3cret",
       "HTTP_Proxy=http://****@[bad: cannot use as a proxy: bad IPv6 address"},
  };
  for (const Case& c : cases) {
    std::string text = creationFailure(Env{{c.name, c.value}});
    EXPECT_EQ(text, c.text) << c.label;
    EXPECT_EQ(text.find(c.secret), std::string::npos) << c.label;
    EXPECT_EQ(text.find("bob"), std::string::npos) << c.label;
  }
}

TEST(ProxySettings, NoProxyMatchesHostsAndSubdomains) {
  struct Case {
    const char* noProxy;
    const char* host;
    bool direct;
  } cases[] = {
      {"*", "www.journal.example", true},
      {"www.journal.example", "www.journal.example", true},
      {"WWW.Journal.Example", "www.journal.example", true},
      {"journal.example", "www.journal.example", true},
      {".journal.example", "www.journal.example", true},
      {".journal.example", "journal.example", true},
      {"journal.example:443", "www.journal.example", true},
      {"other.example, journal.example ", "www.journal.example", true},
      {" , ,journal.example", "www.journal.example", true},
      {"ournal.example", "www.journal.example", false},
      {"www.journal.example.org", "www.journal.example", false},
      {"sub.www.journal.example", "www.journal.example", false},
      {"*.journal.example", "www.journal.example", false},
      {"", "www.journal.example", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"::1", "::1", true},
      {"[::1]:8443", "::1", true},
  };
  for (const Case& c : cases) {
    ProxySettings settings(Env{{"https_proxy", "http://p:1"}, {"no_proxy", c.noProxy}});
    Url url = parseUrl(std::string("https://") +
                       (std::string(c.host).find(':') != std::string::npos
                            ? "[" + std::string(c.host) + "]"
                            : std::string(c.host)) +
                       "/");
    EXPECT_EQ(settings.proxyFor(url), c.direct ? "" : "http://p:1")
        << "no_proxy=" << c.noProxy << " host " << c.host;
  }
}

TEST(ProxySettings, NoProxyTakenInAnyCaseAndForBothSchemes) {
  ProxySettings settings(Env{{"https_proxy", "http://p:1"},
                             {"http_proxy", "http://p:2"},
                             {"NO_PROXY", "journal.example"}});
  EXPECT_EQ(settings.proxyFor(kHttps), "");
  EXPECT_EQ(settings.proxyFor(kHttp), "");
}

TEST(ProxySettings, HideUserInfo) {
  struct Case {
    const char* proxy;
    const char* shown;
  } cases[] = {
      {"http://proxy:3128", "http://proxy:3128"},
      {"proxy:3128", "proxy:3128"},
      {"http://bob@proxy:3128", "http://****@proxy:3128"},
      {"http://bob:secret@proxy:3128", "http://****@proxy:3128"},
      {"bob:secret@proxy", "****@proxy"},
      {"http://bob:se@cret@proxy:3128", "http://****@proxy:3128"},
      {"http://bob:se/c?r#et@proxy:3128", "http://****@proxy:3128"},
      {"http://bob:@proxy", "http://****@proxy"},
      {"bob:s://ecret@proxy", "****@proxy"},
      {"http://proxy:3128/a:b@c", "http://****@c"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProxySettings::hideUserInfo(c.proxy), c.shown) << c.proxy;
}

TEST(ProxySettings, ShowsUserInfo) {
  struct Case {
    const char* text;
    const char* proxy;
    bool shows;
  } cases[] = {
      {"Unsupported proxy syntax in 'http://bob:pw@bad_host!:3128'", "http://bob:pw@bad_host!:3128",
       true},
      {"Failed to connect to 127.0.0.1 port 3128", "http://bob:s3cret@127.0.0.1:3128", false},
      {"Failed to connect to 127.0.0.1 port 3128", "http://127.0.0.1:3128", false},
      {"user bob:s3cret refused", "http://bob%3As3cret@proxy", true},
      {"password p@ss", "http://bob:p%40ss@proxy", true},
      {"token T0KEN", "http://T0KEN@proxy", true},
      {"no password here", "http://bob:@proxy", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProxySettings::showsUserInfo(c.text, c.proxy), c.shows) << c.text;
}

TEST(ProxySettings, PreferredProxyWinsPerSchemeWithItsOwnBypassList) {
  // The fallback has a proxy for both schemes and bypasses fallback.example;
  // the preferred settings bypass preferred.example.
  const Env fallback{{"https_proxy", "http://fallback-tls:1"},
                     {"http_proxy", "http://fallback-plain:2"},
                     {"no_proxy", "fallback.example"}};
  const Url urls[] = {
      parseUrl("https://www.journal.example/"), parseUrl("https://preferred.example/"),
      parseUrl("https://fallback.example/"),    parseUrl("http://www.journal.example/"),
      parseUrl("http://preferred.example/"),    parseUrl("http://fallback.example/"),
  };
  const std::string fallbackTls = "http://fallback-tls:1",
                    fallbackPlain = "http://fallback-plain:2", tls = "http://tls:3",
                    plain = "http://plain:4";
  struct Case {
    const char* label;
    Env preferred;
    std::string proxies[6];  // for each of `urls`
  } cases[] = {
      {"https only",
       {{"https_proxy", tls}, {"no_proxy", "preferred.example"}},
       {tls, "", tls, fallbackPlain, fallbackPlain, ""}},
      {"http only",
       {{"HTTP_PROXY", plain}, {"no_proxy", "preferred.example"}},
       {fallbackTls, fallbackTls, "", plain, "", plain}},
      {"both",
       {{"https_proxy", tls}, {"http_proxy", plain}, {"no_proxy", "preferred.example"}},
       {tls, "", tls, plain, "", plain}},
      {"neither, its no_proxy unused",
       {{"no_proxy", "preferred.example"}, {"https_proxy", ""}},
       {fallbackTls, fallbackTls, "", fallbackPlain, fallbackPlain, ""}},
  };
  for (const Case& c : cases) {
    ProxySettings settings =
        ProxySettings::preferring(ProxySettings(c.preferred), [&] { return fallback; });
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(settings.proxyFor(urls[i]), c.proxies[i]) << c.label << ": " << urls[i].text();
  }
  EXPECT_EQ(ProxySettings::preferring(ProxySettings(), [] { return Env{}; }).proxyFor(kHttps), "");
}

TEST(ProxySettings, FallbackReadAndCheckedOnlyWhereItIsUsed) {
  const ProxySettings both(Env{{"https_proxy", "http://tls:3"}, {"http_proxy", "http://plain:4"}});
  bool called = false;
  ProxySettings::preferring(both, [&] {
    called = true;
    return Env{};
  });
  EXPECT_FALSE(called);

  const ProxySettings httpsOnly(Env{{"https_proxy", "http://tls:3"}});
  const ProxySettings httpOnly(Env{{"http_proxy", "http://plain:4"}});
  ProxySettings settings = ProxySettings::preferring(httpsOnly, [] {
    return Env{{"HTTPS_PROXY", "socks5://unused:1080"}, {"http_proxy", "http://fallback:2"}};
  });
  EXPECT_EQ(settings.proxyFor(kHttps), "http://tls:3");
  EXPECT_EQ(settings.proxyFor(kHttp), "http://fallback:2");
  auto unusableAndUsed = [] { return Env{{"https_proxy", "socks5://used:1080"}}; };
  EXPECT_THROW(ProxySettings::preferring(httpOnly, unusableAndUsed), Failure);
}
