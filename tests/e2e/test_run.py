"""The command line and the request for the user's own document."""


from fake_service import Response
from support import (SERVICE_HOST, FakeServiceTestCase, environment, main,
                     run_quorlings)


class CommandLineTest(FakeServiceTestCase):

    def test_no_argument_prints_usage_and_touches_nothing(self):
        # An unusable proxy setting would fail the run if a manager were made.
        self.write("friends_amy.txt", b"> bob\n\xff\n")
        self.write("quorlings.html", b"old report")
        env = environment(self.fake, {"https_proxy": "ftp://x"})
        run = run_quorlings([], self.dir, env)
        self.assertDone(run, b"usage: quorlings username\n")
        self.assertEqual(run.files(), ["friends_amy.txt", "quorlings.html"])
        self.assertEqual(run.read("friends_amy.txt"), b"> bob\n\xff\n")
        self.assertEqual(run.read("quorlings.html"), b"old report")
        self.assertEqual(self.fake.connects, [])

    def test_arguments_after_the_first_are_ignored(self):
        # Not even decoded: bytes that the locale cannot decode are no
        # failure after the first argument.
        cases = [
            ("C.UTF-8", ["bob", "--help", ""]),
            ("C.UTF-8", [b"\xff", b"caf\xe9"]),
            ("C", [b"\xc3\xa9"]),
        ]
        for locale, rest in cases:
            with self.subTest(locale=locale, rest=rest):
                self.fake.reset()
                self.fake.users["amy"] = b"nothing to see\n"
                run = self.run_tool("amy", *rest, cwd=self.new_dir(),
                                    extra_env={"LC_ALL": locale})
                self.assertDone(run)
                self.assertEqual([r.target for r in self.fake.requests],
                                 ["/misc/fdata.bml?user=amy"])

    def test_argument_is_decoded_from_the_locale_encoding(self):
        # "\u00e9" in UTF-8 is the user \u00e9, asked for as its UTF-8 bytes.
        self.fake.users["\u00e9"] = b"nothing\n"
        run = run_quorlings([b"\xc3\xa9"], self.dir, environment(self.fake))
        self.assertDone(run)
        self.assertEqual([r.target for r in self.fake.requests],
                         ["/misc/fdata.bml?user=%C3%A9"])
        self.assertEqual(run.files(), ["friends_%C3%A9.txt", "quorlings.html"])

    def test_undecodable_argument_fails_before_anything_is_done(self):
        run = run_quorlings([b"caf\xe9"], self.dir, environment(self.fake))
        self.assertFailed(run, b"quorlings: argument 1: invalid byte sequence")
        self.assertEqual(run.stdout, b"")
        self.assertEqual((run.files(), self.fake.connects), ([], []))


class UserDocumentTest(FakeServiceTestCase):

    def test_request_line_headers_and_tunnel(self):
        self.fake.users["amy"] = b"amy has no friends\n"
        run = self.run_tool("amy")
        self.assertDone(run)
        self.assertEqual(self.fake.connects,
                         ["CONNECT %s:443 HTTP/1.1" % SERVICE_HOST])
        [request] = self.fake.requests
        self.assertEqual(request.request_line,
                         "GET /misc/fdata.bml?user=amy HTTP/1.1")
        self.assertHeaders(request, SERVICE_HOST)
        self.assertOneConnection()
        self.assertEqual(run.read("friends_amy.txt"), b"amy has no friends\n")

    def test_body_is_taken_one_character_per_byte(self):
        # Every byte value, zero and CR included, becomes one character; the
        # cache file holds those characters in UTF-8 (the run's locale).
        body = bytes(range(256)) + b"\r\n\r\n\n"
        self.fake.users["amy"] = body
        run = self.run_tool("amy")
        self.assertDone(run)
        self.assertEqual(run.read("friends_amy.txt"),
                         body.decode("latin-1").encode("utf-8"))

    def test_cache_file_holds_characters_in_the_locale_encoding(self):
        self.fake.users["amy"] = b"caf\xe9\n"
        run = self.run_tool("amy")
        self.assertDone(run)
        self.assertEqual(run.read("friends_amy.txt"), b"caf\xc3\xa9\n")

    def test_cached_document_is_used_without_a_request(self):
        for content in (b"", b"cached, no friends\n", b"caf\xc3\xa9\n"):
            with self.subTest(content=content):
                self.fake.reset()
                cwd = self.new_dir()
                self.write("friends_amy.txt", content, cwd=cwd)
                run = self.run_tool("amy", cwd=cwd)
                self.assertEqual((run.status, run.stderr), (0, b""), run)
                self.assertEqual(self.fake.connects, [])
                self.assertEqual(run.read("friends_amy.txt"), content)

    def test_error_status_bodies_are_cached(self):
        for status in (404, 500):
            with self.subTest(status=status):
                self.fake.reset()
                cwd = self.new_dir()
                self.fake.script_user("amy", Response(b"error page\n", status=status))
                run = self.run_tool("amy", cwd=cwd)
                self.assertDone(run)
                self.assertEqual(run.read("friends_amy.txt"), b"error page\n")
                self.fake.reset()
                again = self.run_tool("amy", cwd=cwd)
                self.assertDone(again)
                self.assertEqual(self.fake.requests, [])


class ExistingReportTest(FakeServiceTestCase):

    def test_failure_on_the_users_document_leaves_the_report(self):
        self.write("quorlings.html", b"old report")
        self.fake.script_user("amy", Response(action="close"))
        run = self.run_tool("amy")
        self.assertFailed(run)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.files(), ["quorlings.html"])
        self.assertEqual(run.read("quorlings.html"), b"old report")


if __name__ == "__main__":
    main()
