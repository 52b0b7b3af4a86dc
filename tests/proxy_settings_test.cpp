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

TEST(ProxySettings, UnusableValueFailsAtCreationWithPasswordHidden) {
  struct Case {
    const char* name;
    const char* value;
    const char* text;
  } cases[] = {
      {"https_proxy", "socks5://proxy:1080",
       "https_proxy=socks5://proxy:1080: cannot use as a proxy: the scheme is not http or https"},
      {"HTTPS_PROXY", "http://", "https_proxy=http://: cannot use as a proxy: no host"},
      {"http_proxy", "proxy:99999", "http_proxy=proxy:99999: cannot use as a proxy: bad port"},
      {"http_proxy", "http://proxy:3128/path",
       "http_proxy=http://proxy:3128/path: cannot use as a proxy: a proxy is only a host and a "
       "port"},
      {"https_proxy", "http://bob:secret@proxy:port",
       "https_proxy=http://bob:****@proxy:port: cannot use as a proxy: bad port"},
      {"https_proxy", "bob:secret@pro xy",
       "https_proxy=bob:****@pro xy: cannot use as a proxy: blank, control character or "
       "non-ASCII byte in the URL"},
  };
  for (const Case& c : cases) EXPECT_EQ(creationFailure(Env{{c.name, c.value}}), c.text) << c.value;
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

TEST(ProxySettings, HidePassword) {
  struct Case {
    const char* proxy;
    const char* shown;
  } cases[] = {
      {"http://proxy:3128", "http://proxy:3128"},
      {"http://bob@proxy:3128", "http://bob@proxy:3128"},
      {"http://bob:secret@proxy:3128", "http://bob:****@proxy:3128"},
      {"bob:secret@proxy", "bob:****@proxy"},
      {"http://bob:se@cret@proxy:3128/x@y", "http://bob:****@proxy:3128/x@y"},
      {"http://proxy:3128/a:b@c", "http://proxy:3128/a:b@c"},
      {"http://bob:@proxy", "http://bob:****@proxy"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProxySettings::hidePassword(c.proxy), c.shown) << c.proxy;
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
