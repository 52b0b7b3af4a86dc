/*
 * Runs a GET as a loop of single exchanges: each pass picks the proxy and cookies for the current
 * hop, sends it, then either moves `hop` to the redirect's target or returns the body.
 */
#include "platform/https_client.h"

#include <string_view>

#include "platform/cookie_jar.h"
#include "platform/failure.h"
#include "platform/gzip.h"
#include "platform/url.h"

namespace {

const int kMaxRedirects = 10;

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "x-gzip" is the same coding under its older name.
bool isGzip(std::string_view contentEncoding) {
  std::string coding = asciiLowerCase(contentEncoding);
  return coding == "gzip" || coding == "x-gzip";
}

}  // namespace

HttpsClient::HttpsClient(std::unique_ptr<Transport> transport, ProxySettings proxies)
    : transport_(std::move(transport)), proxies_(std::move(proxies)) {}

std::string HttpsClient::get(const std::string& url) {
  Url hop = parseUrl(url);
  CookieJar cookies;
  for (int redirects = 0;; ++redirects) {
    HopRequest request{hop.text(), proxies_.proxyFor(hop), cookies.header(hop)};
    HopResponse response = transport_->send(request);
    // Stored before the redirect is followed, while `hop` is still the URL that set them.
    for (const std::string& setCookie : response.setCookies) cookies.store(hop, setCookie);

    // A redirect status without a Location counts as a final response.
    if (isRedirect(response.status) && !response.location.empty()) {
      // Ten redirects make eleven requests; a redirect in the eleventh response fails.
      if (redirects == kMaxRedirects) throw Failure(url + ": more than 10 redirects");
      std::string target = resolveReference(hop, response.location);
      std::string error;
      if (!parseUrl(target, &hop, &error))
        throw Failure(request.url + ": cannot follow the redirect to " + target + ": " + error);
      continue;
    }
    // A body typed exactly application/x-tar is returned still compressed.
    if (isGzip(response.contentEncoding) && response.contentType != "application/x-tar")
      return inflateGzip(response.body, request.url);
    return std::move(response.body);
  }
}
