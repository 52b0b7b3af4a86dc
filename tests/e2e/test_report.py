"""Whole runs: both counting passes with their progress texts, and the
report file."""

import os

from fake_service import Response
from support import DONE, JOURNAL_DOMAIN, FakeServiceTestCase, main

HEAD = ('<table border=0 width=100%><tr><td valign="top"><h3>Quorlings</h3>'
        '<i>who read your friends</i><p>')
MIDDLE = ('</td><td valign="top"><h3>Influencers</h3> '
          '<i>who your friends read</i><p>')
CLOSING = "</td></tr></table>"


def report(text):
    """The expected report file, written for the domain journal.example."""
    return text.replace(".journal.example", "." + JOURNAL_DOMAIN).encode("utf-8")


def progress(total):
    return "".join("\r%d/%d" % (i, total) for i in range(1, total + 1)).encode()


# amy's friends are bob, carol and dave.
GRAPH = {
    "amy": b"> bob\n> carol\n> dave\nsome other line\n< zed\n",
    "bob": b"> carol\n> erin\n> amy\n"
           b"< amy\n< erin\n< frank\n< carol\n< Zoe&Co\n",
    "carol": b'> erin\n> bob\n> <b>"q"\n< amy\n< erin\n< Zoe&Co\n',
    "dave": b'> erin\n> carol\n> <b>"q"\n< frank\n< erin\n< carol\n',
}

GRAPH_REPORT = report(
    HEAD
    + '3 <a href="https://erin.journal.example">erin</a> <br>\n'
    + '2 <a href="https://Zoe&amp;Co.journal.example">Zoe&amp;Co</a> <br>\n'
    + '2 <a href="https://amy.journal.example">amy</a> <br>\n'
    + '2 <a href="https://frank.journal.example">frank</a> <br>\n'
    + MIDDLE
    + '3 <a href="https://erin.journal.example">erin</a> <br>\n'
    + '2 <a href="https://&lt;b&gt;&quot;q&quot;.journal.example">'
      '&lt;b&gt;&quot;q&quot;</a> <br>\n'
    + '2 <a href="https://carol.journal.example">carol</a> *<br>\n'
    + CLOSING)

EMPTY_REPORT = report(HEAD + MIDDLE + CLOSING)


class ReportTest(FakeServiceTestCase):

    def test_friend_graph_gives_the_report(self):
        self.fake.users.update(GRAPH)
        self.write("quorlings.html", b"an older, longer report\n" * 100)
        run = self.run_tool("amy")
        self.assertDone(run, progress(3) * 2 + DONE)
        self.assertEqual(run.read("quorlings.html"), GRAPH_REPORT)
        self.assertEqual([r.request_line for r in self.fake.requests],
                         ["GET /misc/fdata.bml?user=%s HTTP/1.1" % name
                          for name in ("amy", "bob", "carol", "dave")])
        for request in self.fake.requests:
            self.assertHeaders(request, request.host)
        self.assertOneConnection()
        for name, body in GRAPH.items():
            self.assertEqual(run.read("friends_%s.txt" % name), body)

        # A second run finds every document in its cache file.
        self.fake.reset()
        os.remove(os.path.join(self.dir, "quorlings.html"))
        again = self.run_tool("amy")
        self.assertDone(again, progress(3) * 2 + DONE)
        self.assertEqual(again.read("quorlings.html"), GRAPH_REPORT)
        self.assertEqual(self.fake.connects, [])

    def test_standard_output_of_complete_runs(self):
        twelve = ["f%02d" % i for i in range(1, 13)]
        cases = [
            ("no friends", b"< someone\n", 0),
            ("one friend", b"> f01\n", 1),
            ("two friends", b"> f01\n> f02\n", 2),
            ("twelve friends",
             b"".join(b"> " + n.encode() + b"\n" for n in twelve), 12),
        ]
        for label, document, total in cases:
            with self.subTest(label):
                self.fake.reset()
                self.fake.users["amy"] = document
                for name in twelve:
                    self.fake.users[name] = b"< x\n"
                run = self.run_tool("amy", cwd=self.new_dir())
                self.assertDone(run, progress(total) * 2 + DONE)
                self.assertEqual(len(self.fake.requests), 1 + total)

    def test_user_without_friends_gets_the_empty_report(self):
        self.fake.users["amy"] = b"< bob\n< carol\n"
        self.write("quorlings.html", b"x" * 1000)
        run = self.run_tool("amy")
        self.assertDone(run)
        self.assertEqual(run.read("quorlings.html"), EMPTY_REPORT)
        self.assertEqual(len(EMPTY_REPORT), 189)
        self.assertEqual(run.files(), ["friends_amy.txt", "quorlings.html"])

    def test_friend_listed_twice_is_counted_twice(self):
        self.fake.users["amy"] = b"> bob\n> bob\n"
        self.fake.users["bob"] = b"> x\n< y\n"
        run = self.run_tool("amy")
        self.assertDone(run, progress(2) * 2 + DONE)
        self.assertEqual(len(self.fake.requests_for("/misc/fdata.bml?user=bob")), 1)
        self.assertEqual(run.read("quorlings.html"), report(
            HEAD
            + '2 <a href="https://y.journal.example">y</a> <br>\n'
            + MIDDLE
            + '2 <a href="https://x.journal.example">x</a> <br>\n'
            + CLOSING))

    def test_friend_names_taken_from_document_bytes(self):
        # Byte E9 is the character 233; CR LF line ends leave a CR on the name.
        self.fake.users["amy"] = b"> \xe9\r\n> bob\r\n"
        self.fake.users["\u00e9\r"] = b"< bob\r\n"
        self.fake.users["bob\r"] = b"< bob\r\n"
        run = self.run_tool("amy")
        self.assertDone(run, progress(2) * 2 + DONE)
        self.assertEqual([r.target for r in self.fake.requests],
                         ["/misc/fdata.bml?user=amy",
                          "/misc/fdata.bml?user=%C3%A9%0D",
                          "/misc/fdata.bml?user=bob%0D"])
        self.assertEqual(run.files(), ["friends_%C3%A9%0D.txt", "friends_amy.txt",
                                       "friends_bob%0D.txt", "quorlings.html"])
        self.assertEqual(run.read("friends_%C3%A9%0D.txt"), b"< bob\r\n")
        # "bob\r" counted twice, and one of amy's friends: omitted on the left.
        self.assertEqual(run.read("quorlings.html"), EMPTY_REPORT)

    def test_failure_at_the_third_of_five_friends(self):
        friends = ["f1", "f2", "f3", "f4", "f5"]
        self.fake.users["amy"] = b"".join(b"> %s\n" % f.encode() for f in friends)
        for name in friends:
            self.fake.users[name] = b"< x\n"
        self.fake.script_user("f3", Response(action="close"))
        self.write("quorlings.html", b"old report")
        run = self.run_tool("amy")
        self.assertFailed(run)
        self.assertEqual(run.stdout, b"\r1/5\r2/5\r3/5")
        self.assertEqual(run.files(), ["friends_amy.txt", "friends_f1.txt",
                                       "friends_f2.txt", "quorlings.html"])
        self.assertEqual(run.read("quorlings.html"), b"old report")
        self.assertEqual(len(self.fake.requests_for("/misc/fdata.bml?user=f4")), 0)

    def test_report_that_cannot_be_written(self):
        self.fake.users["amy"] = b"> bob\n"
        self.fake.users["bob"] = b"< x\n"
        os.mkdir(os.path.join(self.dir, "quorlings.html"))
        run = self.run_tool("amy")
        self.assertFailed(run, b"quorlings: quorlings.html: ")
        self.assertEqual(run.stdout, progress(1) * 2)
        self.assertEqual(run.files(),
                         ["friends_amy.txt", "friends_bob.txt", "quorlings.html"])


if __name__ == "__main__":
    main()
