"""Runs one game case by name, as CTest starts it: run.py CASE POOL_EXE DATA_DIR (see harness.case). A
case of CASES is CTest's win.pool_smoke_CASE, one of START_CASES its win.CASE."""
from __future__ import annotations

import sys
from pathlib import Path

sys.path[:0] = [str(Path(__file__).resolve().parent), str(Path(__file__).resolve().parents[1])]

from harness.case import main  # noqa: E402

from hosts_case import case_hosts  # noqa: E402
from match_case import case_match  # noqa: E402
from netfail_case import case_netfail  # noqa: E402
from network_game import case_network  # noqa: E402
from start_cases import (case_start_log, case_start_once, case_start_own, case_start_prefix,  # noqa: E402
                         case_start_quiet, case_start_run, case_start_windows)
from startup_cases import (case_ctrl_c, case_errors, case_package, case_startup, case_update,  # noqa: E402
                           case_window)

CASES = {
    "window": case_window,
    "startup": case_startup,
    "errors": case_errors,
    "package": case_package,
    "update": case_update,
    "ctrl-c": case_ctrl_c,
    "match": case_match,
    "network": case_network,
    "hosts": case_hosts,
    "netfail": case_netfail,
}

# The start command's cases, each CTest's win.KEY.
START_CASES = {
    "start_game_windows": case_start_windows,
    "start_game_quiet": case_start_quiet,
    "start_game_log": case_start_log,
    "start_game_own": case_start_own,
    "start_game_prefix": case_start_prefix,
    "start_game_once": case_start_once,
    "start_game_run": case_start_run,
}

if __name__ == "__main__":
    sys.exit(main({**CASES, **START_CASES}, sys.argv))
