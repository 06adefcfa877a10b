"""The fixture of the tests that need a case: a build folder of their own (TK_BUILD_DIR) and a case
in it; the case's clean-up, the environment and the folder are restored whatever the test did."""
import os
import tempfile
import unittest
from pathlib import Path

from harness.case import Case


class SelfTestCase(unittest.TestCase):
    def setUp(self) -> None:
        build = tempfile.TemporaryDirectory()
        self.addCleanup(build.cleanup)
        saved = dict(os.environ)

        def restore_environment() -> None:
            os.environ.clear()
            os.environ.update(saved)

        self.addCleanup(restore_environment)
        os.environ["TK_BUILD_DIR"] = build.name
        self.case = Case("selftest", Path(build.name) / "bin" / "Pool.exe", Path("data"),
                         Path(__file__).resolve().parents[5])
        self.addCleanup(self.case.clean_up)
