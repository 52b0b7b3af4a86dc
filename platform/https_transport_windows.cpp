// The connection manager on Windows: the portable HttpsClient over a
// transport on WinHTTP, the platform's own HTTP client (TLS by Schannel,
// server certificates checked against the system's ROOT store). A WinHTTP
// session (one for each proxy in use) is the run's pool of connections.
// WinHTTP's own redirects, cookies and proxy settings are all turned off:
// HttpsClient does those per hop.
#include <windows.h>
// After windows.h, which they need.
#include <wincrypt.h>
#include <winhttp.h>

#include <cstdlib>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "platform/failure.h"
#include "platform/https.h"
#include "platform/https_client.h"
#include "platform/internet_settings_windows.h"
#include "platform/proxy_settings.h"
#include "platform/transport.h"
#include "platform/url.h"
#include "platform/wide_text_windows.h"

namespace {

// Connection (TLS included) and response head together.
constexpr ULONGLONG kHeadBudgetMilliseconds = 30000;

// A request on an asynchronous session, each step of which is waited for
// here, so that the wait for the response head ends with the head budget
// even where WinHTTP's own time-outs do not hold: wine's WinHTTP ignores
// them inside a proxy's CONNECT tunnel, and closing the handle there does
// not cancel a synchronous call. Closes the handle at the end of its scope.
// The Step that WinHTTP reports into lives until WinHTTP's last callback
// for the handle, which for a step given up at the budget's end may come
// long after.
class AsyncRequest {
 public:
  // The session's status callback, which WinHTTP calls for each handle of
  // the session, and the notices it asks for; a request's context value is
  // its Step.
  static constexpr DWORD kNotifications =
      WINHTTP_CALLBACK_FLAG_SENDREQUEST_COMPLETE | WINHTTP_CALLBACK_FLAG_HEADERS_AVAILABLE |
      WINHTTP_CALLBACK_FLAG_READ_COMPLETE | WINHTTP_CALLBACK_FLAG_REQUEST_ERROR |
      WINHTTP_CALLBACK_FLAG_HANDLES;

  static void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, void* information,
                                DWORD length) {
    auto* step = reinterpret_cast<Step*>(context);
    if (!step) return;  // the session's and connections' own
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        step->bytes = length;
        [[fallthrough]];
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        step->error = 0;
        SetEvent(step->done);
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        step->error = static_cast<WINHTTP_ASYNC_RESULT*>(information)->dwError;
        SetEvent(step->done);
        break;
      case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        CloseHandle(step->done);
        delete step;
        break;
    }
  }

  explicit AsyncRequest(HINTERNET handle) : handle_(handle), step_(new Step) {
    auto context = reinterpret_cast<DWORD_PTR>(step_);
    if (handle_ &&
        !WinHttpSetOption(handle_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
      DWORD error = GetLastError();
      WinHttpCloseHandle(handle_);
      handle_ = nullptr;
      SetLastError(error);
    }
  }
  AsyncRequest(const AsyncRequest&) = delete;
  AsyncRequest& operator=(const AsyncRequest&) = delete;
  ~AsyncRequest() {
    if (handle_) {
      WinHttpCloseHandle(handle_);  // the callback frees step_
    } else {
      CloseHandle(step_->done);
      delete step_;
    }
  }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

  // The steps, each false with the error code as the last error; a step
  // that has not ended in `wait` milliseconds fails as ERROR_WINHTTP_TIMEOUT.
  bool send(const std::wstring& headers, DWORD wait) {
    return ended(WinHttpSendRequest(handle_, headers.c_str(), static_cast<DWORD>(headers.size()),
                                    WINHTTP_NO_REQUEST_DATA, 0, 0, 0),
                 wait);
  }
  bool receiveResponse(DWORD wait) { return ended(WinHttpReceiveResponse(handle_, nullptr), wait); }
  // Up to `size` bytes of the body into `buffer`, 0 at its end; no time limit.
  bool read(char* buffer, DWORD size, DWORD* n) {
    if (!ended(WinHttpReadData(handle_, buffer, size, nullptr), INFINITE)) return false;
    *n = step_->bytes;
    return true;
  }

 private:
  struct Step {
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD error = 0;
    DWORD bytes = 0;
  };

  bool ended(BOOL started, DWORD wait) {
    if (!started) return false;
    if (WaitForSingleObject(step_->done, wait) != WAIT_OBJECT_0) {
      SetLastError(ERROR_WINHTTP_TIMEOUT);
      return false;
    }
    SetLastError(step_->error);
    return step_->error == 0;
  }

  HINTERNET handle_;
  Step* step_;
};

// The system's text for a WinHTTP error code, from winhttp.dll. Wine's
// winhttp.dll has no message table, hence the texts of the common codes.
std::string winHttpErrorText(DWORD error) {
  static HMODULE module = GetModuleHandleW(L"winhttp.dll");
  std::string text = errorText(error, module);
  if (!text.starts_with("error ")) return text;
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
      return "The operation timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "The server name or address could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "A connection with the server could not be established";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "The connection with the server was terminated abnormally";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "The server returned an invalid or unrecognized response";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return "An error occurred in the secure channel support";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "A security error occurred (the server's certificate is not trusted)";
    default:
      return "WinHTTP " + text;
  }
}

// A header as WinHTTP gives it back, as the bytes that came on the wire:
// each character of code 0 to 255 as that byte.
std::string headerBytes(std::wstring_view value) {
  std::string bytes;
  for (wchar_t c : value) {
    if (c > 0xFF) return narrow(value);
    bytes += static_cast<char>(c);
  }
  return bytes;
}

// The value of header `query` (at `*index` for a header that may repeat),
// or false when the response has none.
bool queryHeader(HINTERNET request, DWORD query, std::string* value, DWORD* index = nullptr) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                      index ? index : WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           index ? index : WINHTTP_NO_HEADER_INDEX)) {
    return false;
  }
  text.resize(size / sizeof(wchar_t));
  *value = headerBytes(text);
  return true;
}

// A proxy as ProxySettings gives it, which parseUrl has taken at creation.
Url proxyUrl(const std::string& proxy) {
  Url url;
  std::string error;
  if (!parseUrl(proxy, &url, &error))
    throw Failure(ProxySettings::hideUserInfo(proxy) + ": cannot use as a proxy: " + error);
  return url;
}

class WinHttpTransport : public Transport {
 public:
  WinHttpTransport() { sessionFor(""); }

  ~WinHttpTransport() override {
    for (auto& [key, connection] : connections_) WinHttpCloseHandle(connection);
    for (auto& [proxy, session] : sessions_) WinHttpCloseHandle(session);
  }

  WinHttpTransport(const WinHttpTransport&) = delete;
  WinHttpTransport& operator=(const WinHttpTransport&) = delete;

  HopResponse send(const HopRequest& request) override {
    Url url = parseUrl(request.url);
    std::string server =
        request.proxy + " " + url.scheme + "://" + url.host + ":" + std::to_string(url.port);
    // A connection kept from an earlier response may have been closed by the
    // server meanwhile; then the request goes once more, on a new one.
    bool reused = kept_.erase(server) > 0;
    for (bool retried = false;; retried = true) {
      HopResponse response;
      DWORD error = 0;
      bool keepOpen = false;
      bool responded = false;
      if (exchange(request, url, &response, &error, &responded, &keepOpen)) {
        if (keepOpen) kept_.insert(server);
        return response;
      }
      bool stale = !responded && (error == ERROR_WINHTTP_CONNECTION_ERROR ||
                                  error == ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
      if (!retried && (error == ERROR_WINHTTP_RESEND_REQUEST || (reused && stale))) continue;
      // The body has no time limit, so a time-out is always the head's.
      std::string text = request.url + ": " +
                         (error == ERROR_WINHTTP_TIMEOUT ? "no response head within 30 seconds"
                                                         : winHttpErrorText(error));
      if (!request.proxy.empty())
        text += " (through the proxy " + ProxySettings::hideUserInfo(request.proxy) + ")";
      throw Failure(text);
    }
  }

 private:
  // The session that goes through `proxy` (direct when empty): WinHTTP takes
  // the proxy of a session, not of a request, so each proxy of the run gets
  // a session, and with it a pool, of its own.
  HINTERNET sessionFor(const std::string& proxy) {
    auto it = sessions_.find(proxy);
    if (it != sessions_.end()) return it->second;
    HINTERNET session;
    // No user agent (an empty one still gives a User-Agent header): the
    // request carries no header of the tool's own.
    if (proxy.empty()) {
      session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    } else {
      Url url = proxyUrl(proxy);
      bool ipv6 = url.host.find(':') != std::string::npos;
      std::wstring name =
          widen((ipv6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port));
      session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, name.c_str(),
                            WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    }
    if (!session) {
      throw Failure("cannot start the HTTPS client: " + winHttpErrorText(GetLastError()));
    }
    WinHttpSetStatusCallback(session, &AsyncRequest::onStatus, AsyncRequest::kNotifications, 0);
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(session, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    sessions_.emplace(proxy, session);
    return session;
  }

  HINTERNET connectionTo(const std::string& proxy, const Url& url) {
    auto key = std::make_tuple(proxy, url.host, url.port);
    auto it = connections_.find(key);
    if (it != connections_.end()) return it->second;
    HINTERNET connection = WinHttpConnect(sessionFor(proxy), widen(url.host).c_str(),
                                          static_cast<INTERNET_PORT>(url.port), 0);
    if (connection) connections_.emplace(key, connection);
    return connection;
  }

  // The proxy's user and password, when its URL has them, for WinHTTP to
  // answer the proxy's challenge with.
  static void setProxyCredentials(HINTERNET request, const std::string& proxy) {
    if (proxy.empty()) return;
    Url url = proxyUrl(proxy);
    if (url.userinfo.empty()) return;
    std::size_t colon = url.userinfo.find(':');
    std::wstring user = widen(percentDecoded(url.userinfo.substr(0, colon)));
    std::wstring password =
        widen(colon == std::string::npos ? "" : percentDecoded(url.userinfo.substr(colon + 1)));
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY_USERNAME, user.data(),
                     static_cast<DWORD>(user.size()));
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY_PASSWORD, password.data(),
                     static_cast<DWORD>(password.size()));
  }

  // One exchange. False with `*error` set when it failed; `*responded` says
  // whether a response head had arrived by then.
  bool exchange(const HopRequest& hop, const Url& url, HopResponse* response, DWORD* error,
                bool* responded, bool* keepOpen) {
    ULONGLONG start = GetTickCount64();
    // What is left of the budget, never nothing.
    auto left = [&] {
      ULONGLONG spent = GetTickCount64() - start;
      return static_cast<DWORD>(spent < kHeadBudgetMilliseconds ? kHeadBudgetMilliseconds - spent
                                                                : 1);
    };
    auto fail = [&] {
      *error = GetLastError();
      return false;
    };
    HINTERNET connection = connectionTo(hop.proxy, url);
    if (!connection) return fail();
    AsyncRequest request(WinHttpOpenRequest(connection, L"GET", widen(url.target).c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            WINHTTP_FLAG_ESCAPE_DISABLE |
                                                WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                                                (url.isHttps() ? WINHTTP_FLAG_SECURE : 0)));
    if (!request) return fail();
    DWORD features = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
    setProxyCredentials(request.get(), hop.proxy);
    int budget = static_cast<int>(kHeadBudgetMilliseconds);
    if (!WinHttpSetTimeouts(request.get(), budget, budget, budget, budget)) return fail();

    std::wstring headers = L"Accept-Encoding: gzip\r\n";
    if (!hop.cookieHeader.empty()) headers += L"Cookie: " + widen(hop.cookieHeader) + L"\r\n";
    if (!request.send(headers, left())) return fail();
    // What is left of the budget is for the response head.
    DWORD headLeft = left();
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headLeft,
                     sizeof headLeft);
    if (!request.receiveResponse(headLeft)) return fail();
    *responded = true;

    // Wine's WinHTTP takes a status line like "HTTP/1.1 abc" as status 0.
    std::string status;
    if (!queryHeader(request.get(), WINHTTP_QUERY_STATUS_CODE, &status) || status.size() != 3 ||
        status.find_first_not_of("0123456789") != std::string::npos || status[0] == '0') {
      *error = ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
      return false;
    }
    response->status = std::stol(status);
    queryHeader(request.get(), WINHTTP_QUERY_LOCATION, &response->location);
    queryHeader(request.get(), WINHTTP_QUERY_CONTENT_TYPE, &response->contentType);
    queryHeader(request.get(), WINHTTP_QUERY_CONTENT_ENCODING, &response->contentEncoding);
    std::string cookie;
    for (DWORD index = 0; queryHeader(request.get(), WINHTTP_QUERY_SET_COOKIE, &cookie, &index);) {
      response->setCookies.push_back(cookie);
    }

    // No time limit on the body.
    DWORD unlimited = 0xFFFFFFFF;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &unlimited, sizeof unlimited);
    char buffer[65536];
    for (;;) {
      DWORD n = 0;
      if (!request.read(buffer, sizeof buffer, &n)) return fail();
      if (n == 0) break;
      response->body.append(buffer, n);
    }
    std::string length, encoding, connectionHeader;
    if (!queryHeader(request.get(), WINHTTP_QUERY_TRANSFER_ENCODING, &encoding) &&
        queryHeader(request.get(), WINHTTP_QUERY_CONTENT_LENGTH, &length) &&
        response->body.size() < std::strtoull(length.c_str(), nullptr, 10)) {
      *error = ERROR_WINHTTP_CONNECTION_ERROR;  // the body stopped short
      return false;
    }
    queryHeader(request.get(), WINHTTP_QUERY_CONNECTION, &connectionHeader);
    *keepOpen = connectionHeader.find("close") == std::string::npos;
    return true;
  }

  std::map<std::string, HINTERNET> sessions_;  // by proxy, "" for none
  std::map<std::tuple<std::string, std::string, int>, HINTERNET> connections_;
  // The servers (behind their proxy) that left a connection open after their
  // last response, so that the next hop to them reuses it.
  std::set<std::string> kept_;
};

// The process's environment as (name, value) pairs.
ProxySettings::Environment environment() {
  ProxySettings::Environment pairs;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return pairs;
  for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
    std::wstring_view text(entry);
    std::size_t equals = text.find(L'=', 1);  // "=C:=C:\" entries begin with "="
    if (equals == std::wstring_view::npos) continue;
    pairs.emplace_back(narrow(text.substr(0, equals)), narrow(text.substr(equals + 1)));
  }
  FreeEnvironmentStringsW(block);
  return pairs;
}

}  // namespace

// WinHTTP is given the host and port that parseUrl took out of the value,
// and the user and password apart.
std::string transportRefusesProxy(const std::string&) { return ""; }

std::unique_ptr<ConnectionManager> createConnectionManager() {
  ProxySettings proxies = systemProxySettings(environment());
  // Schannel reads the trusted roots from the store as it checks a server;
  // the store must at least be there now.
  HCERTSTORE roots = CertOpenSystemStoreW(0, L"ROOT");
  if (!roots)
    throw Failure("system certificate store ROOT: cannot open: " + errorText(GetLastError()));
  CertCloseStore(roots, 0);
  return std::make_unique<HttpsClient>(std::make_unique<WinHttpTransport>(), std::move(proxies));
}
