"""End-to-end tests of quorlings.exe under wine, against the fake service of
../e2e. Run by .ci/windows with QUORLINGS_BINARY naming the .exe,
QUORLINGS_ADD_ROOT naming add_root_certificate.exe and WINEPREFIX naming a
prepared wine prefix.

Under wine the ANSI code page is 1252 with LANG=C.UTF-8 and there is no
console (GetConsoleCP() is 0), so files and standard output are in 1252.
What wine cannot show of real Windows is said at each test that meets it.
Nothing here runs on a console, so neither the console's input code page as
the encoding nor standard output's line buffering on a console is shown;
both come into play only on a real console.
"""

import gzip
import os
import signal
import subprocess
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import fake_service  # noqa: E402
from fake_service import Response, folded, redirect  # noqa: E402
from support import (BINARY, JOURNAL_DOMAIN, SERVICE_HOST,  # noqa: E402
                     FakeServiceTestCase, Run, environment)

ADD_ROOT = os.environ.get("QUORLINGS_ADD_ROOT", "")
WINE = os.environ.get("WINE", "wine")
SETTINGS_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"

DONE = b"\r\ndone!\r\n\r\n"


def _fake_takes_absolute_https():
    request = fake_service.Request(1, "h", "h", "GET https://h:443/p HTTP/1.1", [])
    return request.target == "/p"


if not _fake_takes_absolute_https():
    # WinHTTP sends the absolute form inside a CONNECT tunnel
    # ("GET https://host:443/path HTTP/1.1"). Until the fake takes it, the
    # target is read from that form here; the request line stays as sent.
    class _Request(fake_service.Request):
        def __init__(self, *args):
            super().__init__(*args)
            if self.target.startswith("https://"):
                url = urllib.parse.urlsplit(self.target)
                self.target = url.path + ("?" + url.query if url.query else "")

    fake_service.Request = _Request


class _PausingSocket:
    """A fake's socket on which a response stops `seconds` after the first
    bytes of its body."""

    def __init__(self, sock, seconds):
        self.sock, self.seconds = sock, seconds

    def recv(self, size):
        return self.sock.recv(size)

    def sendall(self, data):
        cut = data.find(b"\r\n\r\n") + 4 + 10
        if self.seconds and 4 <= cut < len(data):
            self.sock.sendall(data[:cut])
            time.sleep(self.seconds)
            self.seconds = 0
            data = data[cut:]
        self.sock.sendall(data)


def wine_environment(fake, extra=None, proxy=True):
    env = environment(fake, extra, proxy)
    env["WINEPREFIX"] = os.environ["WINEPREFIX"]
    env["WINEDEBUG"] = "-all"
    env.setdefault("HOME", os.environ.get("HOME", "/root"))
    env["LANG"] = env.get("LC_ALL", "C.UTF-8")
    return env


def wine(*args):
    env = dict(os.environ, WINEDEBUG="-all")
    subprocess.run([WINE, *args], env=env, check=True, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class WineTestCase(FakeServiceTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not ADD_ROOT or "WINEPREFIX" not in os.environ:
            raise unittest.SkipTest("QUORLINGS_ADD_ROOT or WINEPREFIX is not set")
        # WinHTTP trusts the test CA only from the ROOT store.
        wine(ADD_ROOT, cls.fake.certs.ca_file)

    def start(self, args, extra_env=None, stdout=subprocess.PIPE, proxy=True):
        return subprocess.Popen([WINE, BINARY, *args], cwd=self.dir,
                                env=wine_environment(self.fake, extra_env, proxy),
                                stdin=subprocess.DEVNULL, stdout=stdout,
                                stderr=subprocess.PIPE)

    def run_exe(self, *args, extra_env=None, proxy=True):
        process = self.start(list(args), extra_env, proxy=proxy)
        stdout, stderr = process.communicate(timeout=120)
        return Run(process.returncode, stdout, stderr, self.dir)

    def assertDoneOnWindows(self, run, stdout=DONE):
        self.assertEqual((run.status, run.stderr), (0, b""), run)
        self.assertEqual(run.stdout, stdout)

    def assertFailedWith(self, run, text):
        """Status 1 and the one failure line, CR LF ended, holding `text`."""
        self.assertEqual(run.status, 1, run)
        self.assertTrue(run.stderr.startswith(b"quorlings.exe: "), run)
        self.assertTrue(run.stderr.endswith(b"\r\n"), run)
        self.assertEqual(run.stderr.count(b"\n"), 1, run)
        self.assertIn(text, run.stderr)

    def two_friends(self):
        self.fake.users["amy"] = b"> bob\n> carol\n"
        self.fake.users["bob"] = b"< amy\n< dan\n> carol\n> eve\n"
        self.fake.users["carol"] = b"< amy\n< dan\n> eve\n"


class RunTest(WineTestCase):

    def test_usage_line(self):
        run = self.run_exe()
        self.assertDoneOnWindows(run, b"usage: quorlings username\r\n")
        self.assertEqual(run.files(), [])

    def test_complete_run_bytes_of_output_cache_files_and_report(self):
        self.two_friends()
        run = self.run_exe("amy")
        self.assertDoneOnWindows(run, b"\r1/2\r2/2\r1/2\r2/2" + DONE)
        self.assertEqual(run.read("friends_bob.txt"), b"< amy\r\n< dan\r\n> carol\r\n> eve\r\n")
        report = run.read("quorlings.html")
        self.assertIn(b"<br>\r\n", report)
        self.assertNotIn(b"\n", report.replace(b"\r\n", b""))
        self.assertTrue(report.endswith(b"</td></tr></table>"), report)
        self.assertEqual(len(self.fake.connects), 1, self.fake.connects)
        self.assertEqual({r.connection for r in self.fake.requests}, {1})

        # A second run reads every document back from its CR LF cache file
        # and writes the same report, with no request.
        self.fake.reset()
        again = self.run_exe("amy")
        self.assertDoneOnWindows(again, b"\r1/2\r2/2\r1/2\r2/2" + DONE)
        self.assertEqual(again.read("quorlings.html"), report)
        self.assertEqual(self.fake.requests, [])

    def test_request_headers(self):
        # WinHTTP adds "Connection: Keep-Alive" of its own; nothing else
        # beyond Host and Accept-Encoding goes out.
        self.fake.users["amy"] = b"none\n"
        self.assertDoneOnWindows(self.run_exe("amy"))
        [request] = self.fake.requests
        self.assertEqual(request.target, "/misc/fdata.bml?user=amy")
        self.assertEqual(sorted(request.header_lines),
                         ["Accept-Encoding: gzip", "Connection: Keep-Alive",
                          "Host: " + SERVICE_HOST])
        self.assertEqual(self.fake.snis, [SERVICE_HOST])

    def test_crlf_document_reads_back_as_fetched(self):
        # Names end in CR; each is stored as CR CR LF and read back as CR LF.
        self.fake.users["amy"] = b"> bob\r\n> bob\r\n"
        self.fake.users["bob\r"] = b"< carol\r\n< carol\r\n> dan\n> dan\n"
        first = self.run_exe("amy")
        self.assertDoneOnWindows(first, b"\r1/2\r2/2\r1/2\r2/2" + DONE)
        self.assertEqual(first.read("friends_amy.txt"), b"> bob\r\r\n> bob\r\r\n")
        self.assertIn("friends_bob%0D.txt", first.files())
        self.fake.reset()
        second = self.run_exe("amy")
        self.assertDoneOnWindows(second, b"\r1/2\r2/2\r1/2\r2/2" + DONE)
        self.assertEqual(second.read("quorlings.html"), first.read("quorlings.html"))
        self.assertEqual(self.fake.requests, [])

    def test_non_ascii_arguments(self):
        # The wide command line reaches the run as Unicode, split the
        # system's way: e acute (in 1252) and a-macron (not in 1252) both
        # work, as the cache file name is escaped to ASCII and the query is
        # UTF-8 percent-encoded; an empty argument is a name too. The
        # second argument is never looked at, so one that cannot be
        # converted (an unpaired surrogate) would fail nothing; wine turns
        # the bytes of a Unix command line that are not UTF-8 into U+FFFD,
        # so no such argument can be passed here.
        for name, file_name in (("\u00e9", "friends_%C3%A9.txt"),
                                ("\u0101", "friends_%C4%81.txt"),
                                ("", "friends_.txt"),
                                ("a b\\\"c", "friends_a%20b%5C%22c.txt")):
            self.fake.reset()
            self.fake.users[name] = b"none\n"
            run = self.run_exe(name, "second")
            self.assertDoneOnWindows(run)
            self.assertIn(file_name, run.files())
            [request] = self.fake.requests
            self.assertEqual(request.target, self.fake.fdata_target(name))


class EncodingTest(WineTestCase):
    """Code page 1252, the ANSI code page under LANG=C.UTF-8."""

    def test_byte_e9_is_e_acute_in_files_and_report(self):
        self.fake.users["amy"] = b"> bob\n> carol\n"
        self.fake.users["bob"] = b"> z\xe9\n"
        self.fake.users["carol"] = b"> z\xe9\n"
        run = self.run_exe("amy")
        self.assertDoneOnWindows(run, b"\r1/2\r2/2\r1/2\r2/2" + DONE)
        self.assertEqual(run.read("friends_bob.txt"), b"> z\xe9\r\n")
        self.assertIn(b">z\xe9</a>", run.read("quorlings.html"))

    def test_character_outside_1252_fails_at_the_cache_file(self):
        # Byte 80 is U+0080, which 1252 lacks (its 80 is the euro sign).
        self.fake.users["amy"] = b"> bob\n\x80 rest\n"
        run = self.run_exe("amy")
        self.assertFailedWith(
            run, b"friends_amy.txt: cannot write: invalid character U+0080 for encoding CP1252")
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.files(), [])

    def test_undecodable_cache_file_is_not_shown_under_1252(self):
        # 1252 decodes every byte, so a cache file cannot fail to decode
        # here; a double-byte code page (932) would show it, but wine's ANSI
        # code page follows LANG, which the tests keep at C.UTF-8.
        self.write("friends_amy.txt", b"\x81\x8d\x8f\x90\x9d\n")
        self.assertDoneOnWindows(self.run_exe("amy"))


class CacheFileTest(WineTestCase):

    def test_directory_named_like_the_cache_file(self):
        os.mkdir(os.path.join(self.dir, "friends_amy.txt"))
        self.fake.users["amy"] = b"> bob\n"
        run = self.run_exe("amy")
        self.assertFailedWith(run, b"friends_amy.txt: cannot write: ")
        self.assertEqual(os.listdir(os.path.join(self.dir, "friends_amy.txt")), [])
        self.assertEqual(run.files(), ["friends_amy.txt"])
        self.assertEqual(len(self.fake.requests_for(self.fake.fdata_target("amy"))), 1)

    def test_missing_cache_file_is_fetched_and_an_existing_one_is_used(self):
        self.write("friends_amy.txt", b"none\r\n")
        self.assertDoneOnWindows(self.run_exe("amy"))
        self.assertEqual(self.fake.requests, [])
        os.remove(os.path.join(self.dir, "friends_amy.txt"))
        self.fake.users["amy"] = b"fetched\n"
        self.assertDoneOnWindows(self.run_exe("amy"))
        self.assertEqual(len(self.fake.requests), 1)


class ProxyTest(WineTestCase):

    def setUp(self):
        super().setUp()
        self.addCleanup(self.clear_registry)

    def set_registry(self, server, override=None):
        wine("reg", "add", SETTINGS_KEY, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "1", "/f")
        wine("reg", "add", SETTINGS_KEY, "/v", "ProxyServer", "/t", "REG_SZ", "/d", server, "/f")
        if override is not None:
            wine("reg", "add", SETTINGS_KEY, "/v", "ProxyOverride", "/t", "REG_SZ",
                 "/d", override, "/f")

    def clear_registry(self):
        for value in ("ProxyEnable", "ProxyServer", "ProxyOverride"):
            try:
                wine("reg", "delete", SETTINGS_KEY, "/v", value, "/f")
            except subprocess.CalledProcessError:
                pass

    def test_proxy_from_the_registry(self):
        self.fake.users["amy"] = b"none\n"
        self.set_registry("127.0.0.1:%d" % self.fake.port)
        self.assertDoneOnWindows(self.run_exe("amy", proxy=False))
        self.assertEqual(self.fake.connects, ["CONNECT %s:443 HTTP/1.1" % SERVICE_HOST])

    def test_proxy_from_the_environment_wins(self):
        self.fake.users["amy"] = b"none\n"
        self.set_registry("127.0.0.1:%d" % self.fake.port)
        run = self.run_exe("amy", extra_env={"HTTPS_PROXY": "http://127.0.0.1:1"}, proxy=False)
        self.assertFailedWith(run, b"(through the proxy http://127.0.0.1:1)")
        self.assertEqual(self.fake.connects, [])

    def test_each_scheme_takes_its_proxy_from_the_environment_else_the_registry(self):
        # With only http_proxy in the environment, the HTTPS request goes
        # through the registry's proxy, and the environment's no_proxy,
        # which names the host, is not applied to that proxy.
        self.set_registry("127.0.0.1:%d" % self.fake.port)
        for user, no_proxy in (("amy", {}), ("bob", {"no_proxy": JOURNAL_DOMAIN})):
            with self.subTest(no_proxy=no_proxy):
                self.fake.reset()
                self.fake.users[user] = b"none\n"
                run = self.run_exe(user, extra_env={"http_proxy": "http://127.0.0.1:1",
                                                    **no_proxy}, proxy=False)
                self.assertDoneOnWindows(run)
                self.assertEqual(self.fake.connects, ["CONNECT %s:443 HTTP/1.1" % SERVICE_HOST])

    def test_registry_override_does_not_bypass_the_environment_proxy(self):
        # https_proxy names the fake.
        self.fake.users["amy"] = b"none\n"
        self.set_registry("127.0.0.1:1", "*." + JOURNAL_DOMAIN)
        self.assertDoneOnWindows(self.run_exe("amy"))
        self.assertEqual(self.fake.connects, ["CONNECT %s:443 HTTP/1.1" % SERVICE_HOST])

    def test_proxy_user_information_is_never_shown(self):
        # (label, HTTPS_PROXY, text of the failure)
        cases = [
            ("through the proxy", "http://puser:s3cret@127.0.0.1:1",
             b"(through the proxy http://****@127.0.0.1:1)"),
            ("token as the user", "http://s3cret@127.0.0.1:1",
             b"(through the proxy http://****@127.0.0.1:1)"),
            ("unusable, with # in the password", "http://puser:s3c#ret@proxy:1",
             b": HTTPS_PROXY=http://****@proxy:1: cannot use as a proxy: bad port"),
        ]
        for label, proxy, text in cases:
            with self.subTest(label):
                self.dir = self.new_dir()
                run = self.run_exe("amy", extra_env={"HTTPS_PROXY": proxy}, proxy=False)
                self.assertFailedWith(run, text)
                self.assertNotIn(b"s3c", run.stderr)
                self.assertNotIn(b"puser", run.stderr)

    def test_registry_override_bypasses_the_proxy(self):
        # The host is bypassed, so the run goes direct and cannot resolve it.
        self.fake.users["amy"] = b"none\n"
        self.set_registry("127.0.0.1:%d" % self.fake.port, "other.example;*.journal.example")
        run = self.run_exe("amy", proxy=False)
        self.assertFailedWith(run, b"https://%s/misc/fdata.bml?user=amy: " % SERVICE_HOST.encode())
        self.assertNotIn(b"through the proxy", run.stderr)
        self.assertEqual(self.fake.connects, [])

    def test_unusable_registry_proxy_fails_before_any_file(self):
        self.write("friends_amy.txt", b"none\n")
        self.set_registry("ftp://127.0.0.1:21")
        run = self.run_exe("amy", proxy=False)
        self.assertFailedWith(run, b"Internet Settings\\ProxyServer: https_proxy=ftp://127.0.0.1:21: ")
        self.assertEqual(run.stdout, b"")

    def test_registry_is_read_only_for_a_scheme_the_environment_leaves_open(self):
        # A ProxyEnable of the wrong type cannot be read. With https_proxy
        # and http_proxy both set, nothing is read from the registry; with
        # https_proxy alone it is, and the failure names the value.
        self.write("friends_amy.txt", b"none\n")
        wine("reg", "add", SETTINGS_KEY, "/v", "ProxyEnable", "/t", "REG_SZ", "/d", "1", "/f")
        self.assertDoneOnWindows(
            self.run_exe("amy", extra_env={"http_proxy": "http://127.0.0.1:1"}))
        run = self.run_exe("amy")
        self.assertFailedWith(run, b"")
        self.assertTrue(run.stderr.startswith(
            b"quorlings.exe: " + SETTINGS_KEY.encode() + b"\\ProxyEnable: cannot read: "), run)


class HttpsTest(WineTestCase):

    def test_cookies_live_within_one_redirect_chain(self):
        # A WinHTTP session keeps cookies across its requests: with its
        # cookie handling on, bob's request carried "k=v" and amy2's carried
        # "k=v; k=v" (seen under wine 8). So it is off, and a cookie set in
        # amy's chain goes back within that chain only.
        self.fake.script_user("amy", redirect("/misc/fdata.bml?user=amy2", cookies=["k=v"]))
        self.fake.users["amy2"] = b"> bob\n"
        self.fake.users["bob"] = b"none\n"
        self.assertDoneOnWindows(self.run_exe("amy"), b"\r1/1\r1/1" + DONE)
        cookies = [(r.target, r.header("Cookie")) for r in self.fake.requests]
        self.assertEqual(cookies, [
            ("/misc/fdata.bml?user=amy", []),
            ("/misc/fdata.bml?user=amy2", ["k=v"]),
            ("/misc/fdata.bml?user=bob", []),
        ])

    def test_request_goes_once_more_when_a_kept_connection_fails(self):
        # bob's request goes over the connection kept from amy's, which the
        # fake closes without a response; the second try gets a new one.
        self.fake.users["amy"] = b"> bob\n"
        self.fake.script_user("bob", Response(action="close"), Response(b"< amy\n"))
        self.assertDoneOnWindows(self.run_exe("amy"), b"\r1/1\r1/1" + DONE)
        connections = [r.connection for r in self.fake.requests]
        self.assertEqual(len(connections), 3, self.fake.requests)
        self.assertEqual(connections[0], connections[1])
        self.assertNotEqual(connections[1], connections[2])

    def test_bodies_reach_the_cache_file_inflated(self):
        document = b"> bob\n" * 50
        cases = [
            ("gzip", Response(document, gzip=True)),
            ("x-gzip", Response(document, gzip="x-gzip")),
            ("trailers, one like a status line, are no headers",
             Response(document, chunked="valid",
                      trailers=["HTTP/1.1: 200 OK", "Content-Encoding: gzip"])),
        ]
        self.check_bodies(cases, document)

    @unittest.expectedFailure
    def test_odd_header_lines_not_shown_under_wine(self):
        # Wine 8's WinHTTP takes neither a folded header line nor a header
        # whose name holds "/" (any "A/B: c"): it waits for more of the head
        # until its receive time-out, and the request fails with error 10060
        # after 30 s. Real Windows is not tried here.
        document = b"> bob\n" * 50
        cases = [
            ("folded Content-Encoding",
             Response(gzip.compress(document),
                      raw_headers=[folded("Content-Encoding", "", "gzip")])),
            ("header like a status line after Content-Encoding",
             Response(document, gzip=True, raw_headers=["HTTP/1.1: 0 junk"])),
        ]
        self.check_bodies(cases, document)

    def check_bodies(self, cases, document):
        """Each (label, response) as amy's document reaches her cache file
        as `document`."""
        for label, response in cases:
            with self.subTest(label):
                self.fake.reset()
                self.dir = self.new_dir()
                self.fake.script_user("amy", response)
                self.fake.users["bob"] = b"none\n"
                run = self.run_exe("amy")
                self.assertEqual(run.status, 0, run)
                self.assertEqual(run.read("friends_amy.txt"),
                                 document.replace(b"\n", b"\r\n"))

    def test_failures_name_the_url_and_leave_no_cache_file(self):
        # Under wine every certificate failure is error 12157, whatever its
        # cause; real Windows reports 12175 and the cause.
        url = b"https://%s/misc/fdata.bml?user=amy: " % SERVICE_HOST.encode()
        cases = [
            ("untrusted", None, b"An error occurred in the secure channel support"),
            ("wrong_name", None, b"An error occurred in the secure channel support"),
            ("good", Response(action="close"),
             b"The server returned an invalid or unrecognized response"),
            ("good", Response(action="malformed"),
             b"The server returned an invalid or unrecognized response"),
            ("good", Response(b"abc", action="short_body"),
             b"The connection with the server was terminated abnormally"),
            ("good", Response(b"abcdef", action="close_mid_body"),
             b"The connection with the server was terminated abnormally"),
        ]
        for tls_mode, response, text in cases:
            with self.subTest(tls_mode=tls_mode, action=response and response.action):
                self.fake.reset()
                self.fake.tls_mode = tls_mode
                if response:
                    self.fake.script_user("amy", response)
                run = self.run_exe("amy")
                self.assertFailedWith(run, url + text)
                self.assertEqual(run.files(), [])

    def test_response_head_later_than_30_seconds_times_out(self):
        # Wine 8's WinHTTP applies none of its own time-outs to a response
        # through a CONNECT tunnel (the head would arrive after 40 s); what
        # holds the budget here is the transport's own wait on WinHTTP's
        # asynchronous calls. Real Windows keeps to both.
        self.fake.script_user("amy", Response(b"> bob\n", delay=40))
        started = time.monotonic()
        run = self.run_exe("amy")
        elapsed = time.monotonic() - started
        self.assertFailedWith(run, b"user=amy: no response head within 30 seconds")
        self.assertGreater(elapsed, 29)
        self.assertLess(elapsed, 39)
        self.assertEqual(run.files(), [])

    def test_body_pausing_after_the_head_is_read_to_the_end(self):
        self.fake.users["bob"] = b"none\n"
        self.fake.script_user("amy", Response(b"> bob\n" * 1000))
        # amy's body stops for 8 s after its first bytes.
        respond = self.fake._respond
        amy = self.fake.fdata_target("amy")
        self.fake._respond = lambda sock, request: respond(
            _PausingSocket(sock, 8) if request.target == amy else sock, request)
        self.addCleanup(delattr, self.fake, "_respond")
        started = time.monotonic()
        run = self.run_exe("amy")
        self.assertGreater(time.monotonic() - started, 8)
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.read("friends_amy.txt"), b"> bob\r\n" * 1000)

    def test_control_characters_from_the_service_are_escaped(self):
        # A redirect's Location with controls in its host fails the redirect;
        # the failure line shows them as escapes.
        host = "x\x1b[2J\x1b]0;t\x07\x7f\x01.example"
        self.fake.script_user("amy", Response(status=302,
                                              headers=[("Location", "https://%s/" % host)]))
        run = self.run_exe("amy")
        self.assertFailedWith(run, b"https://x\\x1b[2J\\x1b]0;t\\x07\\x7f\\x01.example/")
        self.assertEqual([b for b in run.stderr[:-2] if b < 0x20 or b == 0x7F], [])

    @unittest.expectedFailure
    def test_broken_chunked_body_fails_not_shown_under_wine(self):
        # Wine's WinHTTP reads the chunk size "zz" as the last chunk and ends
        # the body there without an error; real Windows is not tried here.
        self.fake.script_user("amy", Response(b"abcdef", chunked="broken"))
        run = self.run_exe("amy")
        self.assertEqual(run.status, 1, run)


class SignalTest(WineTestCase):

    def test_ctrl_c_during_a_pass_ends_with_252(self):
        # kill -INT of the wine process reaches the console control handler
        # as CTRL_C_EVENT; a real console's Ctrl-Break is not shown here.
        self.fake.users["amy"] = b"> bob\n> carol\n"
        self.fake.users["bob"] = b"< amy\n"
        self.fake.script_user("carol", Response(b"< amy\n", delay=30))
        self.write("quorlings.html", b"old report")
        process = self.start(["amy"])
        self.addCleanup(process.kill)
        self.assertTrue(self.fake.wait_for_request(self.fake.fdata_target("carol"), 30))
        process.send_signal(signal.SIGINT)
        stdout, stderr = process.communicate(timeout=10)
        self.assertEqual((process.returncode, stdout, stderr), (252, b"\r1/2\r2/2", b""))
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["friends_amy.txt", "friends_bob.txt", "quorlings.html"])
        with open(os.path.join(self.dir, "quorlings.html"), "rb") as f:
            self.assertEqual(f.read(), b"old report")

    def test_progress_into_a_closed_pipe_ends_with_0(self):
        # Wine reports the closed pipe as ERROR_PIPE_NOT_CONNECTED (233);
        # Windows as ERROR_NO_DATA (232) or ERROR_BROKEN_PIPE (109).
        self.fake.users["amy"] = b"> bob\n"
        self.fake.users["bob"] = b"< amy\n"
        reader, writer = os.pipe()
        os.close(reader)
        try:
            process = self.start(["amy"], stdout=writer)
        finally:
            os.close(writer)
        _, stderr = process.communicate(timeout=60)
        self.assertEqual((process.returncode, stderr), (0, b""))
        self.assertEqual(sorted(os.listdir(self.dir)), ["friends_amy.txt"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
