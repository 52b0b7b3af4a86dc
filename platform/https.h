// ConnectionManager: the run's HTTPS client. Made once per run, it holds the
// proxy settings and trusted roots read at its creation and a pool of open
// connections, and serves every request of the run, one after another.
#pragma once

#include <memory>
#include <string>

class ConnectionManager {
 public:
  virtual ~ConnectionManager() = default;

  // GETs `url`, following up to 10 redirects, and returns the body of the
  // final response as bytes (inflated when sent with gzip), whatever its
  // status code. A malformed URL fails before any network use. Every failure
  // is a Failure naming the URL.
  virtual std::string get(const std::string& url) = 0;
};

// Creates the manager from the system's proxy settings and trusted root
// certificates as they are now; a setting that cannot be used fails here.
std::unique_ptr<ConnectionManager> createConnectionManager();
