"""The virtual displays keep their state between clients: on a display of the harness
(netns.virtual_display) and on one that the scripts start for a command (scripts/virtual-display.sh
run, as the test command and the start command without DISPLAY do), 300 connections one after
another, beside short clients that poll the display, are none of them refused. An X server that
resets once its last client has gone refuses some: a Windows program whose first connection it
refused would have no window and no Direct3D for its life."""
import os
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

from harness import netns
from harness.wine import SOURCE_ROOT

CONNECTIONS = 300
TESTS = Path(__file__).resolve().parents[2]  # game/main/tests: the harness's package is found there


def connect_many(command: list[str], env: dict[str, str]) -> str:
    """What harness.tests.xclients says after CONNECTIONS connections, run by `command` (a prefix)."""
    done = subprocess.run([*command, sys.executable, "-m", "harness.tests.xclients", str(CONNECTIONS)], cwd=TESTS,
                          env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        raise AssertionError(f"the connections ended with {done.returncode}: {done.stdout}{done.stderr}")
    return done.stdout.strip()


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xvfb-run") and shutil.which("xdotool"),
                     "needs Xvfb, xvfb-run and xdotool")
class KeptDisplays(unittest.TestCase):
    def test_a_display_of_the_harness_refuses_no_connection(self) -> None:
        with netns.virtual_display((320, 200), 200 + os.getpid() % 500, 60) as display:
            said = connect_many([], display.env)
        self.assertEqual(said, f"refused 0 of {CONNECTIONS}")

    def test_a_display_of_the_scripts_refuses_no_connection(self) -> None:
        script = SOURCE_ROOT / "scripts" / "virtual-display.sh"
        said = connect_many(["bash", str(script), "run", "320x200"], dict(os.environ))
        self.assertEqual(said, f"refused 0 of {CONNECTIONS}")


if __name__ == "__main__":
    unittest.main()
