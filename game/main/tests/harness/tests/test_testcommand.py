"""The test command's CTest run (scripts/ctest-with-wine.sh), the one-test command of the developer's
loop, on the folder of both builds as a build of one configuration leaves it: no CTest file of the
test command's there yet, no Windows build (so no Wine server starts). And the Wine settings of the
Windows programs they start."""
import os
import subprocess
import tempfile
import unittest
from pathlib import Path
from unittest import mock

from harness.wine import SOURCE_ROOT, wine_environment

SCRIPT = Path(__file__).resolve().parents[5] / "scripts" / "ctest-with-wine.sh"


class OneTestCommand(unittest.TestCase):
    def setUp(self) -> None:
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.build = Path(folder.name)
        host = self.build / "host"
        host.mkdir()
        (host / "CMakeCache.txt").write_text("")
        (host / "CTestTestfile.cmake").write_text('add_test(host.passes "true")\nadd_test(host.fails "false")\n')

    def ctest(self, *args: str) -> tuple[int, str]:
        """The command's exit status and output (the build of the test command, if any, left aside)."""
        env = {k: v for k, v in os.environ.items() if k != "TK_BUILD_DIR"}
        done = subprocess.run(["bash", str(SCRIPT), str(self.build), *args], env=dict(env, TK_JOBS="1"),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, timeout=120)
        return done.returncode, done.stdout

    def test_a_test_is_found_by_name_after_a_build_of_one_configuration(self) -> None:
        status, said = self.ctest("-R", "^host.passes$")
        self.assertEqual(status, 0, said)
        self.assertRegex(said, r"1/1 Test +#1: host\.passes \.+ +Passed")

    def test_a_failing_test_fails_the_run(self) -> None:
        status, said = self.ctest("-R", "^host.fails$")
        self.assertNotEqual(status, 0, said)

    def test_a_run_that_finds_no_test_fails_saying_so(self) -> None:
        status, said = self.ctest("-R", "^host.nothing$")
        self.assertNotEqual(status, 0, said)
        self.assertIn("No tests were found", said)


class WineDebugChannels(unittest.TestCase):
    """The environment of every Windows program the harness starts (scripts/wine-env.sh's settings,
    which ctest-with-wine.sh sources too): Wine's debug output off, unless the caller set its channels
    (as the soak does, with the error channel on)."""

    def test_a_callers_channels_stand_and_none_are_off(self) -> None:
        with tempfile.TemporaryDirectory() as build:
            for given, expected in ((None, "-all"), ("err+all,fixme-all", "err+all,fixme-all")):
                with self.subTest(given=given):
                    env = {k: v for k, v in os.environ.items() if k != "WINEDEBUG"}
                    if given is not None:
                        env["WINEDEBUG"] = given
                    with mock.patch.dict(os.environ, env, clear=True):
                        self.assertEqual(wine_environment(SOURCE_ROOT, Path(build))["WINEDEBUG"], expected)


if __name__ == "__main__":
    unittest.main()
