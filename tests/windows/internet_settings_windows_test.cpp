// The registry's proxy values as proxy environment variables.
#include "platform/internet_settings_windows.h"

#include <gtest/gtest.h>

// A plain server serves both schemes, while a list gives each scheme its own and drops ftp.
// Without an enabled server the bypass list is ignored.
TEST(InternetSettings, ProxyValuesReadAsTheEnvironmentVariables) {
  using Env = ProxySettings::Environment;
  struct Case {
    bool enabled;
    const char* server;
    // Entries are rejoined with commas and "*.corp.example" loses its star. "<local>" and "10.*"
    // are dropped, but a lone "*" stays.
    const char* bypass;
    Env environment;
  } cases[] = {
      {false, "proxy:8080", "", {}},
      {true, "", "a.example", {}},
      {true, "proxy:8080", "", {{"https_proxy", "proxy:8080"}, {"http_proxy", "proxy:8080"}}},
      {true,
       " http=plain:80; https=secure:443 ;ftp=f:21",
       "",
       {{"https_proxy", "secure:443"}, {"http_proxy", "plain:80"}}},
      {true, "http=plain:80", "", {{"http_proxy", "plain:80"}}},
      {true,
       "proxy:8080",
       "inside.example; *.corp.example;<local>;10.*;*",
       {{"https_proxy", "proxy:8080"},
        {"http_proxy", "proxy:8080"},
        {"no_proxy", "inside.example,.corp.example,*"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(proxyEnvironmentFrom(c.enabled, c.server, c.bypass), c.environment)
        << c.enabled << " " << c.server << " / " << c.bypass;
  }
}
