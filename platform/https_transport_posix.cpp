// The connection manager on POSIX: HttpsClient over libcurl, one easy handle
// for the run, whose connection cache keeps connections open for reuse.
// Trusted roots are OpenSSL's default verify locations (SSL_CERT_FILE and
// SSL_CERT_DIR honoured), loaded once at creation.
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/failure.h"
#include "platform/https.h"
#include "platform/https_client.h"
#include "platform/process.h"
#include "platform/proxy_settings.h"
#include "platform/transport.h"
#include "platform/url.h"

extern char** environ;

namespace {

// Serves as libcurl's connect limit and as the limit in onProgress, whose message spells out 30
// seconds and has to change with it.
const long kHeadTimeoutMs = 30000;

std::string_view trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// The reason of OpenSSL's most recent error, or `fallback`.
std::string openSslError(const char* fallback) {
  unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  const char* reason = code ? ERR_reason_error_string(code) : nullptr;
  return reason ? reason : fallback;
}

// True when `dir` holds a file named as OpenSSL's hashed directories name
// their certificates ("5ad8a5d6.0").
bool holdsHashedCertificates(const std::string& dir) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::string name = entry.path().filename().string();
    // The first character that is not lowercase hex must be the dot at index 8, with at least one
    // more after it: "5ad8a5d6.0" has 10 characters and passes. Only the name is checked; the file
    // is not opened.
    if (name.size() >= 10 && name[8] == '.' && name.find_first_not_of("0123456789abcdef") == 8)
      return true;
  }
  return false;
}

// The trusted roots: OpenSSL's default file and directory. Fails when
// SSL_CERT_FILE names a file that cannot be loaded, or when no root can be
// found at all.
using TrustStore = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

TrustStore loadTrustedRoots() {
  TrustStore store(X509_STORE_new(), X509_STORE_free);
  if (!store) throw std::bad_alloc();
  const char* fileVariable = X509_get_default_cert_file_env();
  const char* dirVariable = X509_get_default_cert_dir_env();
  // The bundle, read once: the file SSL_CERT_FILE names must load; OpenSSL's
  // default file may be missing.
  const char* file = std::getenv(fileVariable);
  if (file && !X509_STORE_load_file(store.get(), file)) {
    // Opening a FIFO, say, waits until Ctrl-C makes it fail; that failure
    // is the interrupt.
    throwIfInterrupted();
    std::string reason = openSslError("no certificates");
    if (std::FILE* f = std::fopen(file, "r")) {
      std::fclose(f);
    } else {
      reason = std::strerror(errno);
    }
    throwIfInterrupted();
    throw Failure(std::string(fileVariable) + "=" + file +
                  ": cannot load trusted root certificates: " + reason);
  }
  if (!file) X509_STORE_load_file(store.get(), X509_get_default_cert_file());
  // The hashed directories (SSL_CERT_DIR, else OpenSSL's default), whose
  // certificates are looked up when a chain needs them.
  X509_LOOKUP* directories = X509_STORE_add_lookup(store.get(), X509_LOOKUP_hash_dir());
  if (!directories) throw std::bad_alloc();
  X509_LOOKUP_add_dir(directories, nullptr, X509_FILETYPE_DEFAULT);
  ERR_clear_error();
  if (sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get())) > 0) return store;
  const char* dirs = std::getenv(dirVariable);
  std::string_view list = dirs ? dirs : X509_get_default_cert_dir();
  while (!list.empty()) {
    std::size_t colon = list.find(':');
    if (holdsHashedCertificates(std::string(list.substr(0, colon)))) return store;
    list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
  }
  throwIfInterrupted();
  throw Failure(std::string("no trusted root certificates found in ") +
                (file ? file : X509_get_default_cert_file()) + " or " +
                (dirs ? dirs : X509_get_default_cert_dir()) + " (set " + fileVariable + " or " +
                dirVariable + ")");
}

class CurlTransport : public Transport {
 public:
  // roots_ is loaded first, so a failure there comes before libcurl is touched.
  CurlTransport() : roots_(loadTrustedRoots()) {
    static std::once_flag once;
    std::call_once(once, [] {
      if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw Failure("cannot initialise libcurl");
    });
    curl_ = curl_easy_init();
    if (!curl_) throw Failure("cannot initialise libcurl");
    setUp();
  }

  // Runs before the members are destroyed, so errorBuffer_ and roots_ outlive the handle that
  // refers to them.
  ~CurlTransport() override { curl_easy_cleanup(curl_); }

  // libcurl holds `this` and the address of errorBuffer_, so the object must stay where it was
  // made.
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  HopResponse send(const HopRequest& request) override {
    body_ = std::string();
    headComplete_ = false;
    abortReason_ = nullptr;
    interrupted_ = false;
    errorBuffer_[0] = '\0';
    started_ = std::chrono::steady_clock::now();

    curl_slist* headers = curl_slist_append(nullptr, "Accept:");
    headers = curl_slist_append(headers, "Accept-Encoding: gzip");
    if (!request.cookieHeader.empty())
      headers = curl_slist_append(headers, ("Cookie: " + request.cookieHeader).c_str());
    curl_easy_setopt(curl_, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROXY, request.proxy.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    CURLcode result = curl_easy_perform(curl_);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);

    if (result != CURLE_OK) {
      body_ = std::string();
      // libcurl's own text is left out whenever it holds any part of the
      // proxy's user information ("Unsupported proxy syntax in '<proxy>'"),
      // even where a short user name matches by chance.
      std::string text = request.url + ": ";
      if (abortReason_) {
        text += abortReason_;
      } else if (errorBuffer_[0] && !ProxySettings::showsUserInfo(errorBuffer_, request.proxy)) {
        text += trim(errorBuffer_);
      } else {
        text += curl_easy_strerror(result);  // holds no part of the proxy
      }
      if (!request.proxy.empty())
        text += " (proxy " + ProxySettings::hideUserInfo(request.proxy) + ")";
      throw Failure(text, interrupted_ ? Failure::Kind::kInterrupted : Failure::Kind::kError);
    }

    // The final response's status and headers as libcurl parsed them: not
    // those of a 1xx response or of the proxy's CONNECT, nor the trailers.
    HopResponse response;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &response.status);
    response.location = header("Location");
    response.contentType = header("Content-Type");
    response.contentEncoding = header("Content-Encoding");
    curl_header* setCookie = nullptr;
    for (std::size_t i = 0;
         curl_easy_header(curl_, "Set-Cookie", i, CURLH_HEADER, -1, &setCookie) == CURLHE_OK; ++i) {
      response.setCookies.emplace_back(trim(setCookie->value));
    }
    response.body = std::move(body_);
    return response;
  }

 private:
  void setUp() {
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(curl_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "");
    // Keeps a proxy's answer to CONNECT out of onHeader, where its 200 would set headComplete_ and
    // end the time limit before the server had answered.
    curl_easy_setopt(curl_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl_, CURLOPT_MAXCONNECTS, 512L);
    curl_easy_setopt(curl_, CURLOPT_MAXAGE_CONN, 30L);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, kHeadTimeoutMs);

    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl_, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    // onSslContext installs roots_ instead, so libcurl is told to load no bundle or directory of
    // its own.
    curl_easy_setopt(curl_, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl_, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl_, CURLOPT_PROXY_CAINFO, nullptr);
    curl_easy_setopt(curl_, CURLOPT_PROXY_CAPATH, nullptr);
    curl_easy_setopt(curl_, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
    curl_easy_setopt(curl_, CURLOPT_SSL_CTX_DATA, this);

    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
    // With the default of 1 libcurl does not call onProgress, and neither the interrupt nor the
    // head limit would work.
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
  }

  static CURLcode onSslContext(CURL*, void* sslContext, void* self) {
    // The set1 call takes a reference of its own, so roots_ stays valid for later connections and
    // the transport still releases its own share.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext),
                            static_cast<CurlTransport*>(self)->roots_.get());
    return CURLE_OK;
  }

  // The value of the final response's first header `name`, a folded value
  // in one line; empty when there is none.
  std::string header(const char* name) {
    curl_header* found = nullptr;
    if (curl_easy_header(curl_, name, 0, CURLH_HEADER, -1, &found) != CURLHE_OK) return "";
    return std::string(trim(found->value));
  }

  // One line of a response head, or of the trailers after a chunked body.
  // Only the time-out looks at them, for the blank line that ends the final
  // head: the status of the head it ends is libcurl's by then.
  static size_t onHeader(char* data, size_t size, size_t count, void* userdata) {
    auto* self = static_cast<CurlTransport*>(userdata);
    std::string_view line(data, size * count);
    if (!self->headComplete_ && (line == "\r\n" || line == "\n")) {
      long status = 0;
      curl_easy_getinfo(self->curl_, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200) self->headComplete_ = true;
    }
    return size * count;
  }

  // A piece of the body. Running out of memory aborts the transfer, which
  // then fails naming the reason; no exception may pass through libcurl.
  static size_t onBody(char* data, size_t size, size_t count, void* userdata) {
    auto* self = static_cast<CurlTransport*>(userdata);
    try {
      self->body_.append(data, size * count);
    } catch (const std::bad_alloc&) {
      self->abortReason_ = "out of memory";
      return 0;
    }
    return size * count;
  }

  // Called about once a second or more often: aborts on a console interrupt
  // and when the response head has not arrived in time.
  static int onProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<CurlTransport*>(userdata);
    if (interruptRequested()) {
      self->interrupted_ = true;
      self->abortReason_ = "interrupted";
      return 1;
    }
    // Counted from the start of send(), so connecting is included and each redirect hop gets a
    // fresh 30 seconds. Once the head is complete, this check no longer limits the body.
    if (!self->headComplete_ && std::chrono::steady_clock::now() - self->started_ >=
                                    std::chrono::milliseconds(kHeadTimeoutMs)) {
      self->abortReason_ = "no response head within 30 seconds";
      return 1;
    }
    return 0;
  }

  TrustStore roots_;
  CURL* curl_ = nullptr;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  std::string body_;  // of the hop under way
  bool headComplete_ = false;
  bool interrupted_ = false;
  const char* abortReason_ = nullptr;  // why a callback aborted the hop
  std::chrono::steady_clock::time_point started_;
};

ProxySettings::Environment readEnvironment() {
  ProxySettings::Environment environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    // The first equals sign splits the entry, so "A=b=c" gives A and "b=c".
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    environment.emplace_back(text.substr(0, equals), text.substr(equals + 1));
  }
  return environment;
}

}  // namespace

// libcurl takes a proxy apart with its URL parser, with these flags.
std::string transportRefusesProxy(const std::string& proxy) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url) throw std::bad_alloc();
  CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, proxy.c_str(),
                                CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME);
  if (code == CURLUE_OK) return "";
  return std::string("libcurl refuses it: ") + curl_url_strerror(code);
}

std::unique_ptr<ConnectionManager> createConnectionManager() {
  ProxySettings proxies(readEnvironment());
  // Making the transport loads the roots, so a failure there surfaces here, before any request.
  return std::make_unique<HttpsClient>(std::make_unique<CurlTransport>(), std::move(proxies));
}
