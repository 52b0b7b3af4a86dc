// The POSIX transport's part in the proxy settings: libcurl's own parser
// judges each proxy value when the settings are made.
#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/proxy_settings.h"

TEST(CurlTransport, ProxyThatLibcurlRefusesFailsTheSettings) {
  struct Case {
    const char* value;
    const char* text;
  } cases[] = {
      {"http://bob:s3cret@bad_host!:3128",
       "https_proxy=http://****@bad_host!:3128: cannot use as a proxy: libcurl refuses it: Bad "
       "hostname"},
      {"bad_host!:3128",
       "https_proxy=bad_host!:3128: cannot use as a proxy: libcurl refuses it: Bad hostname"},
  };
  for (const Case& c : cases) {
    try {
      ProxySettings settings(ProxySettings::Environment{{"https_proxy", c.value}});
      ADD_FAILURE() << c.value << ": no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.what(), std::string(c.text)) << c.value;
    }
  }
  EXPECT_EQ(transportRefusesProxy("http://bob:pa%23ss@proxy.example:3128"), "");
  EXPECT_EQ(transportRefusesProxy("http://[::1]:3128"), "");
}
