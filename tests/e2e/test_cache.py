"""Cache files: their names, their encoding, the ones that cannot be read
or written, and saving each one whole or not at all."""

import os
import resource
import socket
import unittest

from support import SANITIZED, FakeServiceTestCase, address_space_limit, main

# (user name, query value as sent, cache file name)
NAMES = [
    ("alice_01", "alice_01", "friends_alice_01.txt"),
    ("bob-2", "bob-2", "friends_bob-2.txt"),
    ("a.b", "a.b", "friends_a%2Eb.txt"),
    ("a~b", "a~b", "friends_a%7Eb.txt"),
    ("../x", "..%2Fx", "friends_%2E%2E%2Fx.txt"),
    ("x:y", "x%3Ay", "friends_x%3Ay.txt"),
    ("50%", "50%25", "friends_50%25.txt"),
    ("bob\r", "bob%0D", "friends_bob%0D.txt"),
    ("\u00e9", "%C3%A9", "friends_%C3%A9.txt"),
    ("\u4e2d", "%E4%B8%AD", "friends_%E4%B8%AD.txt"),
    ("", "", "friends_.txt"),
    ("a b&c=d#e+f%g?h/i;j", "a%20b%26c%3Dd%23e%2Bf%25g%3Fh%2Fi%3Bj",
     "friends_a%20b%26c%3Dd%23e%2Bf%25g%3Fh%2Fi%3Bj.txt"),
]


class NameTest(FakeServiceTestCase):

    def test_names_in_the_query_and_the_cache_file_name(self):
        for number, (name, query, file_name) in enumerate(NAMES):
            with self.subTest(name=name):
                self.fake.reset()
                # The fake decodes the query and serves this user's document.
                body = b"document %d\n" % number
                self.fake.users[name] = body
                cwd = self.new_dir()
                run = self.run_tool(name, cwd=cwd)
                self.assertDone(run)
                [request] = self.fake.requests
                self.assertEqual(request.request_line,
                                 "GET /misc/fdata.bml?user=%s HTTP/1.1" % query)
                self.assertEqual(
                    [f for f in run.files() if f.startswith("friends_")],
                    [file_name])
                self.assertEqual(run.read(file_name), body)


class CacheFileTest(FakeServiceTestCase):

    def assertFailedOnFile(self, run, name):
        self.assertFailed(run, b"quorlings: " + name.encode() + b": ")

    def test_failed_save_leaves_no_file_and_the_next_run_fetches_again(self):
        def file_size_limit():
            # As `ulimit -f` sets it, SIGXFSZ left as it is: writing past the
            # limit fails with EFBIG part-way, as on a full disk.
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        long_document = b"".join(b"< reader%05d\n" % i for i in range(5000))
        cases = [
            # (label, document, environment, preexec, failure text)
            ("unencodable character under the C locale", b"< bob\ncaf\xe9\n",
             {"LC_ALL": "C"}, None,
             b"cannot write: invalid character U+00E9 for encoding ANSI_X3.4-1968"),
            ("file size limit reached part-way", long_document, None, file_size_limit,
             b"cannot write: File too large"),
        ]
        for label, document, env, preexec, failure in cases:
            with self.subTest(label):
                self.fake.reset()
                self.fake.users["amy"] = document
                cwd = self.new_dir()
                run = self.run_tool("amy", cwd=cwd, extra_env=env, preexec=preexec)
                self.assertEqual(run.stderr, b"quorlings: friends_amy.txt: " + failure + b"\n")
                self.assertEqual(run.status, 1)
                self.assertEqual(run.files(), [])
                # No cache file, so the next run asks again and saves it whole.
                run = self.run_tool("amy", cwd=cwd)
                self.assertDone(run)
                self.assertEqual(len(self.fake.requests), 2)
                self.assertEqual(run.files(), ["friends_amy.txt", "quorlings.html"])
                self.assertEqual(run.read("friends_amy.txt"),
                                 document.replace(b"\xe9", b"\xc3\xa9"))

    def test_plain_ascii_document_under_the_c_locale(self):
        self.fake.users["amy"] = b"no friends\n"
        run = self.run_tool("amy", extra_env={"LC_ALL": "C"})
        self.assertDone(run)
        self.assertEqual(run.read("friends_amy.txt"), b"no friends\n")

    def test_undecodable_cache_file_fails_without_a_request(self):
        for content in (b"> bob\n\xff\n", b"\xc3", b"caf\xe9\n"):
            with self.subTest(content=content):
                self.fake.reset()
                cwd = self.new_dir()
                self.write("friends_amy.txt", content, cwd=cwd)
                run = self.run_tool("amy", cwd=cwd)
                self.assertFailedOnFile(run, "friends_amy.txt")
                self.assertEqual(self.fake.connects, [])
                self.assertEqual(run.read("friends_amy.txt"), content)

    def test_directory_named_like_the_cache_file(self):
        self.fake.users["amy"] = b"no friends\n"
        os.mkdir(os.path.join(self.dir, "friends_amy.txt"))
        run = self.run_tool("amy")
        self.assertFailedOnFile(run, "friends_amy.txt")
        self.assertEqual(len(self.fake.requests), 1)
        self.assertEqual(os.listdir(os.path.join(self.dir, "friends_amy.txt")), [])
        self.assertEqual(run.files(), ["friends_amy.txt"])

    def test_link_to_a_missing_target_is_replaced_by_the_cache_file(self):
        self.fake.users["amy"] = b"no friends\n"
        outside = self.new_dir()
        name = os.path.join(self.dir, "friends_amy.txt")
        os.symlink(os.path.join(outside, "target"), name)
        run = self.run_tool("amy")
        self.assertDone(run)
        self.assertFalse(os.path.islink(name))
        self.assertEqual(run.read("friends_amy.txt"), b"no friends\n")
        self.assertEqual(os.listdir(outside), [])

    @unittest.skipIf(SANITIZED,
                     "AddressSanitizer aborts when memory runs out")
    def test_cache_file_that_never_ends_fails_naming_it(self):
        os.symlink("/dev/zero", os.path.join(self.dir, "friends_amy.txt"))
        run = self.run_tool("amy", preexec=address_space_limit(512))
        self.assertEqual((run.status, run.stderr),
                         (1, b"quorlings: friends_amy.txt: cannot read: out of memory\n"))
        self.assertEqual(self.fake.connects, [])

    @unittest.skipIf(os.geteuid() == 0,
                     "root reads a file of mode 000; see the socket case")
    def test_unreadable_cache_file(self):
        self.write("friends_amy.txt", b"> bob\n")
        os.chmod(os.path.join(self.dir, "friends_amy.txt"), 0)
        run = self.run_tool("amy")
        self.assertFailedOnFile(run, "friends_amy.txt")
        self.assertEqual(self.fake.connects, [])

    def test_cache_file_that_cannot_be_opened(self):
        # A socket exists and is no directory, but open() refuses it, as it
        # does for root too.
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.bind(os.path.join(self.dir, "friends_amy.txt"))
            run = self.run_tool("amy")
        self.assertFailedOnFile(run, "friends_amy.txt")
        self.assertEqual(self.fake.connects, [])


if __name__ == "__main__":
    main()
