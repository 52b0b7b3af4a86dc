"""A fake of the journal service for the end-to-end tests.

FakeService runs in threads of the test process. It listens on 127.0.0.1 as
an HTTP proxy: a CONNECT to host:443 is answered with 200 and the fake then
terminates TLS itself with a certificate for that host, made at start-up by a
throwaway test CA; an absolute-form "GET http://host/path" is served as plain
HTTP. On either kind of connection it serves HTTP/1.1 with keep-alive.

Responses are scripted per (host, path+query); whatever is not scripted goes
to the default handler, which serves friend-data documents from `users`.
Every request is recorded for the tests to inspect.
"""

import atexit
import gzip
import os
import shutil
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import urllib.parse

FDATA_PATH = "/misc/fdata.bml"


class Certificates:
    """Test CA and server certificates, made once with the openssl CLI in a
    temporary directory that lives as long as the object (remove())."""

    def __init__(self, service_host, other_host):
        self.dir = tempfile.mkdtemp(prefix="quorlings-certs-")
        self.service_host = service_host
        self.other_host = other_host
        self.ca = self._make_ca("ca", "Quorlings Test CA")
        self.untrusted_ca = self._make_ca("untrusted-ca", "Untrusted Test CA")
        # name -> (cert path, key path)
        self.good = {
            service_host: self._make_leaf(service_host, service_host, "ca"),
            other_host: self._make_leaf(other_host, other_host, "ca"),
        }
        self.untrusted = self._make_leaf("untrusted", service_host, "untrusted-ca")
        self.wrong_name = self._make_leaf("wrong-name", "wrong.invalid", "ca")
        # An empty directory to stand in for the system's certificate dir.
        self.empty_dir = os.path.join(self.dir, "empty")
        os.mkdir(self.empty_dir)

    @property
    def ca_file(self):
        return self.ca[0]

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def _path(self, name):
        return os.path.join(self.dir, name)

    def _openssl(self, *args):
        subprocess.run(["openssl", *args], check=True, cwd=self.dir,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def _new_key(self, stem, *args):
        """A new EC key in stem.key and `openssl req` with `args`."""
        self._openssl("req", "-new", "-newkey", "ec",
                      "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                      "-keyout", stem + ".key", *args)

    def _make_ca(self, stem, common_name):
        cfg = self._path(stem + ".cnf")
        with open(cfg, "w") as f:
            f.write("[req]\ndistinguished_name=dn\nx509_extensions=ext\nprompt=no\n"
                    "[dn]\nCN=%s\n"
                    "[ext]\nbasicConstraints=critical,CA:TRUE\n"
                    "keyUsage=critical,keyCertSign,cRLSign\n"
                    "subjectKeyIdentifier=hash\n" % common_name)
        self._new_key(stem, "-x509", "-days", "2", "-config", cfg,
                      "-out", stem + ".pem")
        return self._path(stem + ".pem"), self._path(stem + ".key")

    def _make_leaf(self, stem, host, ca_stem):
        ext = self._path(stem + ".ext")
        with open(ext, "w") as f:
            f.write("basicConstraints=CA:FALSE\n"
                    "keyUsage=critical,digitalSignature\n"
                    "extendedKeyUsage=serverAuth\n"
                    "subjectAltName=DNS:%s\n"
                    "authorityKeyIdentifier=keyid\n" % host)
        self._new_key(stem, "-subj", "/CN=" + host, "-out", stem + ".csr")
        self._openssl("x509", "-req", "-in", stem + ".csr",
                      "-CA", ca_stem + ".pem", "-CAkey", ca_stem + ".key",
                      "-set_serial", str(int.from_bytes(os.urandom(8), "big")),
                      "-days", "2", "-extfile", ext, "-out", stem + ".pem")
        return self._path(stem + ".pem"), self._path(stem + ".key")


_certificates = None
_certificates_lock = threading.Lock()


def certificates(service_host, other_host):
    """The process's one set of test certificates, made on first use."""
    global _certificates
    with _certificates_lock:
        if _certificates is None:
            _certificates = Certificates(service_host, other_host)
            atexit.register(_certificates.remove)
        return _certificates


class Response:
    """One scripted response.

    action:
      None              a normal response (see the other fields)
      "close"           close the connection without sending anything
      "hang"            send nothing and keep the connection open
      "malformed"       send a garbage status line, then close
      "short_body"      announce Content-Length longer than the body, send
                        the body, close
      "close_mid_body"  send the head and half of the body, then close
    gzip: False, True, or the coding to name in Content-Encoding ("x-gzip");
        when set, the body is sent gzip-compressed.
    chunked: None, "valid", or "broken" (an invalid chunk size line).
    trailers: lines sent as they are after the last chunk of a chunked body.
    raw_headers: lines sent as they are at the end of the head, after every
        other header; see folded().
    delay: seconds to wait before the head.
    close: send "Connection: close" and close after the response.
    """

    def __init__(self, body=b"", status=200, reason=None, headers=(),
                 gzip=False, chunked=None, delay=0.0, close=False,
                 action=None, location=None, cookies=(), trailers=(),
                 raw_headers=()):
        self.body = body
        self.status = status
        self.reason = reason
        self.headers = list(headers)
        self.gzip = gzip
        self.trailers = list(trailers)
        self.raw_headers = list(raw_headers)
        self.chunked = chunked
        self.delay = delay
        self.close = close
        self.action = action
        if location is not None:
            self.headers.append(("Location", location))
        for cookie in cookies:
            self.headers.append(("Set-Cookie", cookie))


def folded(name, *pieces):
    """A raw header line whose value goes on in a continuation line for each
    piece after the first (obsolete line folding)."""
    return name + ":" + "\r\n ".join(pieces)


def redirect(location, status=302, cookies=()):
    return Response(b"", status=status, location=location, cookies=cookies)


REASONS = {200: "OK", 301: "Moved Permanently", 302: "Found",
           303: "See Other", 307: "Temporary Redirect",
           308: "Permanent Redirect", 404: "Not Found",
           500: "Internal Server Error"}


class Request:
    """One request as the fake received it."""

    def __init__(self, connection, tunnel_host, sni, request_line, header_lines):
        self.connection = connection    # connection id, counted from 1
        self.tunnel_host = tunnel_host  # CONNECT host, None for plain HTTP
        self.sni = sni                  # server name sent in the handshake
        self.request_line = request_line
        self.header_lines = header_lines
        parts = request_line.split(" ")
        self.method = parts[0] if parts else ""
        target = parts[1] if len(parts) > 1 else ""
        if target.startswith("http://"):
            url = urllib.parse.urlsplit(target)
            self.host = url.netloc
            self.target = url.path + ("?" + url.query if url.query else "")
        elif target.startswith("https://"):  # WinHTTP's form inside a tunnel
            url = urllib.parse.urlsplit(target)
            self.host = tunnel_host
            self.target = url.path + ("?" + url.query if url.query else "")
        else:
            self.host = tunnel_host
            self.target = target

    def header(self, name):
        """Values of the named header, in order."""
        found = []
        for line in self.header_lines:
            key, _, value = line.partition(":")
            if key.strip().lower() == name.lower():
                found.append(value.strip())
        return found

    def __repr__(self):
        return "<%d %s %r %r>" % (self.connection, self.host, self.request_line,
                                  self.header_lines)


def fdata_user(target):
    """The user name that a friend-data target asks for, or None."""
    path, _, query = target.partition("?")
    if path != FDATA_PATH:
        return None
    users = []
    for pair in query.split("&"):
        key, equals, value = pair.partition("=")
        if key == "user" and equals:
            users.append(urllib.parse.unquote_to_bytes(value))
    if len(users) != 1:
        return None
    try:
        return users[0].decode("utf-8")
    except UnicodeDecodeError:
        return None


class FakeService:
    """The fake proxy and origin. start() / stop(); use as a context manager."""

    def __init__(self, service_host, other_host="other.journal.example"):
        self.service_host = service_host
        self.other_host = other_host
        self.certs = certificates(service_host, other_host)
        # What the TLS origin presents: "good", "untrusted" or "wrong_name".
        self.tls_mode = "good"
        # CONNECT host -> status with which the fake refuses the tunnel.
        self.refuse_connect = {}
        self.users = {}           # user name -> document bytes
        self.lock = threading.Lock()
        self.reset()
        self._arrived = threading.Condition(self.lock)
        self._contexts = {}
        self._sockets = set()
        self._listener = None

    # Scripting -------------------------------------------------------------

    def reset(self):
        with self.lock:
            self.users = {}
            self._scripts = {}
            self.requests = []
            self.connects = []    # CONNECT request lines, in order
            self.snis = []        # SNI names, one per TLS handshake
            self.in_flight = 0
            self.max_in_flight = 0
            self.connection_count = 0
        self.tls_mode = "good"
        self.refuse_connect = {}

    def script(self, host, target, *responses):
        """Responses for (host, target), used in order; the last repeats."""
        with self.lock:
            self._scripts[(host, target)] = list(responses)

    def fdata_target(self, name):
        """The target of the friend-data request for `name`."""
        return FDATA_PATH + "?user=" + urllib.parse.quote(name, safe="-._~")

    def script_user(self, name, *responses):
        self.script(self.service_host, self.fdata_target(name), *responses)

    def requests_for(self, target):
        with self.lock:
            return [r for r in self.requests if r.target == target]

    def wait_for_request(self, target, timeout):
        """Waits until a request for `target` has arrived; returns whether
        one did."""
        with self._arrived:
            return self._arrived.wait_for(
                lambda: any(r.target == target for r in self.requests), timeout)

    # Running ---------------------------------------------------------------

    @property
    def proxy_url(self):
        return "http://127.0.0.1:%d" % self.port

    def start(self):
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(64)
        self.port = self._listener.getsockname()[1]
        self._thread = threading.Thread(target=self._accept_loop, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        if self._listener is not None:
            try:
                self._listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self._listener.close()
            self._listener = None
        with self.lock:
            sockets = list(self._sockets)
        for sock in sockets:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            sock.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def _accept_loop(self):
        while True:
            try:
                sock, _ = self._listener.accept()
            except (OSError, AttributeError):
                return
            with self.lock:
                self.connection_count += 1
                connection = self.connection_count
                self._sockets.add(sock)
            threading.Thread(target=self._serve_connection,
                             args=(sock, connection), daemon=True).start()

    def _context(self, mode, host):
        key = (mode, host)
        if key not in self._contexts:
            if mode == "untrusted":
                cert, keyfile = self.certs.untrusted
            elif mode == "wrong_name":
                cert, keyfile = self.certs.wrong_name
            else:
                cert, keyfile = self.certs.good[host]
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(cert, keyfile)
            ctx.set_alpn_protocols(["http/1.1"])
            ctx.sni_callback = self._record_sni
            self._contexts[key] = ctx
        return self._contexts[key]

    def _record_sni(self, ssl_socket, name, ctx):
        ssl_socket.sni_name = name
        with self.lock:
            self.snis.append(name)

    def _serve_connection(self, sock, connection):
        # Nagle's algorithm off, as a real server has it: otherwise the tail
        # of every response waits for the client's delayed acknowledgement.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        reader = _Reader(sock)
        tls = None
        try:
            head = reader.read_head()
            if head is None:
                return
            request_line, header_lines = head
            method, _, rest = request_line.partition(" ")
            if method == "CONNECT":
                authority = rest.split(" ")[0]
                host, _, port = authority.rpartition(":")
                with self.lock:
                    self.connects.append(request_line)
                refusal = self.refuse_connect.get(host)
                if refusal is None and (port != "443" or host not in self.certs.good):
                    refusal = 502
                if refusal is not None:
                    sock.sendall(b"HTTP/1.1 %d Refused\r\nContent-Length: 0\r\n"
                                 b"Connection: close\r\n\r\n" % refusal)
                    return
                sock.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                ctx = self._context(self.tls_mode, host)
                tls = ctx.wrap_socket(sock, server_side=True)
                with self.lock:
                    self._sockets.add(tls)
                sni = getattr(tls, "sni_name", None)
                self._serve_http(_Reader(tls), connection, host, sni, None)
            else:
                self._serve_http(reader, connection, None, None, head)
        except (OSError, ssl.SSLError, ValueError):
            pass
        finally:
            for s in (tls, sock):
                if s is not None:
                    try:
                        s.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                    s.close()
                    with self.lock:
                        self._sockets.discard(s)

    def _serve_http(self, reader, connection, tunnel_host, sni, first_head):
        head = first_head
        while True:
            if head is None:
                head = reader.read_head()
                if head is None:
                    return
            request = Request(connection, tunnel_host, sni, head[0], head[1])
            with self.lock:
                self.requests.append(request)
                self.in_flight += 1
                self.max_in_flight = max(self.max_in_flight, self.in_flight)
                self._arrived.notify_all()
            try:
                keep_open = self._respond(reader.sock, request)
            finally:
                with self.lock:
                    self.in_flight -= 1
            if not keep_open:
                return
            head = None

    def _next_response(self, request):
        with self.lock:
            responses = self._scripts.get((request.host, request.target))
            if responses:
                return responses.pop(0) if len(responses) > 1 else responses[0]
            name = (fdata_user(request.target)
                    if request.host == self.service_host else None)
            if name is not None and name in self.users:
                return Response(self.users[name])
        return Response(b"no such page\n", status=404)

    def _respond(self, sock, request):
        """Sends the response; returns whether the connection stays open."""
        response = self._next_response(request)
        if response.delay:
            time.sleep(response.delay)
        if response.action == "close":
            return False
        if response.action == "hang":
            while sock.recv(4096):
                pass
            return False
        if response.action == "malformed":
            sock.sendall(b"HTTP/1.1 abc Nonsense\r\nContent-Length: 0\r\n\r\n")
            return False

        body = response.body
        headers = list(response.headers)
        if response.gzip:
            body = gzip.compress(body)
            coding = response.gzip if isinstance(response.gzip, str) else "gzip"
            headers.append(("Content-Encoding", coding))
        if response.chunked:
            headers.append(("Transfer-Encoding", "chunked"))
        elif response.action == "short_body":
            headers.append(("Content-Length", str(len(body) + 100)))
        else:
            headers.append(("Content-Length", str(len(body))))
        if response.close:
            headers.append(("Connection", "close"))
        reason = response.reason or REASONS.get(response.status, "Whatever")
        out = "HTTP/1.1 %d %s\r\n" % (response.status, reason)
        out += "".join("%s: %s\r\n" % h for h in headers)
        out += "".join(line + "\r\n" for line in response.raw_headers) + "\r\n"
        head = out.encode("latin-1")

        if response.chunked == "valid":
            half = len(body) // 2
            payload = b""
            for piece in (body[:half], body[half:]):
                if piece:
                    payload += b"%x\r\n%s\r\n" % (len(piece), piece)
            payload += b"0\r\n"
            payload += b"".join(line.encode("latin-1") + b"\r\n" for line in response.trailers)
            payload += b"\r\n"
        elif response.chunked == "broken":
            payload = b"zz\r\n" + body + b"\r\n0\r\n\r\n"
        else:
            payload = body

        if response.action == "close_mid_body":
            sock.sendall(head + payload[: max(1, len(payload) // 2)])
            return False
        sock.sendall(head + payload)
        return not (response.close or response.action == "short_body")


class _Reader:
    """Reads request heads from a socket, byte-exact."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def read_head(self):
        """(request line, [header lines]) or None at end of stream."""
        while b"\r\n\r\n" not in self.buffer:
            data = self.sock.recv(65536)
            if not data:
                return None
            self.buffer += data
        head, _, self.buffer = self.buffer.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        return lines[0], lines[1:]
