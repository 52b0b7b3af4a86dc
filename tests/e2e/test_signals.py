"""Runs that end from outside: a console interrupt and a reader of standard
output that has gone."""

import errno
import gzip
import os
import signal
import subprocess
import time

from fake_service import Response
from support import (Run, FakeServiceTestCase, environment, main,
                     start_quorlings)


def wait_for_fifo_open(process, timeout=10):
    """Waits until the process's main thread blocks opening a FIFO that has
    no other end, as Linux shows in its wait channel; elsewhere it waits a
    second, by which time the run has reached the FIFO."""
    wchan = "/proc/%d/task/%d/wchan" % (process.pid, process.pid)
    if not os.path.exists(wchan):
        time.sleep(1)
        return
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(wchan) as f:
            channel = f.read()
        if channel == "wait_for_partner":
            return
        if channel in ("", "0"):  # wait channels hidden from this user
            time.sleep(1)
            return
        time.sleep(0.02)
    raise AssertionError("the run did not block on the FIFO")


class InterruptTest(FakeServiceTestCase):

    def start(self, user, extra_env=None):
        process = start_quorlings([user], self.dir, environment(self.fake, extra_env))
        self.addCleanup(process.kill)
        return process

    def interrupt(self, process):
        """Sends SIGINT and gives the run 5 s to end."""
        process.send_signal(signal.SIGINT)
        try:
            stdout, stderr = process.communicate(timeout=5)
        except subprocess.TimeoutExpired:
            self.fail("the run went on for 5 s after SIGINT")
        return Run(process.returncode, stdout, stderr, self.dir)

    def interrupt_at_request(self, user, waiting_for):
        """Runs for `user` and sends SIGINT once the fake holds the request
        for the user `waiting_for`, whose response is delayed."""
        self.fake.script_user(waiting_for, Response(b"< amy\n", delay=30))
        process = self.start(user)
        self.assertTrue(
            self.fake.wait_for_request(self.fake.fdata_target(waiting_for), 20),
            "no request for %r arrived" % waiting_for)
        return self.interrupt(process)

    def test_interrupt_during_the_users_request(self):
        run = self.interrupt_at_request("amy", "amy")
        self.assertEqual((run.status, run.stdout, run.stderr), (252, b"", b""))
        self.assertEqual(run.files(), [])

    def test_interrupt_during_a_pass(self):
        # Needs the counting passes.
        self.fake.users["amy"] = b"> bob\n> carol\n"
        self.fake.users["bob"] = b"< amy\n"
        self.write("quorlings.html", b"old report")
        run = self.interrupt_at_request("amy", "carol")
        self.assertEqual((run.status, run.stdout, run.stderr),
                         (252, b"\r1/2\r2/2", b""))
        self.assertEqual(run.files(),
                         ["friends_amy.txt", "friends_bob.txt", "quorlings.html"])
        self.assertEqual(run.read("quorlings.html"), b"old report")

    def test_interrupt_while_opening_a_fifo_as_the_trusted_roots(self):
        # A FIFO without a writer blocks its open until a signal cuts it
        # short. The roots are read by OpenSSL, which may retry or block
        # again; the backstop ends the run then.
        os.mkfifo(os.path.join(self.dir, "roots"))
        process = self.start("amy", {"SSL_CERT_FILE": "roots"})
        wait_for_fifo_open(process)
        run = self.interrupt(process)
        self.assertEqual((run.status, run.stdout, run.stderr), (252, b"", b""))
        self.assertEqual(run.files(), ["roots"])
        self.assertEqual(self.fake.connects, [])

    def test_interrupt_while_inflating_a_large_gzip_body(self):
        # 1 GiB of zero bytes in 1 KiB of gzip a MiB: about 1 MiB to send,
        # and seconds of inflating.
        member = gzip.compress(bytes(1 << 20))
        self.fake.script_user("amy", Response(member * 1024,
                                              headers=[("Content-Encoding", "gzip")]))
        process = self.start("amy")
        self.assertTrue(self.fake.wait_for_request(self.fake.fdata_target("amy"), 20))
        time.sleep(0.5)
        run = self.interrupt(process)
        self.assertEqual((run.status, run.stdout, run.stderr), (252, b"", b""))
        self.assertEqual(run.files(), [])

    def test_interrupt_while_a_fifo_cache_file_waits(self):
        # Blocked in opening the FIFO (no writer), or in reading it (a
        # writer that sends nothing).
        for writer in (False, True):
            with self.subTest(writer=writer):
                cwd = self.new_dir()
                fifo = os.path.join(cwd, "friends_amy.txt")
                os.mkfifo(fifo)
                process = start_quorlings(["amy"], cwd, environment(self.fake))
                self.addCleanup(process.kill)
                if writer:
                    fd = self.open_writer_once_read(fifo)
                    self.addCleanup(os.close, fd)
                self.wait_until_asleep(process.pid)
                process.send_signal(signal.SIGINT)
                try:
                    stdout, stderr = process.communicate(timeout=5)
                except subprocess.TimeoutExpired:
                    self.fail("the run went on for 5 s after SIGINT")
                self.assertEqual((process.returncode, stdout, stderr), (252, b"", b""))
                self.assertEqual(self.fake.connects, [])

    def open_writer_once_read(self, fifo):
        """The FIFO's write end, opened once the run has it open for reading."""
        deadline = time.monotonic() + 20
        while True:
            try:
                return os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            except OSError as e:  # ENXIO: no reader yet
                if e.errno != errno.ENXIO or time.monotonic() > deadline:
                    raise
            time.sleep(0.01)

    def wait_until_asleep(self, pid):
        """Waits until the process sleeps in a system call (state S)."""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "S":
                    return
            time.sleep(0.01)
        self.fail("the run never waited")


class BrokenPipeTest(FakeServiceTestCase):

    def run_into_closed_pipe(self, user):
        reader, writer = os.pipe()
        os.close(reader)
        try:
            process = start_quorlings([user], self.dir, environment(self.fake),
                                      stdout=writer)
        finally:
            os.close(writer)
        _, stderr = process.communicate(timeout=60)
        return Run(process.returncode, None, stderr, self.dir)

    def test_end_message_into_a_closed_pipe(self):
        self.fake.users["amy"] = b"no friends\n"
        run = self.run_into_closed_pipe("amy")
        self.assertEqual((run.status, run.stderr), (0, b""))
        self.assertIn("friends_amy.txt", run.files())

    def test_progress_into_a_closed_pipe_stops_the_run(self):
        # Needs the counting passes: the first progress text meets the broken
        # pipe, so no friend is obtained and no report is written.
        self.fake.users["amy"] = b"> bob\n"
        self.fake.users["bob"] = b"< amy\n"
        run = self.run_into_closed_pipe("amy")
        self.assertEqual((run.status, run.stderr), (0, b""))
        self.assertEqual(run.files(), ["friends_amy.txt"])


if __name__ == "__main__":
    main()
