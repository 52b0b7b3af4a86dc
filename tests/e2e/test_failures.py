"""Runs that fail: every failed request, and proxy settings that cannot be
used. Each ends with status 1 and one line on standard error."""

import gzip
import os
import shutil
import subprocess
import unittest

from fake_service import Response, redirect
from support import (SERVICE_HOST, FakeServiceTestCase, address_space_limit,
                     closed_port, environment, main)

AMY = "/misc/fdata.bml?user=amy"
EARLIER = b"> someone\n"


def eleven_redirects(fake):
    targets = [AMY] + ["/hop/%d" % i for i in range(1, 12)]
    for here, there in zip(targets, targets[1:]):
        fake.script(SERVICE_HOST, here, redirect(there))


class RequestFailureTest(FakeServiceTestCase):

    def test_failed_requests(self):
        # (label, prepare the fake, extra environment)
        cases = [
            ("CONNECT refused",
             lambda f: f.refuse_connect.__setitem__(SERVICE_HOST, 502), {}),
            ("proxy port closed", None,
             {"https_proxy": "http://127.0.0.1:%d" % closed_port()}),
            ("untrusted certificate",
             lambda f: setattr(f, "tls_mode", "untrusted"), {}),
            ("wrong host name",
             lambda f: setattr(f, "tls_mode", "wrong_name"), {}),
            ("test CA not trusted", None,
             {"SSL_CERT_FILE": self.fake.certs.untrusted_ca[0]}),
            ("more than 10 redirects", eleven_redirects, {}),
            ("closed before the response",
             lambda f: f.script_user("amy", Response(action="close")), {}),
            ("malformed status line",
             lambda f: f.script_user("amy", Response(action="malformed")), {}),
            ("broken chunked body",
             lambda f: f.script_user("amy", Response(b"> bob\n" * 10,
                                                     chunked="broken")), {}),
            ("closed within a chunked body",
             lambda f: f.script_user("amy", Response(b"> bob\n" * 10,
                                                     chunked="valid",
                                                     action="close_mid_body")),
             {}),
            ("closed mid-body",
             lambda f: f.script_user("amy", Response(b"> bob\n" * 10,
                                                     action="close_mid_body")),
             {}),
            ("body shorter than Content-Length",
             lambda f: f.script_user("amy", Response(b"> bob\n",
                                                     action="short_body")), {}),
            ("bad gzip",
             lambda f: f.script_user("amy", Response(
                 b"\x1f\x8b\x08\x00 this is not deflate data",
                 headers=[("Content-Encoding", "gzip")])), {}),
        ]
        for label, prepare, extra in cases:
            with self.subTest(label):
                self.fake.reset()
                if prepare:
                    prepare(self.fake)
                cwd = self.new_dir()
                # A cache file of an earlier run stays as it was.
                self.write("friends_zed.txt", EARLIER, cwd=cwd)
                run = self.run_tool("amy", cwd=cwd,
                                    env=environment(self.fake, extra))
                self.assertFailed(run)
                self.assertIn(SERVICE_HOST.encode(), run.stderr)
                self.assertEqual(run.stdout, b"")
                self.assertEqual(run.files(), ["friends_zed.txt"])
                self.assertEqual(run.read("friends_zed.txt"), EARLIER)


class FailureLineTest(FakeServiceTestCase):

    def test_control_characters_from_the_service_are_escaped(self):
        # A redirect's Location is the service's text. Controls in its path
        # would be percent-encoded and followed; in its host they fail the
        # redirect, and the failure line shows them as escapes.
        host = "x\x1b[2J\x1b]0;t\x07\x7f\x01.example"
        self.fake.script(SERVICE_HOST, AMY,
                         Response(status=302, headers=[("Location", "https://%s/" % host)]))
        run = self.run_tool("amy")
        self.assertFailed(run)
        self.assertIn(b"https://x\\x1b[2J\\x1b]0;t\\x07\\x7f\\x01.example/",
                      run.stderr)
        self.assertEqual([b for b in run.stderr[:-1] if b < 0x20 or b == 0x7F], [])


LIMITED_MEMORY = address_space_limit(512)


class OutOfMemoryTest(FakeServiceTestCase):

    def test_out_of_memory_says_so_and_where(self):
        # A sanitizer's runtime cannot start in 512 MiB: the probe, a run
        # that only prints the usage line, shows whether the binary can.
        probe = self.run_tool(preexec=LIMITED_MEMORY)
        if probe.status != 0:
            self.skipTest("the binary does not start with its address space limited "
                          "(a sanitizer build?)")

        def large_gzip_body(test):
            # 1 GiB of zero bytes in about 1 MiB of gzip.
            member = gzip.compress(bytes(1 << 20))
            test.fake.script_user("amy", Response(member * 1024,
                                                  headers=[("Content-Encoding", "gzip")]))

        def large_cache_file(test):
            # 1 GiB of zero bytes, sparse on disk.
            with open(os.path.join(test.dir, "friends_amy.txt"), "wb") as f:
                f.truncate(1 << 30)

        cases = [
            ("gzip body", large_gzip_body,
             b"quorlings: https://%s%s: gzip data cannot be inflated: out of memory\n"
             % (SERVICE_HOST.encode(), AMY.encode())),
            ("cache file", large_cache_file, b": out of memory\n"),
        ]
        for label, prepare, ending in cases:
            with self.subTest(label):
                self.fake.reset()
                self.dir = self.new_dir()
                prepare(self)
                files = sorted(os.listdir(self.dir))
                run = self.run_tool("amy", preexec=LIMITED_MEMORY)
                self.assertFailed(run)
                self.assertTrue(run.stderr.endswith(ending), run)
                self.assertNotIn(b"bad_alloc", run.stderr)
                self.assertEqual(run.files(), files)

    def run_limited(self, body):
        self.fake.reset()
        self.fake.script_user("amy", Response(body))
        return self.run_tool("amy", cwd=self.new_dir(),
                             preexec=address_space_limit(64))

    def test_body_beyond_the_memory_fails_naming_the_url(self):
        control = self.run_limited(b"no friends\n")
        if control.status != 0:
            self.skipTest("a run does not fit in 64 MiB of address space here, as under "
                          "AddressSanitizer: %r" % control)
        run = self.run_limited(b"x" * (96 << 20))
        self.assertFailed(run)
        self.assertIn(b"/misc/fdata.bml?user=amy: out of memory", run.stderr)
        self.assertEqual(run.files(), [])


class ProxySettingFailureTest(FakeServiceTestCase):

    def test_unusable_proxy_setting_fails_before_any_file_is_read(self):
        # (label, extra environment, the variable named in the failure)
        cases = [
            ("ftp scheme", {"https_proxy": "ftp://x"}, b"https_proxy"),
            ("bad host with password",
             {"https_proxy": "http://puser:s3cret@[bad"}, b"https_proxy"),
            ("upper-case name", {"https_proxy": None, "HTTPS_PROXY": "ftp://x"},
             b"HTTPS_PROXY"),
            ("upper-case name with password",
             {"https_proxy": None, "HTTPS_PROXY": "http://puser:s3cret@[bad"},
             b"HTTPS_PROXY"),
            ("http_proxy with password",
             {"http_proxy": "http://puser:s3cret@[bad"}, b"http_proxy"),
            ("password with #", {"https_proxy": "http://puser:s3c#ret@proxy:3128"},
             b"https_proxy"),
            ("password with /", {"https_proxy": "http://puser:s3c/ret@proxy:3128"},
             b"https_proxy"),
            ("password with ?", {"https_proxy": "http://puser:s3c?ret@proxy:3128"},
             b"https_proxy"),
            ("token as the user", {"https_proxy": "http://s3cret@proxy:port"},
             b"https_proxy"),
            ("encoded colon in the user",
             {"https_proxy": "http://puser%3As3cret@proxy:port"}, b"https_proxy"),
            ("host that libcurl refuses",
             {"https_proxy": "http://puser:s3cret@bad_host!:3128"}, b"https_proxy"),
        ]
        for label, extra, variable in cases:
            with self.subTest(label):
                self.fake.reset()
                cwd = self.new_dir()
                # Every document is cached; reading the user's file would fail
                # on its invalid UTF-8 and name it.
                self.write("friends_amy.txt", b"> bob\n\xff\n", cwd=cwd)
                self.write("friends_bob.txt", b"< amy\n", cwd=cwd)
                run = self.run_tool("amy", cwd=cwd,
                                    env=environment(self.fake, extra))
                self.assertFailed(run, starts_with=b"quorlings: " + variable + b"=")
                self.assertNotIn(b"s3c", run.stderr)
                self.assertNotIn(b"puser", run.stderr)
                self.assertNotIn(b"friends_", run.stderr)
                self.assertEqual(run.stdout, b"")
                self.assertEqual(run.files(), ["friends_amy.txt", "friends_bob.txt"])
                self.assertEqual(self.fake.connects, [])

    def test_failure_through_a_proxy_shows_no_user_information(self):
        port = closed_port()
        cases = [
            ("user and password", "http://puser:s3cret@127.0.0.1:%d" % port),
            ("token as the user", "http://s3cret@127.0.0.1:%d" % port),
            ("encoded colon in the user", "http://puser%%3As3cret@127.0.0.1:%d" % port),
            ("encoded # in the password", "http://puser:s3c%%23ret@127.0.0.1:%d" % port),
        ]
        for label, proxy in cases:
            with self.subTest(label):
                run = self.run_tool("amy", cwd=self.new_dir(),
                                    extra_env={"https_proxy": proxy})
                self.assertFailed(run)
                self.assertIn(b"(proxy http://****@127.0.0.1:%d)" % port, run.stderr)
                self.assertNotIn(b"s3c", run.stderr)
                self.assertNotIn(b"puser", run.stderr)


@unittest.skipUnless(shutil.which("unshare"), "unshare is not installed")
class DirectConnectionTest(FakeServiceTestCase):
    """Runs in an empty network namespace, where a direct connection to the
    service host cannot even resolve its name."""

    @classmethod
    def setUpClass(cls):
        probe = subprocess.run(["unshare", "-n", "true"], capture_output=True)
        if probe.returncode != 0:
            raise unittest.SkipTest("unshare -n is not permitted here: %r"
                                    % probe.stderr)
        super().setUpClass()

    def run_isolated(self, extra):
        self.fake.users["amy"] = b"no friends\n"
        return self.run_tool("amy", cwd=self.new_dir(),
                             env=environment(self.fake, extra),
                             wrapper=[shutil.which("unshare"), "-n", "--"])

    def test_no_proxy_naming_the_host_goes_direct(self):
        cases = [
            ("no_proxy", {"no_proxy": SERVICE_HOST}),
            ("upper-case NO_PROXY", {"NO_PROXY": SERVICE_HOST}),
            ("no_proxy *", {"no_proxy": "*"}),
            ("no_proxy domain", {"no_proxy": "." + SERVICE_HOST.partition(".")[2]}),
            ("no proxy set", {"https_proxy": None}),
        ]
        for label, extra in cases:
            with self.subTest(label):
                run = self.run_isolated(extra)
                self.assertFailed(run)
                # The failure is the direct attempt's, not the proxy's.
                self.assertNotIn(b"127.0.0.1", run.stderr)
                self.assertEqual(run.files(), [])
        self.assertEqual(self.fake.connects, [])

    def test_proxy_failure_names_the_proxy(self):
        # The control case: without no_proxy the proxy is tried, and fails.
        run = self.run_isolated({})
        self.assertFailed(run)
        self.assertIn(b"127.0.0.1", run.stderr)


if __name__ == "__main__":
    main()
