#!/usr/bin/env python3
"""Compiles every source of both builds on its own, syntax only, as no unity batch would: a file
that uses what only its batch neighbours include fails here. Usage:

    python3 scripts/compile-alone.py [FILE ...]

configures build/alone/{host,windows} (no unity batches, no precompiled headers) on first use and
checks the files named, or every source. Prints each failure's first errors; exits non-zero on any.
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(os.environ.get("TK_BUILD_DIR_ROOT", os.path.join(ROOT, "build")), "alone")
CONFIGS = {
    "host": ["-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
    "windows": ["-DCMAKE_BUILD_TYPE=Release", f"-DCMAKE_TOOLCHAIN_FILE={ROOT}/cmake/mingw-w64-x86_64.cmake"],
}


def commands(config: str) -> list[dict[str, str]]:
    build = os.path.join(OUT, config)
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DTK_UNITY_BUILD=OFF",
                    "-DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
                    *CONFIGS[config]], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        return json.load(f)


def syntax_only(entry: dict[str, str]) -> str | None:
    args, skip = [], False
    for a in shlex.split(entry["command"]):
        if skip:
            skip = False
        elif a in ("-o", "-MT", "-MF"):
            skip = True
        elif a not in ("-MD", "-c"):
            args.append(a)
    done = subprocess.run([*args, "-fsyntax-only"], cwd=entry["directory"], capture_output=True, text=True)
    if done.returncode == 0:
        return None
    errors = [line for line in done.stderr.splitlines() if "error" in line]
    return entry["file"] + "\n  " + "\n  ".join(errors[:5])


def main() -> int:
    wanted = {os.path.abspath(f) for f in sys.argv[1:]}
    failures = []
    for config in CONFIGS:
        seen: set[str] = set()
        todo = []
        for entry in commands(config):
            if entry["file"] in seen or (wanted and entry["file"] not in wanted):
                continue
            seen.add(entry["file"])
            todo.append(entry)
        with ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            found = [f for f in pool.map(syntax_only, todo) if f]
        print(f"{config}: {len(todo)} files, {len(found)} do not compile on their own")
        failures += found
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
