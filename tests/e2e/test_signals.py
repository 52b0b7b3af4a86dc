"""Runs that end from outside: a console interrupt and a reader of standard
output that has gone."""

import errno
import os
import signal
import subprocess
import time
import unittest

from fake_service import Response
from support import Run, FakeServiceTestCase, environment, start_quorlings


class InterruptTest(FakeServiceTestCase):

    def interrupt_at_request(self, user, waiting_for):
        """Runs for `user` and sends SIGINT once the fake holds the request
        for the user `waiting_for`, whose response is delayed."""
        self.fake.script_user(waiting_for, Response(b"< amy\n", delay=30))
        process = start_quorlings([user], self.dir, environment(self.fake))
        self.addCleanup(process.kill)
        self.assertTrue(
            self.fake.wait_for_request(self.fake.fdata_target(waiting_for), 20),
            "no request for %r arrived" % waiting_for)
        process.send_signal(signal.SIGINT)
        try:
            stdout, stderr = process.communicate(timeout=5)
        except subprocess.TimeoutExpired:
            self.fail("the run went on for 5 s after SIGINT")
        return Run(process.returncode, stdout, stderr, self.dir)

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
    unittest.main(verbosity=2)
