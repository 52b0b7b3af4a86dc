"""Checks that the wine prefix in WINEPREFIX trusts a CA added to its ROOT
store, by one run of quorlings.exe against the fake service. Now and then a
fresh prefix does not (seen in CI: every handshake then fails with the
secure channel error, for the whole prefix; the cause in wine is not known),
and .ci/windows then makes another. Exit status 0 when the prefix trusts it.
Needs the same environment as test_windows.py."""

import subprocess
import sys
import tempfile

import test_windows  # the wine helpers, and the fake's reading of WinHTTP's request form
from fake_service import FakeService
from support import BINARY, OTHER_HOST, SERVICE_HOST


def main():
    fake = FakeService(SERVICE_HOST, OTHER_HOST).start()
    try:
        test_windows.wine(test_windows.ADD_ROOT, fake.certs.ca_file)
        fake.users["probe"] = b"nothing\n"
        with tempfile.TemporaryDirectory() as cwd:
            run = subprocess.run([test_windows.WINE, BINARY, "probe"], cwd=cwd,
                                 env=test_windows.wine_environment(fake),
                                 stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    finally:
        fake.stop()
    if run.returncode != 0:
        sys.stderr.write("trust probe: %s" % run.stderr.decode("utf-8", "replace"))
    return 0 if run.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
