"""What a case makes is removed however the case ends: passed, failed, skipped or stopped."""
import contextlib
import io
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from typing import Callable, Iterator, Optional

from harness import netns, procs, waiting
from harness.case import Case, main
from harness.progress import CaseFailure, Deadline, Progress, Skipped


class CaseEnds(unittest.TestCase):
    def setUp(self) -> None:
        self.build = tempfile.TemporaryDirectory()
        self.saved_env = dict(os.environ)
        os.environ["TK_BUILD_DIR"] = self.build.name
        os.environ.pop("POOL_SMOKE_KEEP", None)
        os.environ["POOL_SMOKE_STALL"] = "30"  # the wait for the leftover program's start
        self.saved_signals = {s: signal.getsignal(s) for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)}
        self.events: list[str] = []
        self.work: list[Path] = []
        self.leftover: list[subprocess.Popen[bytes]] = []
        self.report = ""

    def tearDown(self) -> None:
        for s, handler in self.saved_signals.items():
            signal.signal(s, handler)
        os.environ.clear()
        os.environ.update(self.saved_env)
        for process in self.leftover:
            if process.poll() is None:
                process.kill()
            process.wait()
        self.build.cleanup()

    @contextlib.contextmanager
    def made(self) -> Iterator[None]:
        self.events.append("made")
        try:
            yield
        finally:
            self.events.append("removed")

    def run_case(self, ending: Callable[[], None]) -> tuple[int, str]:
        def case(c: Case) -> None:
            self.work.append(c.work)
            c.stack.enter_context(self.made())
            # A program left running from the work folder (a copy that did not end).
            leftover = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(60)", str(c.work / "leftover")])
            self.leftover.append(leftover)
            # Popen returns once the program is being loaded, before /proc shows its command line (a
            # moment that a loaded machine stretches): the case ends once the program runs, waited
            # for while the program uses processor time.
            def running() -> Optional[bool]:
                self.assertIsNone(leftover.poll(), "the leftover program ended by itself")
                return True if leftover.pid in procs.pids_with(str(c.work / "leftover")) else None

            loading = Progress(c.limits, c.started, lambda: procs.ticks([leftover.pid]), stalled="no processor time")
            waiting.wait("the leftover program's command line", running, loading, 0.01)
            ending()

        err = io.StringIO()
        with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
            status = main({"one": case}, ["run.py", "one", str(Path(self.build.name) / "bin" / "Pool.exe"), "data"])
        self.report = err.getvalue()
        return status, self.report

    def assert_cleaned_up(self) -> None:
        self.assertEqual(self.events, ["made", "removed"], self.report)
        self.assertFalse(self.work[0].exists())
        self.assertIsNotNone(self.leftover[0].wait(timeout=10), "the leftover program was ended")

    def test_passed(self) -> None:
        status, report = self.run_case(lambda: None)
        self.assertEqual(status, 0, report)
        self.assert_cleaned_up()

    def test_failed_with_the_report(self) -> None:
        def fail() -> None:
            raise CaseFailure("the frame shows no lamps")

        status, report = self.run_case(fail)
        self.assertEqual(status, 1)
        self.assertIn("FAIL: the frame shows no lamps (step: start-up)", report)
        self.assertIn("---- failed at the step: start-up", report)
        self.assert_cleaned_up()

    def test_skipped(self) -> None:
        def skip() -> None:
            raise Skipped("no namespaces here")

        self.assertEqual(self.run_case(skip)[0], 77)
        self.assert_cleaned_up()

    def test_stopped_by_a_signal(self) -> None:
        def stop() -> None:
            os.kill(os.getpid(), signal.SIGTERM)
            # The stop comes as the signal's handler runs: a wait for nothing, which it ends.
            waiting.wait("the stop", lambda: None, Deadline(30), 0.01)

        status, report = self.run_case(stop)
        self.assertEqual(status, 128 + signal.SIGTERM, report)
        self.assert_cleaned_up()

    def test_a_fault_of_the_case_itself(self) -> None:
        status, report = self.run_case(lambda: [][1])
        self.assertEqual(status, 1)
        self.assertIn("IndexError", report)
        self.assert_cleaned_up()


def can_make_namespaces() -> bool:
    try:
        netns.require_namespaces()
    except Skipped:
        return False
    return True


@unittest.skipUnless(can_make_namespaces(), "needs root, the ip command and overlays")
class MachinesEnd(unittest.TestCase):
    def namespaces(self) -> list[str]:
        listed = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
        return [line.split()[0] for line in listed.splitlines() if line.strip()]

    def test_namespaces_and_their_pair_go_after_a_failure(self) -> None:
        a = netns.namespace_name("selftest", "a", os.getpid())
        b = netns.namespace_name("selftest", "b", os.getpid())
        with self.assertRaises(CaseFailure), contextlib.ExitStack() as stack:
            stack.enter_context(netns.namespace(a))
            stack.enter_context(netns.namespace(b))
            stack.enter_context(netns.veth_pair(a, b, "pool0", ("10.213.9.1", "10.213.9.2"), 24))
            self.assertIn(a, self.namespaces())
            route = subprocess.run(["ip", "-n", b, "route", "get", "10.213.9.1"], capture_output=True)
            self.assertEqual(route.returncode, 0)
            raise CaseFailure("a failure")
        self.assertNotIn(a, self.namespaces())
        self.assertNotIn(b, self.namespaces())

    def test_namespaces_of_dead_runs_are_removed(self) -> None:
        dead = subprocess.Popen(["true"])
        dead.wait()
        stale = netns.namespace_name("selftest", "a", dead.pid)
        mine = netns.namespace_name("selftest", "b", os.getpid())
        subprocess.run(["ip", "netns", "add", stale], check=True)
        with netns.namespace(mine):
            removed = netns.remove_dead_namespaces(lambda pid: pid != dead.pid)
            self.assertIn(stale, removed)
            self.assertIn(mine, self.namespaces())
        self.assertNotIn(stale, self.namespaces())

    def test_an_overlay_is_unmounted_after_a_failure(self) -> None:
        with tempfile.TemporaryDirectory() as folder:
            lower = Path(folder) / "lower"
            lower.mkdir()
            (lower / "system.reg").write_text("prefix")
            with self.assertRaises(CaseFailure):
                with netns.overlay(lower, Path(folder) / "side") as merged:
                    (merged / "written.txt").write_text("copy")
                    self.assertEqual((merged / "system.reg").read_text(), "prefix")
                    raise CaseFailure("a failure")
            with open("/proc/mounts") as mounts:
                self.assertNotIn(str(merged), mounts.read())
            self.assertFalse((lower / "written.txt").exists())

    @unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool")
    def test_a_virtual_display_ends_after_a_failure(self) -> None:
        with self.assertRaises(CaseFailure):
            with netns.virtual_display((320, 200), 200 + os.getpid() % 500, 60) as display:
                number = display.name.lstrip(":")
                self.assertEqual(display.size(), (320, 200))
                raise CaseFailure("a failure")
        lock = Path(f"/tmp/.X{number}-lock")
        waiting.wait(f"the removal of {lock}", waiting.until(lambda: not lock.exists()), Deadline(30), 0.1)


if __name__ == "__main__":
    unittest.main()
