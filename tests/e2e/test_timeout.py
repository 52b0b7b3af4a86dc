"""The one real time-out: a service that never answers. Takes 30 s."""

import time

from fake_service import Response
from support import FakeServiceTestCase, main


class HeadTimeoutTest(FakeServiceTestCase):

    def test_no_response_head_within_30_seconds_fails(self):
        self.fake.script_user("amy", Response(action="hang"))
        self.write("friends_zed.txt", b"> someone\n")
        started = time.monotonic()
        run = self.run_tool("amy", timeout=120)
        elapsed = time.monotonic() - started
        self.assertFailed(run)
        self.assertEqual(run.files(), ["friends_zed.txt"])
        self.assertGreaterEqual(elapsed, 29)
        self.assertLess(elapsed, 60)
        self.assertEqual(len(self.fake.requests), 1)


if __name__ == "__main__":
    main()
