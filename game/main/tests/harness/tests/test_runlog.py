"""The lines one run wrote to a log kept across runs."""
import tempfile
import unittest
from pathlib import Path
from typing import Callable

from harness import runlog

EARLIER, NOW = b"earlier\r\n", b"## this run # a line\r\n"


class RunLog(unittest.TestCase):
    def test_the_lines_written_after_the_mark(self) -> None:
        def appended(log: Path) -> None:
            with open(log, "ab") as f:
                f.write(NOW)

        def emptied_and_written(log: Path) -> None:
            log.write_bytes(NOW)

        def replaced(log: Path) -> None:
            (log.parent / "new").write_bytes(NOW)
            (log.parent / "new").rename(log)

        changes: list[tuple[str, bytes, Callable[[Path], None], list[str]]] = [
            ("appended", EARLIER, appended, ["## this run # a line"]),
            ("untouched", EARLIER, lambda log: None, []),
            ("made", b"", appended, ["## this run # a line"]),
            ("emptied and written", EARLIER * 3, emptied_and_written, ["## this run # a line"]),
            ("replaced", EARLIER, replaced, ["## this run # a line"]),
            ("removed", EARLIER, lambda log: log.unlink(), []),
        ]
        for name, before, change, lines in changes:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                log = Path(folder) / "errorlog.txt"
                if before:
                    log.write_bytes(before)
                mark = runlog.mark(log)
                change(log)
                self.assertEqual(runlog.lines_since(log, mark), lines)

    def test_without_a_mark_the_whole_log(self) -> None:
        with tempfile.TemporaryDirectory() as folder:
            log = Path(folder) / "errorlog.txt"
            log.write_bytes(EARLIER + NOW)
            self.assertEqual(runlog.lines_since(log, None), ["earlier", "## this run # a line"])


if __name__ == "__main__":
    unittest.main()
