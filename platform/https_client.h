// HttpsClient: the portable half of the connection manager. It turns a URL
// into a chain of hops over a Transport: the redirects, the cookies of the
// chain, the proxy of each hop and the gzip inflation. It owns its
// Transport, and so the transport's pool of connections.
#pragma once

#include <memory>
#include <string>

#include "platform/https.h"
#include "platform/proxy_settings.h"
#include "platform/transport.h"

class HttpsClient : public ConnectionManager {
 public:
  HttpsClient(std::unique_ptr<Transport> transport, ProxySettings proxies);

  std::string get(const std::string& url) override;

 private:
  std::unique_ptr<Transport> transport_;
  ProxySettings proxies_;
};
