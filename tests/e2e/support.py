"""Running the quorlings binary for the end-to-end tests.

run_quorlings() runs the binary in a directory of its own with a clean
environment pointed at a FakeService; FakeServiceTestCase gives each test
class one fake and each test a fresh, empty run directory; main() runs the
tests of one file, or some of them.
"""

import argparse
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

from fake_service import FakeService

BINARY = os.environ.get("QUORLINGS_BINARY", "")
SERVICE_HOST = os.environ.get("QUORLINGS_SERVICE_HOST") or "www.journal.example"
JOURNAL_DOMAIN = os.environ.get("QUORLINGS_JOURNAL_DOMAIN") or "journal.example"
OTHER_HOST = "other.journal.example"
# Whether the binary was built with AddressSanitizer and
# UndefinedBehaviorSanitizer, under which some cases cannot run.
SANITIZED = os.environ.get("QUORLINGS_SANITIZE") == "ON"

DONE = b"\ndone!\n\n"


class Run:
    """The outcome of one run of the binary."""

    def __init__(self, status, stdout, stderr, cwd):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.cwd = cwd

    def files(self):
        return sorted(os.listdir(self.cwd))

    def read(self, name):
        with open(os.path.join(self.cwd, name), "rb") as f:
            return f.read()

    def __repr__(self):
        return "<status %r stdout %r stderr %r files %r>" % (
            self.status, self.stdout, self.stderr, self.files())


def environment(fake=None, extra=None, proxy=True):
    """The binary's whole environment: PATH, the locale, the test CA and, when
    `proxy`, https_proxy naming the fake. Nothing else is inherited."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8"}
    if fake is not None:
        env["SSL_CERT_FILE"] = fake.certs.ca_file
        env["SSL_CERT_DIR"] = fake.certs.empty_dir
        if proxy:
            env["https_proxy"] = fake.proxy_url
    for key, value in (extra or {}).items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


def _default_sigint():
    # A shell without job control starts background jobs with SIGINT
    # ignored, and an ignored signal stays ignored across exec.
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def start_quorlings(args, cwd, env, stdout=subprocess.PIPE, wrapper=(), preexec=None):
    """Starts the binary; `preexec`, when given, runs in the child just
    before the exec (to set a resource limit, say)."""
    def prepare():
        _default_sigint()
        if preexec is not None:
            preexec()
    return subprocess.Popen([*wrapper, BINARY, *args], cwd=cwd, env=env,
                            stdin=subprocess.DEVNULL, stdout=stdout,
                            stderr=subprocess.PIPE, preexec_fn=prepare)


def address_space_limit(mib):
    """A preexec for start_quorlings that limits the run's address space to
    `mib` MiB."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (mib << 20, mib << 20))
    return limit


def run_quorlings(args, cwd, env, timeout=60, wrapper=(), preexec=None):
    process = start_quorlings(args, cwd, env, wrapper=wrapper, preexec=preexec)
    stdout, stderr = process.communicate(timeout=timeout)
    return Run(process.returncode, stdout, stderr, cwd)


def closed_port():
    """A loopback port on which nothing listens (at least just now)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class FakeServiceTestCase(unittest.TestCase):
    """One FakeService for the class, reset before each test, and a fresh
    run directory for each test (self.dir)."""

    @classmethod
    def setUpClass(cls):
        if not BINARY:
            raise unittest.SkipTest("QUORLINGS_BINARY is not set")
        cls.fake = FakeService(SERVICE_HOST, OTHER_HOST).start()

    @classmethod
    def tearDownClass(cls):
        cls.fake.stop()

    def setUp(self):
        self.fake.reset()
        self.dir = tempfile.mkdtemp(prefix="quorlings-run-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def new_dir(self):
        path = tempfile.mkdtemp(prefix="quorlings-run-")
        self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        return path

    def run_tool(self, *args, cwd=None, env=None, extra_env=None, **kwargs):
        if env is None:
            env = environment(self.fake, extra_env)
        return run_quorlings(list(args), cwd or self.dir, env, **kwargs)

    def write(self, name, content, cwd=None):
        with open(os.path.join(cwd or self.dir, name), "wb") as f:
            f.write(content)

    # Checks ------------------------------------------------------------------

    def assertFailed(self, run, starts_with=b"quorlings: "):
        """Status 1 and exactly one line on standard error."""
        self.assertEqual(run.status, 1, run)
        self.assertTrue(run.stderr.startswith(starts_with), run)
        self.assertTrue(run.stderr.endswith(b"\n"), run)
        self.assertEqual(run.stderr.count(b"\n"), 1, run)

    def assertDone(self, run, stdout=DONE):
        self.assertEqual((run.status, run.stderr), (0, b""), run)
        self.assertEqual(run.stdout, stdout)

    def assertHeaders(self, request, host, cookie=None):
        """Only Host and Accept-Encoding: gzip, plus Cookie when given."""
        expected = ["Host: " + host, "Accept-Encoding: gzip"]
        if cookie is not None:
            expected.append("Cookie: " + cookie)
        self.assertEqual(sorted(request.header_lines), sorted(expected), request)

    def assertOneConnection(self):
        """Every request of the run went over one TLS connection."""
        requests = self.fake.requests
        self.assertTrue(requests)
        self.assertEqual({r.connection for r in requests}, {requests[0].connection},
                         requests)
        self.assertEqual(len(self.fake.connects), 1, self.fake.connects)
        self.assertEqual(self.fake.snis, [SERVICE_HOST])
        self.assertEqual(self.fake.max_in_flight, 1)


# The exit status of a run in which every selected test was skipped, which
# ctest shows as a skipped test (SKIP_RETURN_CODE).
SKIPPED = 77


def _tests_of(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from _tests_of(test)
        else:
            yield test


def _matches(test, name):
    """Whether NAME (a class, or Class.test_method) names `test`."""
    cls, method = test.id().split(".")[-2:]
    return name in (cls, cls + "." + method)


class _CountingResult(unittest.TextTestResult):
    successes = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        self.successes += 1


def main():
    """Runs the calling file's tests, or with --only NAME... just those, or
    with --except NAME... all but those; a NAME is a class or
    Class.test_method. Exits with SKIPPED when every test that ran was
    skipped, and fails when a NAME matches no test."""
    parser = argparse.ArgumentParser()
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--only", nargs="+", default=[], metavar="NAME")
    group.add_argument("--except", nargs="+", default=[], metavar="NAME", dest="excluded")
    args = parser.parse_args()

    tests = list(_tests_of(unittest.defaultTestLoader.loadTestsFromModule(
        sys.modules["__main__"])))
    for name in args.only + args.excluded:
        if not any(_matches(test, name) for test in tests):
            parser.error("%s names no test of this file" % name)
    if args.only:
        tests = [t for t in tests if any(_matches(t, n) for n in args.only)]
    tests = [t for t in tests if not any(_matches(t, n) for n in args.excluded)]

    runner = unittest.TextTestRunner(verbosity=2, resultclass=_CountingResult)
    result = runner.run(unittest.TestSuite(tests))
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED if result.skipped and not result.successes else 0)
