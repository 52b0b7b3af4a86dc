#include "platform/https_client.h"

#include <gtest/gtest.h>

#include <map>

#include "gzip_data.h"
#include "platform/failure.h"

namespace {

// A scripted server: one response per URL, and a log of every hop sent.
class FakeTransport : public Transport {
 public:
  std::map<std::string, HopResponse> responses;
  std::vector<HopRequest> sent;

  HopResponse send(const HopRequest& request) override {
    sent.push_back(request);
    auto it = responses.find(request.url);
    if (it == responses.end()) throw Failure(request.url + ": no such page in the script");
    return it->second;
  }
};

HopResponse page(const std::string& body) {
  HopResponse response;
  response.status = 200;
  response.body = body;
  return response;
}

HopResponse redirect(long status, const std::string& location,
                     std::vector<std::string> setCookies = {}) {
  HopResponse response;
  response.status = status;
  response.location = location;
  response.setCookies = std::move(setCookies);
  response.body = "moved";
  return response;
}

class HttpsClientTest : public testing::Test {
 protected:
  void makeClient(ProxySettings proxies = ProxySettings()) {
    auto owned = std::make_unique<FakeTransport>();
    transport = owned.get();
    transport->responses = std::move(script);
    client = std::make_unique<HttpsClient>(std::move(owned), std::move(proxies));
  }
  std::vector<std::string> urlsSent() const {
    std::vector<std::string> urls;
    for (const HopRequest& r : transport->sent) urls.push_back(r.url);
    return urls;
  }
  std::string failureOf(const std::string& url) {
    try {
      client->get(url);
    } catch (const Failure& failure) {
      return failure.what();
    }
    return "no failure";
  }

  std::map<std::string, HopResponse> script;
  FakeTransport* transport = nullptr;
  std::unique_ptr<HttpsClient> client;
};

const std::string kStart = "https://www.journal.example/misc/fdata.bml?user=bob";

TEST_F(HttpsClientTest, ReturnsTheBodyWhateverTheStatus) {
  for (long status : {200L, 404L, 500L, 304L}) {
    HopResponse response = page("body " + std::to_string(status));
    response.status = status;
    script[kStart] = response;
    makeClient();
    EXPECT_EQ(client->get(kStart), "body " + std::to_string(status)) << status;
    EXPECT_EQ(urlsSent(), std::vector<std::string>{kStart}) << status;
  }
}

TEST_F(HttpsClientTest, FollowsEachRedirectStatus) {
  for (long status : {301L, 302L, 303L, 307L, 308L}) {
    script[kStart] = redirect(status, "https://other.example/final");
    script["https://other.example/final"] = page("final");
    makeClient();
    EXPECT_EQ(client->get(kStart), "final") << status;
    EXPECT_EQ(urlsSent(), (std::vector<std::string>{kStart, "https://other.example/final"}))
        << status;
  }
}

TEST_F(HttpsClientTest, RedirectStatusWithoutLocationOrOtherThreeHundredIsFinal) {
  script[kStart] = redirect(302, "");
  script["https://h.example/300"] = redirect(300, "https://h.example/elsewhere");
  makeClient();
  EXPECT_EQ(client->get(kStart), "moved");
  EXPECT_EQ(client->get("https://h.example/300"), "moved");
  EXPECT_EQ(transport->sent.size(), 2u);
}

TEST_F(HttpsClientTest, TenRedirectsEndInTheLastTargetAndTheEleventhFails) {
  for (int i = 0; i < 10; ++i)
    script["https://h.example/" + std::to_string(i)] = redirect(302, "/" + std::to_string(i + 1));
  script["https://h.example/10"] = page("ten");
  script["https://h.example/start"] = redirect(301, "/0");
  makeClient();
  EXPECT_EQ(client->get("https://h.example/0"), "ten");
  EXPECT_EQ(transport->sent.size(), 11u);

  transport->sent.clear();
  EXPECT_EQ(failureOf("https://h.example/start"),
            "https://h.example/start: more than 10 redirects");
  EXPECT_EQ(transport->sent.size(), 11u);  // the 11th Location is never requested
}

TEST_F(HttpsClientTest, LocationResolvedAgainstTheHop) {
  script["https://h.example/a/b?q"] = redirect(302, "../c?d#frag");
  script["https://h.example/c?d"] = redirect(303, "//other.example:8443/x");
  script["https://other.example:8443/x"] = redirect(307, "?y");
  script["https://other.example:8443/x?y"] = redirect(308, "http://plain.example/z");
  script["http://plain.example/z"] = page("end");
  makeClient();
  EXPECT_EQ(client->get("https://h.example/a/b?q"), "end");
  EXPECT_EQ(transport->sent.size(), 5u);
}

TEST_F(HttpsClientTest, RedirectOnlyToHttpOrHttps) {
  script[kStart] = redirect(302, "ftp://files.example/x");
  script["https://h.example/"] = redirect(302, "https://bad host/");
  makeClient();
  EXPECT_EQ(failureOf(kStart),
            kStart +
                ": cannot follow the redirect to ftp://files.example/x: not an http or "
                "https URL");
  EXPECT_EQ(failureOf("https://h.example/"),
            "https://h.example/: cannot follow the redirect to https://bad host/: blank, control "
            "character or non-ASCII byte in the URL");
  EXPECT_EQ(transport->sent.size(), 2u);
}

TEST_F(HttpsClientTest, MalformedUrlFailsBeforeAnyHop) {
  makeClient();
  EXPECT_EQ(failureOf("https://www.journal example/misc"),
            "https://www.journal example/misc: malformed URL: blank, control character or "
            "non-ASCII byte in the URL");
  EXPECT_EQ(failureOf("www.journal.example/misc"),
            "www.journal.example/misc: malformed URL: not an http or https URL");
  EXPECT_TRUE(transport->sent.empty());
}

TEST_F(HttpsClientTest, TransportFailurePassesOut) {
  makeClient();
  EXPECT_EQ(failureOf(kStart), kStart + ": no such page in the script");
}

TEST_F(HttpsClientTest, CookiesSentWithinTheChainOnly) {
  script[kStart] = redirect(302, "https://www.journal.example/step2", {"a=1; Path=/", "b=2"});
  script["https://www.journal.example/step2"] =
      redirect(302, "https://www.journal.example/step3", {"c=3; Path=/"});
  script["https://www.journal.example/step3"] = page("done");
  makeClient();
  EXPECT_EQ(client->get(kStart), "done");
  ASSERT_EQ(transport->sent.size(), 3u);
  EXPECT_EQ(transport->sent[0].cookieHeader, "");
  EXPECT_EQ(transport->sent[1].cookieHeader, "a=1");  // b's path is /misc
  EXPECT_EQ(transport->sent[2].cookieHeader, "a=1; c=3");

  EXPECT_EQ(client->get(kStart), "done");  // the next get starts with no cookies
  EXPECT_EQ(transport->sent[3].cookieHeader, "");
  EXPECT_EQ(transport->sent[4].cookieHeader, "a=1");
}

TEST_F(HttpsClientTest, CookiesFollowTheirDomain) {
  script[kStart] = redirect(302, "https://other.example/", {"a=1; Path=/"});
  script["https://other.example/"] = redirect(302, "https://journal.example/", {"o=2"});
  script["https://journal.example/"] = page("done");
  makeClient();
  client->get(kStart);
  ASSERT_EQ(transport->sent.size(), 3u);
  EXPECT_EQ(transport->sent[1].cookieHeader, "");
  EXPECT_EQ(transport->sent[2].cookieHeader, "");  // a=1 was for www.journal.example only
}

TEST_F(HttpsClientTest, ProxyChosenPerHopByScheme) {
  script[kStart] = redirect(302, "http://plain.example/");
  script["http://plain.example/"] = redirect(302, "https://local.example/");
  script["https://local.example/"] = page("done");
  makeClient(ProxySettings({{"https_proxy", "http://tls-proxy:3128"},
                            {"http_proxy", "http://plain-proxy:8080"},
                            {"no_proxy", "local.example"}}));
  EXPECT_EQ(client->get(kStart), "done");
  ASSERT_EQ(transport->sent.size(), 3u);
  EXPECT_EQ(transport->sent[0].proxy, "http://tls-proxy:3128");
  EXPECT_EQ(transport->sent[1].proxy, "http://plain-proxy:8080");
  EXPECT_EQ(transport->sent[2].proxy, "");
}

TEST_F(HttpsClientTest, GzipInflatedUnlessTar) {
  struct Case {
    const char* label;
    const char* contentType;
    const char* contentEncoding;
    bool inflated;
  } cases[] = {
      {"gzip text", "text/plain", "gzip", true},
      {"gzip in upper case", "text/plain", "GZIP", true},
      {"x-gzip, its older name", "text/plain", "x-gzip", true},
      {"X-Gzip", "text/plain", "X-Gzip", true},
      {"gzip without type", "", "gzip", true},
      {"tar", "application/x-tar", "gzip", false},
      {"tar with parameter", "application/x-tar; charset=binary", "gzip", true},
      {"no encoding", "text/plain", "", false},
      {"identity", "text/plain", "identity", false},
  };
  const std::string body = "> alice\n> bob\n";
  for (const Case& c : cases) {
    HopResponse response = page(gzip(body));
    response.contentType = c.contentType;
    response.contentEncoding = c.contentEncoding;
    script[kStart] = response;
    makeClient();
    EXPECT_EQ(client->get(kStart), c.inflated ? body : gzip(body)) << c.label;
  }
}

TEST_F(HttpsClientTest, BadGzipFailsNamingTheUrl) {
  HopResponse response = page("not gzip");
  response.contentEncoding = "gzip";
  script[kStart] = response;
  makeClient();
  EXPECT_EQ(failureOf(kStart), kStart + ": gzip data cannot be inflated: incorrect header check");
}

}  // namespace
