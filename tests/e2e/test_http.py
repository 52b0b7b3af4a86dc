"""What the HTTPS layer does with the service's responses: content
encodings, redirects, cookies, connection reuse and the proxy settings."""

import gzip
import os
import shutil
import subprocess

from fake_service import Response, folded, redirect
from support import (OTHER_HOST, SERVICE_HOST, FakeServiceTestCase,
                     closed_port, environment, main)

AMY = "/misc/fdata.bml?user=amy"


def cookie_pairs(request):
    """The cookies a request sent, as a set of "name=value"."""
    pairs = set()
    for value in request.header("Cookie"):
        pairs.update(p.strip() for p in value.split(";"))
    return pairs


class BodyTest(FakeServiceTestCase):

    def test_bodies_reach_the_cache_file_decoded(self):
        document = b"< \xe9\n< x\n" * 50
        packed = gzip.compress(document)
        cases = [
            ("gzip", Response(document, gzip=True), document),
            ("chunked", Response(document, chunked="valid"), document),
            ("gzip and chunked", Response(document, gzip=True, chunked="valid"),
             document),
            ("tar is not inflated",
             Response(packed, headers=[("Content-Type", "application/x-tar"),
                                       ("Content-Encoding", "gzip")]),
             packed),
            ("empty", Response(b""), b""),
            ("x-gzip", Response(document, gzip="x-gzip"), document),
            ("folded Content-Encoding",
             Response(packed, raw_headers=[folded("Content-Encoding", "", "gzip")]),
             document),
            ("trailers, one like a status line, are no headers",
             Response(document, chunked="valid",
                      trailers=["HTTP/1.1: 200 OK", "Content-Encoding: gzip"]),
             document),
            ("header like a status line after Content-Encoding",
             Response(document, gzip=True, raw_headers=["HTTP/1.1: 0 junk"]),
             document),
        ]
        for label, response, body in cases:
            with self.subTest(label):
                self.fake.reset()
                cwd = self.new_dir()
                self.fake.script_user("amy", response)
                run = self.run_tool("amy", cwd=cwd)
                self.assertDone(run)
                self.assertEqual(run.read("friends_amy.txt"),
                                 body.decode("latin-1").encode("utf-8"))


class RedirectTest(FakeServiceTestCase):

    def test_every_kind_of_redirect_is_followed_as_a_get(self):
        other = "https://%s" % OTHER_HOST
        www = "https://%s" % SERVICE_HOST
        self.fake.script(SERVICE_HOST, AMY, redirect("/r1", status=301))
        self.fake.script(SERVICE_HOST, "/r1", redirect(other + "/r2", status=302))
        self.fake.script(OTHER_HOST, "/r2", redirect("/r3?x=1", status=303))
        self.fake.script(OTHER_HOST, "/r3?x=1", redirect(www + "/r4", status=307))
        self.fake.script(SERVICE_HOST, "/r4", redirect("r5", status=308))
        self.fake.script(SERVICE_HOST, "/r5", Response(b"final\n"))
        run = self.run_tool("amy")
        self.assertDone(run)
        self.assertEqual(run.read("friends_amy.txt"), b"final\n")
        hops = [(r.host, r.request_line) for r in self.fake.requests]
        self.assertEqual(hops, [
            (SERVICE_HOST, "GET %s HTTP/1.1" % AMY),
            (SERVICE_HOST, "GET /r1 HTTP/1.1"),
            (OTHER_HOST, "GET /r2 HTTP/1.1"),
            (OTHER_HOST, "GET /r3?x=1 HTTP/1.1"),
            (SERVICE_HOST, "GET /r4 HTTP/1.1"),
            (SERVICE_HOST, "GET /r5 HTTP/1.1"),
        ])
        for request in self.fake.requests:
            self.assertHeaders(request, request.host)
            self.assertEqual(request.sni, request.host)
        self.assertEqual(self.fake.max_in_flight, 1)

    def test_header_like_a_status_line_keeps_the_redirect(self):
        self.fake.script(SERVICE_HOST, AMY,
                         Response(b"moved\n", status=302, location="/there",
                                  raw_headers=["HTTP/1.1: 200 OK"]))
        self.fake.script(SERVICE_HOST, "/there", Response(b"there\n"))
        run = self.run_tool("amy")
        self.assertDone(run)
        self.assertEqual(run.read("friends_amy.txt"), b"there\n")
        self.assertEqual([r.target for r in self.fake.requests], [AMY, "/there"])

    def chain(self, redirects):
        """The user's request and then `redirects` redirects on the service
        host; the last target serves the document."""
        targets = [AMY] + ["/hop/%d" % i for i in range(1, redirects + 1)]
        for here, there in zip(targets, targets[1:]):
            self.fake.script(SERVICE_HOST, here, redirect(there))
        self.fake.script(SERVICE_HOST, targets[-1], Response(b"end of chain\n"))
        return targets

    def test_ten_redirects_are_followed_on_one_connection(self):
        targets = self.chain(10)
        run = self.run_tool("amy")
        self.assertDone(run)
        self.assertEqual(run.read("friends_amy.txt"), b"end of chain\n")
        self.assertEqual([r.target for r in self.fake.requests], targets)
        self.assertOneConnection()

    def test_an_eleventh_redirect_fails(self):
        targets = self.chain(11)
        run = self.run_tool("amy")
        self.assertFailed(run)
        self.assertEqual(run.files(), [])
        self.assertEqual([r.target for r in self.fake.requests], targets[:-1])

    def test_redirect_to_plain_http_goes_through_http_proxy(self):
        self.fake.script(SERVICE_HOST, AMY,
                         redirect("http://%s/plain?user=amy" % OTHER_HOST))
        self.fake.script(OTHER_HOST, "/plain?user=amy", Response(b"plain\n"))
        run = self.run_tool("amy", extra_env={"http_proxy": self.fake.proxy_url})
        self.assertDone(run)
        self.assertEqual(run.read("friends_amy.txt"), b"plain\n")
        first, plain = self.fake.requests
        self.assertEqual(plain.request_line,
                         "GET http://%s/plain?user=amy HTTP/1.1" % OTHER_HOST)
        self.assertIsNone(plain.tunnel_host)
        # Proxy-Connection is addressed to the proxy, not to the origin.
        headers = [h for h in plain.header_lines
                   if not h.lower().startswith("proxy-connection:")]
        self.assertEqual(sorted(headers),
                         sorted(["Host: " + OTHER_HOST, "Accept-Encoding: gzip"]))


class CookieTest(FakeServiceTestCase):

    def test_cookies_go_back_within_one_redirect_chain(self):
        self.fake.script(SERVICE_HOST, AMY,
                         redirect("/c1", cookies=["a=1; Path=/"]))
        self.fake.script(SERVICE_HOST, "/c1",
                         redirect("/c2", status=303, cookies=["b=2; Path=/"]))
        self.fake.script(SERVICE_HOST, "/c2", Response(b"x\n"))
        run = self.run_tool("amy")
        self.assertDone(run)
        first, second, third = self.fake.requests
        self.assertHeaders(first, SERVICE_HOST)
        self.assertEqual(cookie_pairs(second), {"a=1"})
        self.assertEqual(cookie_pairs(third), {"a=1", "b=2"})
        for request in (second, third):
            self.assertEqual(len(request.header_lines), 3, request)
            self.assertEqual(len(request.header("Cookie")), 1, request)
        self.assertOneConnection()

    def test_cookies_do_not_pass_to_the_next_document(self):
        # Needs the counting passes: bob's document is the next request.
        self.fake.script(SERVICE_HOST, AMY,
                         redirect("/amy", cookies=["a=1; Path=/"]))
        self.fake.script(SERVICE_HOST, "/amy",
                         Response(b"> bob\n", cookies=["b=2; Path=/"]))
        self.fake.users["bob"] = b"< carol\n"
        run = self.run_tool("amy")
        self.assertEqual((run.status, run.stderr), (0, b""), run)
        bob = self.fake.requests_for("/misc/fdata.bml?user=bob")
        self.assertEqual(len(bob), 1, self.fake.requests)
        self.assertHeaders(bob[0], SERVICE_HOST)
        self.assertOneConnection()


class ConnectionTest(FakeServiceTestCase):

    def test_reused_connection_that_dies_is_retried_on_a_new_one(self):
        self.fake.script(SERVICE_HOST, AMY, redirect("/again"))
        self.fake.script(SERVICE_HOST, "/again", Response(action="close"),
                         Response(b"second try\n"))
        run = self.run_tool("amy")
        self.assertDone(run)
        self.assertEqual(run.read("friends_amy.txt"), b"second try\n")
        first, dead, retry = self.fake.requests
        self.assertEqual(first.connection, dead.connection)
        self.assertNotEqual(dead.connection, retry.connection)
        self.assertEqual(retry.target, "/again")
        self.assertEqual(self.fake.max_in_flight, 1)


class ProxySettingsTest(FakeServiceTestCase):

    def test_proxy_variable_names(self):
        good = self.fake.proxy_url
        bad = "http://127.0.0.1:%d" % closed_port()
        cases = [
            ("upper case", {"https_proxy": None, "HTTPS_PROXY": good}),
            ("mixed case", {"https_proxy": None, "Https_Proxy": good}),
            ("lower case first", {"https_proxy": good, "HTTPS_PROXY": bad}),
            ("lower-case no_proxy first",
             {"no_proxy": "elsewhere.example", "NO_PROXY": SERVICE_HOST}),
            ("no_proxy naming another host", {"no_proxy": OTHER_HOST}),
        ]
        for label, extra in cases:
            with self.subTest(label):
                self.fake.reset()
                self.fake.users["amy"] = b"no friends\n"
                cwd = self.new_dir()
                run = self.run_tool("amy", cwd=cwd,
                                    env=environment(self.fake, extra))
                self.assertDone(run)
                self.assertEqual(len(self.fake.requests), 1)


class TrustedRootsTest(FakeServiceTestCase):

    def test_roots_from_a_hashed_directory_alone(self):
        # SSL_CERT_DIR holds the test CA under its hash name; the default
        # bundle (SSL_CERT_FILE unset) does not know it.
        roots = self.new_dir()
        subject_hash = subprocess.run(
            ["openssl", "x509", "-hash", "-noout", "-in", self.fake.certs.ca_file],
            check=True, capture_output=True, text=True).stdout.strip()
        shutil.copy(self.fake.certs.ca_file,
                    os.path.join(roots, subject_hash + ".0"))
        self.fake.users["amy"] = b"no friends\n"
        run = self.run_tool("amy", extra_env={"SSL_CERT_FILE": None,
                                              "SSL_CERT_DIR": roots})
        self.assertDone(run)
        self.assertEqual(len(self.fake.requests), 1)


if __name__ == "__main__":
    main()
