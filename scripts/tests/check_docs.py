"""The docs (README.md and docs/*.md) checked against the tree they describe.

    check_docs.py SOURCE_DIR [BUILD_DIR ...]

Fails, naming the doc and what it says, when a doc names a path, a script, an image, a CTest entry, a
benchmark or a benchmark program the tree does not hold, when the command of the figures of
PERFORMANCE_DOC leaves out a benchmark program, when a doc shows a picture that RETAKE does not
retake, when it quotes as the game's text one that none of GAME_TEXT_FILES holds, when a count it
gives (CTest entries, the game cases' table, the harness's files) differs from the tree's, when a
figure it quotes differs from the constant of the code (or the version a file requires) that the
table CONSTANTS ties it to, when a library or test program leaves the naming rule without
NAMING_DOC naming it, when STATES_DOC's table of the world's states differs from the enum, when it
names a variable of ours (POOL_..., TK_...) that nothing uses, when the README's "Read next" leaves
out a page of docs/, when INSTALL_SCRIPT does not say what a package is for, when a line it gives
of the error log is not of the form of ERROR_LOG (or its kind or words are no source's), when a
command it shows writes a file outside WRITABLE, or when a Debian package version of VERSIONS_DOC
is not the installed package's (DEBIAN_PACKAGES), or when a command it shows starts an X server
without the options of VIRTUAL_DISPLAY's displays. CTest
entries are read from the CMakeLists; each BUILD_DIR given (and $TK_BUILD_DIR, the Windows build of
the test command) that is configured must list the same entries under `ctest -N`, so that a new way
of registering a test is noticed here rather than missed. Exit status 0: the docs hold; 1: what
differs is printed.
"""
from __future__ import annotations

import ast
import fnmatch
import math
import os
import re
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

# Paths the docs name that the tree does not hold because something makes them, with why.
GENERATED = {
    "build/": "the build folders that the build and test commands make",
    "Storage/": "the game's Storage folder as a running copy writes it (trace, error log)",
    "work/": "a game case's work folder, made while the case runs",
    "data0000.tpk": "the data package that the build packs",
    "data*.tpk": "the game's packages, as its start-up mounts them",
    "frame.bmp": "the frame that a copy run by a game case saves",
    "report.txt": "the report that the package tool writes where its command line says",
    "jobs.txt": "a batch file of the package tool, as its user writes it",
}

# The files the game reads its texts from: the language's texts with the menus' and the commentary's
# sections, the computer players' names and the loading screen's text; and the file that names their
# character set.
GAME_TEXT_FILES = ("data/Media/locale/strings.txt", "data/Media/locale/ai.txt", "data/Media/ui/splash.txt")
LOCALE_SETTINGS = "data/Media/locale/settings.txt"

# The character sets a locale may name (game/main/StartupTexts.cpp), as Python's codecs.
CHARSETS = {"ansi": "cp1252", "easteurope": "cp1250", "russian": "cp1251", "greek": "cp1253", "turkish": "cp1254",
            "hebrew": "cp1255", "arabic": "cp1256", "baltic": "cp1257", "vietnamese": "cp1258", "thai": "cp874",
            "shiftjis": "cp932", "gb2312": "gbk", "hangul": "cp949", "chinesebig5": "big5", "johab": "johab"}

# Quotes of the docs that read as the game's texts (see check_game_texts) but are not among them, with why.
NOT_GAME_TEXTS = {
    "Table 1234 - Nine-ball": "a line of the sessions list: a session's name and its game, joined by the code",
    "Can not open ": "the package tool's message, written in its code, quoted around a path",
    "Storage\\Game_<n>.sav": "a saved game's file name",
    "Tk3D::JGroup": "a class name as the messages print it",
}


@dataclass(frozen=True)
class Figure:
    """A figure a doc quotes, tied to the code it comes from: `phrase` is the doc's text with {} for
    each figure, `values` an expression for each over the constants of `files`; or, for a version
    that a file requires, `pattern`: a regular expression whose group in the first of `files` is the
    figure, as it is written there."""
    doc: str
    phrase: str
    files: tuple[str, ...]
    values: tuple[str, ...] = ()
    pattern: str = ""


VERSIONS_DOC = "docs/versions.md"
INSTALL_SCRIPT = "scripts/install-deps.sh"
HOST_LIMITS = ("platform/dplay8/HostLimits.h",)
JOIN_LINE = ("platform/dplay8/JoinLine.h",)
ENDPOINT = ("platform/dplay8/Endpoint.h",)
CONNECTION = ("platform/dplay8/Connection_win.h",)
SEARCH_ROUND = "((kDefaultEnumCount - 1) * kDefaultEnumInterval + kDefaultEnumTimeout) / 1000"
NETWORK = "docs/network.md"
HARNESS_LIMITS = ("game/main/tests/harness/progress.py",)

# Each figure of a doc that the code holds as a constant. When a doc's wording around a figure
# changes, its row changes with it; measured figures and those the code works out at run time are
# not listed.
CONSTANTS = [
    Figure(NETWORK, "takes the first free port of {} to {}", ENDPOINT,
           ("kSessionPortFirst", "kSessionPortFirst + kSessionPortCount - 1")),
    Figure(NETWORK, "receive UDP and TCP on ports {} to {}", ENDPOINT,
           ("kSessionPortFirst", "kSessionPortFirst + kSessionPortCount - 1")),
    Figure(NETWORK, "after {} seconds in which nothing arrived", CONNECTION, ("silenceTimeout / 1000",)),
    Figure(NETWORK, "fill the incoming queue ({} of them)", ("game/net/NetMsg.h",), ("kIncomingQueuePlaces",)),
    Figure(NETWORK, "reads the hellos of at most {} connections at once, at most {} from one address", HOST_LIMITS,
           ("kMaxGreetingConnections", "kMaxGreetingPerAddress")),
    Figure(NETWORK, "When all {} places are taken", HOST_LIMITS, ("kMaxGreetingConnections",)),
    Figure(NETWORK, "send its hello within {} s of connecting", HOST_LIMITS, ("kHelloTimeout / 1000",)),
    Figure(NETWORK, "longer than the largest hello ({} bytes)", ("platform/dplay8/Wire.h",), ("kMaxHelloFrameBytes",)),
    Figure(NETWORK, "takes one of {} places of joiners being answered", HOST_LIMITS, ("kMaxJoiningConnections",)),
    Figure(NETWORK, "at most {} from one address; the first of the line", HOST_LIMITS, ("kMaxJoiningPerAddress",)),
    Figure(NETWORK, "arrives only after {} further connections were accepted", HOST_LIMITS,
           ("kMaxGreetingConnections - 1",)),
    Figure(NETWORK, "can keep the {} places busy", HOST_LIMITS, ("kMaxJoiningConnections",)),
    Figure(NETWORK, "at most {} times a second for one sender address and {} times a second in all", HOST_LIMITS,
           ("kMaxRepliesPerAddress", "kMaxRepliesPerSecond")),
    Figure(NETWORK, "the replies it sends stay within {} a second ({} toward one address)", HOST_LIMITS,
           ("kMaxRepliesPerSecond", "kMaxRepliesPerAddress")),
    Figure(NETWORK, "The addresses asking share {} replies a second", HOST_LIMITS, ("kSharedRepliesPerSecond",)),
    Figure(NETWORK, "their replies take at most {} of the {}", HOST_LIMITS,
           ("kFairRepliesPerSecond", "kMaxRepliesPerSecond")),
    Figure(NETWORK, "the host has not heard from for {} s", HOST_LIMITS, ("kAskerMemorySeconds",)),
    Figure(NETWORK, "which asks {} times in each round of {} s", ("platform/dplay8/Enumeration_win.h",),
           ("kDefaultEnumCount", SEARCH_ROUND)),
    Figure(NETWORK, "while fewer than {} addresses ask", HOST_LIMITS + ("platform/dplay8/Enumeration_win.h",),
           ("kSharedRepliesPerSecond * " + SEARCH_ROUND,)),
    Figure(NETWORK, "each is answered once in (askers / {}) seconds", HOST_LIMITS, ("kSharedRepliesPerSecond",)),
    Figure(NETWORK, "more than {} addresses a second that are new to the host", HOST_LIMITS,
           ("kMaxRepliesPerSecond - kFairRepliesPerSecond",)),
    Figure(NETWORK, "of more than {} addresses in one second", HOST_LIMITS, ("kMaxCountedAskers",)),
    Figure(NETWORK, "a name longer than {} bytes", ("game/net/SessionData.h",), ("kMaxRemoteNameLength",)),
    Figure(NETWORK, "It takes whole hellos as it earns them, {} a second and at most {} at once", JOIN_LINE,
           ("kMaxJoinsPerSecond", "kMaxJoinBurst")),
    Figure(NETWORK, "waits among the newcomers, at most {} of them", JOIN_LINE, ("kNewcomerLinePlaces",)),
    Figure(NETWORK, "waits among the returning, at most {}, who take at most {} joins a second", JOIN_LINE,
           ("kReturningLinePlaces", "kMaxReturningJoinsPerSecond")),
    Figure(NETWORK, "is taken within {} s of its hello", JOIN_LINE, ("kNewcomerLinePlaces / kMaxJoinsPerSecond",)),
    Figure(NETWORK, "(an address not among the last {} joins counts", JOIN_LINE, ("kRememberedTakes",)),
    Figure(NETWORK, "8 s for 64 addresses at {} joins a second", JOIN_LINE, ("kMaxReturningJoinsPerSecond",)),
    Figure(NETWORK, "full of one hello from each of {} addresses", JOIN_LINE, ("kReturningLinePlaces",)),
    Figure(NETWORK, "than it can take in {} s", HOST_LIMITS, ("kHelloTimeout / 1000",)),
    Figure(NETWORK, "or {} hellos of its address waiting", JOIN_LINE, ("kLinePlacesPerAddress",)),
    Figure(NETWORK, "not taken within {} s of its connection", HOST_LIMITS, ("kHelloTimeout / 1000",)),
    Figure(NETWORK, "copy waits {} s for its host's answer", CONNECTION, ("silenceTimeout / 1000",)),
    Figure(NETWORK, "the addresses of the last {} computers so put out", HOST_LIMITS, ("kMaxRemovedAddresses",)),
    Figure(NETWORK, "wait {} s to serve the next connection", ("platform/dplay8/ThreadGroup.h",), ("kIdleWait / 1000",)),
    Figure(NETWORK, "at most every {} ms however fast", ("game/net/Session_win.h",), ("kLobbyShowIntervalMs",)),
    Figure(NETWORK, "the line keeps {} names", ("game/menus/MultiplayerPages_win.cpp",), ("kMaxNamedPlayers",)),
    Figure(NETWORK, "a frame broken off and then {} s of silence", CONNECTION, ("silenceTimeout / 1000",)),
    Figure(NETWORK, "address to the error log: at most {} such lines a second", ("platform/dplay8/PeerLog_win.h",),
           ("kMaxPeerLogLinesPerSecond",)),
    Figure(NETWORK, "it names at most {} addresses with how many", ("platform/dplay8/PeerLineTally.h",),
           ("kMaxSummedAddresses",)),
    Figure(NETWORK, "the sender's player id and address (at most {} such lines a second", ("game/net/NetMsgRules.h",),
           ("kMaxRefusalLinesPerSecond",)),
    Figure(NETWORK, "the cue's elevation ({} to {} degrees) and strength ({} to {})", ("game/pool/CueMaths.h",),
           ("0", "kMaxCueElevation * 180 / pi", "kMinCueOffset", "kMaxCueOffset")),
    Figure(NETWORK, "a radius above the cloth within {}% of a radius", ("game/pool/ShotLimits.h",),
           ("kOnClothBand * 100",)),
    Figure(NETWORK, "the physics' contact tolerance twice over ({} mm)",
           ("game/pool/ShotLimits.h", "platform/newton/ContactTolerance.h"), ("kRestingContact * 10",)),
    Figure("docs/performance.md", "(more than the {} it counts at once)", HOST_LIMITS, ("kMaxCountedAskers",)),
    Figure("docs/performance.md", "a place for a hello when all {} are taken", HOST_LIMITS,
           ("kMaxGreetingConnections",)),
    Figure("docs/architecture.md", "up to {} levels deep", ("tools/tpker/CommandLine.h",), ("kMaxBatchDepth",)),
    Figure("docs/architecture.md", "a line longer than {} characters", ("tools/tpker/CommandLine.h",),
           ("kMaxPathLength",)),
    Figure(VERSIONS_DOC, "CMake {} or newer", ("CMakeLists.txt",),
           pattern=r"cmake_minimum_required\(VERSION ([\d.]+)\)"),
    Figure(VERSIONS_DOC, "**C++{}** (`CMAKE_CXX_STANDARD`", ("CMakeLists.txt",),
           pattern=r"set\(CMAKE_CXX_STANDARD (\d+)\)"),
    Figure(VERSIONS_DOC, "clang {} with its runtime libraries", (INSTALL_SCRIPT,), pattern=r"libclang-rt-(\d+)-dev"),
    Figure("docs/testing.md", "whose limit `Testing::kHungWaitLimit` ({} s)", ("tests/support/Eventually.h",),
           ("kHungWaitLimit",)),
    Figure("docs/testing.md", "compiled in unity batches of {}", ("cmake/Tk.cmake",), ("TK_UNITY_BATCH",)),
    Figure("docs/game-cases.md", "`POOL_SMOKE_STALL` (default {}) and `POOL_SMOKE_LIMIT` (default {})",
           HARNESS_LIMITS, ("stall", "case")),
    Figure("docs/game-cases.md", "gives up after {} s without progress or {} s of the case", HARNESS_LIMITS,
           ("stall", "case")),
    Figure("docs/game-cases.md", "no new line came for {} frames (and {} s at least), they are all given again, "
           "at most {} times", HARNESS_LIMITS, ("input_frames", "input_seconds", "input_repeats")),
]

# The count of CTest entries the docs give.
CTEST_COUNT = ("docs/testing.md", "{} CTest tests in all")

# The page of the benchmarks' figures, with the command they come from.
PERFORMANCE_DOC = "docs/performance.md"

# Where the game cases and their harness live, and the doc that lists them.
GAME_TESTS = "game/main/tests"
GAME_CASES_DOC = "docs/game-cases.md"

NUMBER_WORDS = {"one": 1, "two": 2, "three": 3, "four": 4, "five": 5, "six": 6, "seven": 7, "eight": 8,
                "nine": 9, "ten": 10}
NUMBER = r"(-?\d{1,3}(?:,\d{3})+|-?\d+(?:\.\d+)?|" + "|".join(NUMBER_WORDS) + ")"
CTEST_NAME = re.compile(r"(?<![\w/.-])((?:host|win|fuzz)\.(?:<name>|[A-Za-z0-9_][A-Za-z0-9_*-]*))")


class Tree:
    """The source tree: its files and folders, relative to its root (build folders and .git left
    out)."""

    def __init__(self, root: Path) -> None:
        self.root = root
        self.files: set[str] = set()
        self.dirs: set[str] = set()
        for folder, subdirs, names in os.walk(root):
            rel = Path(folder).relative_to(root).as_posix()
            subdirs[:] = [d for d in subdirs
                          if d not in (".git", "__pycache__") and not (rel == "." and d.startswith("build"))]
            prefix = "" if rel == "." else rel + "/"
            self.dirs.update(prefix + d for d in subdirs)
            self.files.update(prefix + n for n in names)
        self.extensions = {Path(f).suffix for f in self.files if Path(f).suffix}

    def read(self, rel: str) -> str:
        return (self.root / rel).read_text(encoding="utf-8")

    def holds(self, rel: str) -> bool:
        return rel in self.files or rel in self.dirs

    def holds_somewhere(self, tail: str) -> bool:
        """Whether a file or folder's path is `tail` or ends in it (a doc names `harness/ui.py`
        within its section on game/main/tests)."""
        ends = "/" + tail
        if any(ch in tail for ch in "*?["):
            return any(fnmatch.fnmatchcase(p, tail) or fnmatch.fnmatchcase(p, "*" + ends)
                       for p in self.files | self.dirs)
        return self.holds(tail) or any(p.endswith(ends) for p in self.files | self.dirs)


@dataclass(frozen=True)
class Doc:
    path: str  # relative to the tree
    text: str

    def flat(self) -> str:
        """The text with every run of white space one space: a phrase may break across lines."""
        return " ".join(self.text.split())


def read_docs(tree: Tree) -> list[Doc]:
    names = ["README.md"] + sorted(f for f in tree.files if re.fullmatch(r"docs/[^/]+\.md", f))
    return [Doc(n, tree.read(n)) for n in names]


# --- Paths and images -------------------------------------------------------------------------------------------

def code_and_prose(doc: Doc) -> tuple[list[str], list[str]]:
    """The doc's lines of code (fenced blocks other than Python, indented command lines) and its
    lines of prose (with their inline code spans)."""
    code: list[str] = []
    prose: list[str] = []
    fence: str | None = None
    for line in doc.text.splitlines():
        if line.startswith("```"):
            fence = None if fence is not None else line[3:].strip()
            continue
        if fence is not None:
            if fence != "python":
                code.append(line)
        elif line.startswith("    ") and "`" not in line:
            code.append(line)
        else:
            prose.append(line)
    return code, prose


def code_words(doc: Doc) -> list[str]:
    """The words of the doc's code: inline code spans, fenced blocks other than Python, and indented
    command lines."""
    code, prose = code_and_prose(doc)
    words = [word for line in code for word in line.split()]
    for span in re.findall(r"`([^`\n]+)`", "\n".join(prose)):
        words += span.split()
    return words


def path_like(word: str, tree: Tree) -> str | None:
    """The tree path a word of code names, or None when it names none (a command, an option, a
    system path, a Windows path, a placeholder)."""
    word = re.sub(r"'s$", "", word.strip("\"'(),;:"))
    if word.startswith("./"):
        word = word[2:]
    if not word or word[0] in "/-" or any(ch in word for ch in "$\\<>=") or "://" in word:
        return None
    if "/" in word or Path(word).suffix in tree.extensions:
        return word.rstrip("/")
    return None


def generated(path: str) -> bool:
    return any(path in (g, g.rstrip("/")) or (g.endswith("/") and path.startswith(g)) for g in GENERATED)


def check_paths(tree: Tree, docs: list[Doc]) -> list[str]:
    faults = []
    for doc in docs:
        here = Path(doc.path).parent.as_posix()
        for word in code_words(doc):
            path = path_like(word, tree)
            if path is None or generated(path):
                continue
            nearby = path if here == "." else f"{here}/{path}"
            if not (tree.holds(nearby) or tree.holds_somewhere(path)):
                faults.append(f"{doc.path}: names `{path}`, which the tree does not hold")
        for target in re.findall(r"\]\(([^)\s]+)\)", doc.text):
            target = target.split("#")[0]
            if not target or "://" in target:
                continue
            linked = os.path.normpath(Path(doc.path).parent / target)
            if not tree.holds(Path(linked).as_posix()):
                faults.append(f"{doc.path}: links to {target}, which is not there ({linked})")
    return faults


# --- Scripts ----------------------------------------------------------------------------------------------------

SCRIPT = re.compile(r"(?<![\w/.-])((?:[\w-]+/)*[\w-]+\.(?:sh|py))\b")


def check_scripts(tree: Tree, docs: list[Doc]) -> list[str]:
    """Every script a doc names, in its prose as well as in its code, is in the tree."""
    faults = []
    for doc in docs:
        for name in sorted(set(SCRIPT.findall(doc.text))):
            if not (generated(name) or tree.holds_somewhere(name)):
                faults.append(f"{doc.path}: names the script {name}, which the tree does not hold")
    return faults


# --- Pictures -----------------------------------------------------------------------------------------------------

# The script that retakes the docs' pictures from the tests' frames, with its table PICTURES.
RETAKE = "scripts/retake-doc-pictures.py"


def check_pictures(tree: Tree, docs: list[Doc]) -> list[str]:
    """Every picture of docs/ that a doc shows is retaken by RETAKE (a row of its PICTURES), and
    every row is a picture a doc shows."""
    retaken: set[str] = set()
    for node in ast.walk(ast.parse(tree.read(RETAKE))):
        if (isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) and node.target.id == "PICTURES"
                and isinstance(node.value, ast.Dict)):
            retaken |= {key.value for key in node.value.keys if isinstance(key, ast.Constant)}
    if not retaken:
        return [f"{RETAKE}: no table PICTURES: teach check_pictures how it is written"]
    shown = set()
    for doc in docs:
        for target in re.findall(r"!\[[^]]*\]\(([^)\s]+)\)", doc.text):
            shown.add(os.path.normpath(Path(doc.path).parent / target))
    faults = [f"{picture}: a doc shows it, but {RETAKE} does not retake it (its PICTURES)"
              for picture in sorted(p for p in shown - retaken if p.startswith("docs/"))]
    faults += [f"{RETAKE}: retakes {picture}, which no doc shows" for picture in sorted(retaken - shown)]
    return faults


# --- CTest entries ----------------------------------------------------------------------------------------------

def call_args(text: str, start: int) -> str:
    """The arguments of the CMake call whose opening parenthesis is at `start`."""
    depth = 0
    for i in range(start, len(text)):
        depth += {"(": 1, ")": -1}.get(text[i], 0)
        if depth == 0:
            return text[start + 1:i]
    raise ValueError("unbalanced parentheses")


def ctest_entries(tree: Tree) -> tuple[set[str], list[str]]:
    """The CTest entries the CMakeLists register (tk_test, tk_fuzzer, add_test, names in a foreach
    expanded), and what could not be read."""
    entries: set[str] = set()
    faults = []
    for rel in sorted(f for f in tree.files if f.endswith("CMakeLists.txt")):
        text = re.sub(r"#[^\n]*", "", tree.read(rel))
        loops = []  # (start, end, variable, items)
        stack: list[tuple[int, str, list[str]]] = []
        for m in re.finditer(r"\b(foreach|endforeach)\s*\(", text):
            if m.group(1) == "foreach":
                words = call_args(text, m.end() - 1).split()
                stack.append((m.start(), words[0], words[1:]))
            else:
                begin, var, items = stack.pop()
                loops.append((begin, m.start(), var, items))
        for m in re.finditer(r"\b(tk_test|tk_fuzzer|add_test)\s*\(", text):
            words = call_args(text, m.end() - 1).split()
            if m.group(1) == "tk_test":
                names = [("host." if "PORTABLE" in words else "win.") + words[0]]
            elif m.group(1) == "tk_fuzzer":
                names = [] if "UNLISTED" in words else ["fuzz." + words[0]]  # UNLISTED: libFuzzer only
            else:
                names = [words[words.index("NAME") + 1]]
            for begin, end, var, items in loops:
                if names and begin < m.start() < end and "${" + var + "}" in names[0]:
                    if items[:1] == ["IN"]:
                        break
                    names = [n.replace("${" + var + "}", item) for n in names for item in items]
            for name in names:
                if "${" in name:
                    faults.append(f"{rel}: cannot read the CTest entry {name}: teach ctest_entries its loop")
                entries.add(name)
    return entries, faults


def configured_from(build: Path, root: Path) -> bool:
    """Whether `build` is a configured build of this tree (TK_BUILD_DIR may name another tree's)."""
    cache = build / "CMakeCache.txt"
    if not cache.is_file() or not (build / "CTestTestfile.cmake").is_file():
        return False
    home = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", cache.read_text(encoding="utf-8"), re.M)
    return home is not None and Path(home.group(1)).resolve() == root


def ctest_listed(build: Path) -> set[str]:
    out = subprocess.run(["ctest", "-N", "--test-dir", str(build)], capture_output=True, text=True, check=True).stdout
    return set(re.findall(r"Test\s+#\d+: (\S+)", out))


def check_registered(entries: set[str], builds: list[Path]) -> list[str]:
    faults = []
    for build in builds:
        listed = ctest_listed(build)
        families = {n.split(".")[0] for n in listed}
        read = {n for n in entries if n.split(".")[0] in families}
        for name in sorted(listed - read):
            faults.append(f"{build}: CTest lists {name}, which ctest_entries did not read from the CMakeLists")
        for name in sorted(read - listed):
            faults.append(f"{build}: CTest does not list {name}, which ctest_entries read from the CMakeLists")
    return faults


def check_ctest_names(entries: set[str], docs: list[Doc]) -> list[str]:
    faults = []
    for doc in docs:
        for name in sorted(set(CTEST_NAME.findall(doc.text))):
            if name.endswith("<name>"):
                continue
            if not any(fnmatch.fnmatchcase(e, name) for e in entries):
                faults.append(f"{doc.path}: names the CTest entry {name}, which no CMakeLists registers")
    return faults


# --- Benchmarks -------------------------------------------------------------------------------------------------

def check_benchmarks(tree: Tree, docs: list[Doc]) -> list[str]:
    sources = "\n".join(tree.read(f) for f in sorted(tree.files)
                        if f.endswith(".cpp") and ("/bench/" in f or f.startswith("bench/")))
    programs = set()
    for f in tree.files:
        if f.endswith("CMakeLists.txt"):
            programs.update(re.findall(r"\btk_benchmark\s*\(\s*(\w+)", tree.read(f)))
    faults = []
    for doc in docs:
        for name in sorted(set(re.findall(r"\bBM_\w+", doc.text))):
            if not re.search(r"\b" + name + r"\b", sources):
                faults.append(f"{doc.path}: names the benchmark {name}, which no bench source holds")
        for name in sorted(set(re.findall(r"\b\w+_bench\b", doc.text))):
            if name not in programs:
                faults.append(f"{doc.path}: names the benchmark program {name}, which no tk_benchmark builds")
    # Every benchmark program has its figures in the page of figures, measured by its command.
    command = r"taskset -c \S+ bash scripts/bench\.sh((?: \\| \w+_bench)+)"
    run = re.search(command, doc_named(docs, PERFORMANCE_DOC).flat())
    measured = set(run.group(1).split()) if run else set()
    for name in sorted(programs - measured):
        faults.append(f"{PERFORMANCE_DOC}: the command its figures come from does not run {name}")
    return faults


# --- Counts ------------------------------------------------------------------------------------------------------

def doc_named(docs: list[Doc], path: str) -> Doc:
    found = next((d for d in docs if d.path == path), None)
    if found is None:
        raise MissingPage(path)
    return found


class MissingPage(Exception):
    """A page that a table of this check names is not there."""


def figures(doc: Doc, phrase: str) -> list[str] | None:
    """The figures at the {} of the doc's first `phrase`, or None when the doc does not say it."""
    pattern = r"\s+".join(re.escape(part) for part in phrase.split()).replace(re.escape("{}"), NUMBER)
    m = re.search(pattern, doc.flat())
    return list(m.groups()) if m else None


def number(figure: str) -> float:
    return float(NUMBER_WORDS.get(figure, figure.replace(",", "")))


def same(figure: str, value: float) -> bool:
    """Whether the doc's figure is the value, rounded as the doc writes it."""
    places = len(figure.split(".")[1]) if "." in figure else 0
    return round(value, places) == number(figure)


def check_ctest_count(entries: set[str], docs: list[Doc]) -> list[str]:
    doc, phrase = CTEST_COUNT
    found = figures(doc_named(docs, doc), phrase)
    if found is None:
        return [f"{doc}: no longer says \"{phrase}\": update CTEST_COUNT"]
    if number(found[0]) != len(entries):
        return [f"{doc}: says {found[0]} CTest tests in all; the CMakeLists register {len(entries)}"]
    return []


def check_game_cases(tree: Tree, docs: list[Doc]) -> list[str]:
    """The game cases' table against CASES and START_CASES in cases/run.py, and the harness's file
    tree against its folders."""
    faults = []
    doc = doc_named(docs, GAME_CASES_DOC)
    run = ast.parse(tree.read(f"{GAME_TESTS}/cases/run.py"))
    modules = {alias.name: node.module for node in ast.walk(run) if isinstance(node, ast.ImportFrom)
               for alias in node.names}
    cases = set()
    entry_prefix = {"CASES": "win.pool_smoke_", "START_CASES": "win."}  # each table's CTest entry of a key
    for node in ast.walk(run):
        if not isinstance(node, ast.Assign):
            continue
        for name in (t.id for t in node.targets if isinstance(t, ast.Name) and t.id in entry_prefix):
            assert isinstance(node.value, ast.Dict)
            for key, value in zip(node.value.keys, node.value.values):
                assert isinstance(key, ast.Constant) and isinstance(value, ast.Name)
                cases.add((f"{entry_prefix[name]}{key.value}", f"{modules[value.id]}.{value.id}"))
    table = set(re.findall(r"^\| `(win\.[\w-]+)` \| `([\w.]+)` \|", doc.text, re.M))
    for entry, function in sorted(table - cases):
        faults.append(f"{doc.path}: its table has {entry} as {function}, which no table of cases/run.py does")
    for entry, function in sorted(cases - table):
        faults.append(f"{doc.path}: its table lacks {entry} ({function}), which cases/run.py has")

    block = re.search(r"^```\n(" + re.escape(GAME_TESTS) + r"/.*?)^```", doc.text, re.M | re.S)
    if block is None:
        return faults + [f"{doc.path}: no longer shows the file tree of {GAME_TESTS}"]
    sections = re.split(r"^(" + re.escape(GAME_TESTS) + r"/[\w/]+/)", block.group(1), flags=re.M)[1:]
    for folder, body in zip(sections[::2], sections[1::2]):
        shown = set(re.findall(r"\b[\w-]+\.py\b", body)) | set(re.findall(r"^\s+([\w-]+/)", body, re.M))
        there = set()
        for f in tree.files | tree.dirs:
            if f.startswith(folder) and "/" not in f[len(folder):]:
                name = f[len(folder):]
                if f in tree.dirs:
                    there.add(name + "/")
                elif name.endswith(".py") and name != "__init__.py":
                    there.add(name)
        for name in sorted(shown - there):
            faults.append(f"{doc.path}: its file tree shows {folder}{name}, which is not there")
        for name in sorted(there - shown):
            faults.append(f"{doc.path}: its file tree lacks {folder}{name}")
    return faults


# --- Figures tied to constants -------------------------------------------------------------------------------------

def definition(name: str, texts: list[str]) -> str | None:
    """The expression a constant is given in C++ (`= EXPR;`, `{EXPR}`), Python (`NAME: T = EXPR`) or
    CMake (`set(NAME EXPR`): the first definition in the texts."""
    for text in texts:
        m = re.search(r"\bset\(\s*" + name + r"\s+([^\s)]+)", text)
        if m:
            return m.group(1)
        m = re.search(r"(?<![\w.])" + name + r"\s*(?::\s*[\w\[\], ]+?)?\s*(?:=(?!=)|(?=\{))", text)
        if not m:
            continue
        rest = text[m.end():]
        if rest.startswith("{"):
            return rest[1:rest.index("}")]
        lines = rest.split("\n")
        expr = lines[0]
        for line in lines[1:]:
            if not re.search(r"[-+*/(]\s*$", expr):
                break
            expr += " " + line
        expr = re.split(r"//|#|;", expr)[0]
        return expr.split(",")[0].strip()
    return None


def evaluate(expr: str, texts: list[str], depth: int = 0) -> float:
    """The value of an expression of numbers, + - * / and constants defined in the texts (a C++
    constant named with its namespace, `Physics::kContactSlop`, by its own name)."""
    expr = re.sub(r"(\d(?:[\d.]*\d)?(?:\.)?(?:[eE][-+]?\d+)?)[fFuUlL]+\b", r"\1", expr)
    expr = re.sub(r"\b\w+::", "", expr)

    def value(node: ast.AST) -> float:
        if isinstance(node, ast.Expression):
            return value(node.body)
        if isinstance(node, ast.Constant) and isinstance(node.value, (int, float)):
            return float(node.value)
        if isinstance(node, ast.UnaryOp) and isinstance(node.op, ast.USub):
            return -value(node.operand)
        if isinstance(node, ast.BinOp) and isinstance(node.op, (ast.Add, ast.Sub, ast.Mult, ast.Div)):
            a, b = value(node.left), value(node.right)
            if isinstance(node.op, ast.Add):
                return a + b
            if isinstance(node.op, ast.Sub):
                return a - b
            return a * b if isinstance(node.op, ast.Mult) else a / b
        if isinstance(node, ast.Name):
            if node.id == "pi":
                return math.pi
            found = definition(node.id, texts)
            if found is None or depth > 8:
                raise ValueError(f"no definition of {node.id}")
            return evaluate(found, texts, depth + 1)
        raise ValueError(f"cannot evaluate {ast.dump(node)}")

    return value(ast.parse(expr.strip(), mode="eval"))


def check_constants(tree: Tree, docs: list[Doc]) -> list[str]:
    faults = []
    for row in CONSTANTS:
        found = figures(doc_named(docs, row.doc), row.phrase)
        if found is None:
            faults.append(f"{row.doc}: no longer says \"{row.phrase}\": update its row of CONSTANTS")
            continue
        texts = [tree.read(f) for f in row.files]
        if row.pattern:
            m = re.search(row.pattern, texts[0])
            if m is None:
                faults.append(f"{row.files[0]}: no longer matches {row.pattern}: update its row of CONSTANTS")
            elif found[0] != m.group(1):
                faults.append(f"{row.doc}: says {found[0]} in \"{row.phrase}\"; {row.files[0]} requires "
                              f"{m.group(1)}")
            continue
        for figure, expr in zip(found, row.values):
            try:
                value = evaluate(expr, texts)
            except (ValueError, SyntaxError) as e:
                faults.append(f"{', '.join(row.files)}: {expr}: {e}: update its row of CONSTANTS")
                continue
            if not same(figure, value):
                faults.append(f"{row.doc}: says {figure} in \"{row.phrase}\"; {expr} in "
                              f"{', '.join(row.files)} is {value:g}")
    return faults


# --- Quoted game texts ---------------------------------------------------------------------------------------------

ESCAPES = {"r": "\r", "n": "\n", "\\": "\\", '"': '"', "0": "\0"}


def structured_tokens(text: str) -> list[tuple[str, bool]]:
    """The tokens of the game's structured text (engine/text/StructuredDataText.cpp), each with
    whether it was quoted: blanks and comments (// to the line's end, /* to */) between tokens; a
    quoted text with the escapes \\r \\n \\\\ \\" \\0; a brace; a bare word up to a blank, a
    brace or a comment. ValueError where the game's reader fails."""
    tokens: list[tuple[str, bool]] = []
    i = 0
    while i < len(text):
        if text[i] in " \t\r\n":
            i += 1
        elif text.startswith("//", i):
            while i < len(text) and text[i] not in "\r\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            if end < 0:
                raise ValueError("a comment that does not end")
            i = end + 2
        elif text[i] == '"':
            chars = []
            i += 1
            while i < len(text) and text[i] != '"':
                if text[i] == "\\":
                    if text[i + 1:i + 2] not in ESCAPES:
                        raise ValueError(f"the escape {text[i:i + 2]!r}")
                    chars.append(ESCAPES[text[i + 1]])
                    i += 2
                else:
                    chars.append(text[i])
                    i += 1
            if i >= len(text):
                raise ValueError("a quoted text that does not end")
            tokens.append(("".join(chars), True))
            i += 1
        else:
            start = i
            i += 1
            while (text[i - 1] not in "{}" and i < len(text) and text[i] not in " \t\r\n{}"
                   and not text.startswith(("//", "/*"), i)):
                i += 1
            tokens.append((text[start:i], False))
    return tokens


def game_texts(tree: Tree) -> tuple[list[str], list[str]]:
    """The game's texts: every quoted token of GAME_TEXT_FILES but the names of sections (a quoted
    token before a brace), read as the game reads them, in the character set that LOCALE_SETTINGS
    names with its first key ("charset"); and what could not be read."""
    settings = structured_tokens(tree.read(LOCALE_SETTINGS))
    charset = settings[1][0].lower() if len(settings) > 1 and settings[0][0] == "charset" else "ansi"
    if charset not in CHARSETS:
        return [], [f"{LOCALE_SETTINGS}: the character set {charset}: add it to CHARSETS"]
    texts: list[str] = []
    faults = []
    for rel in GAME_TEXT_FILES:
        try:
            tokens = structured_tokens((tree.root / rel).read_bytes().decode(CHARSETS[charset]))
        except (OSError, ValueError) as e:
            faults.append(f"{rel}: cannot read the game's texts: {e}")
            continue
        for (token, quoted), (after, _) in zip(tokens, tokens[1:] + [("", False)]):
            if quoted and after != "{":
                texts.append(token)
    return texts, faults


def text_pattern(text: str) -> re.Pattern[str]:
    """A game text as a pattern of what the player reads: a printf conversion stands for any
    value (%d a whole number), a line break or a run of blanks for a blank."""
    pattern = ""
    for part in re.split(r"(%[-+ #0]*\d*(?:\.\d+)?[a-zA-Z]|\s+)", text):
        if part.startswith("%") and len(part) > 1:
            pattern += r"-?\d+" if part[-1] in "diu" else ".+"
        elif part.isspace():
            pattern += r"\s+"
        else:
            pattern += re.escape(part)
    return re.compile(pattern)


def quoted_game_texts(doc: Doc) -> tuple[list[str], list[str]]:
    """The quotes of the doc that it presents as the game's texts: the texts in double quotes in its
    prose (code left out), paragraph by paragraph, that begin with a capital letter or with "...",
    as the menus' words, keys and messages are written; a quote beginning in lower case names a
    thing of the code or the data (a node, a file, a field). And the paragraphs whose last quote
    is not closed."""
    _, prose = code_and_prose(doc)
    quotes, faults = [], []
    for paragraph in re.split(r"\n\s*\n", "\n".join(prose)):
        flat = " ".join(re.sub(r"`[^`]*`", "`code`", paragraph).split())
        if flat.count('"') % 2:
            unclosed = flat[flat.rindex('"'):][:60]
            faults.append(f"{doc.path}: a double quote is not closed: {unclosed}")
        quotes += [q for q in re.findall(r'"([^"]*)"', flat) if re.match(r"[A-Z]|\.\.\.", q)]
    return quotes, faults


def check_game_texts(tree: Tree, docs: list[Doc]) -> list[str]:
    """Every quote a doc presents as the game's text is one of the game's texts, a section's name
    of the docs, or listed in NOT_GAME_TEXTS."""
    texts, faults = game_texts(tree)
    if faults:
        return faults  # every quote would be told as missing
    patterns = [text_pattern(t) for t in texts]
    headings = {h.strip() for doc in docs for h in re.findall(r"^#+ (.*)$", doc.text, re.M)}
    quoted: set[str] = set()
    for doc in docs:
        quotes, unclosed = quoted_game_texts(doc)
        faults += unclosed
        for quote in dict.fromkeys(quotes):
            quoted.add(quote)
            if quote in NOT_GAME_TEXTS or quote in headings:
                continue
            if not any(p.fullmatch(quote) for p in patterns):
                faults.append(f"{doc.path}: quotes \"{quote}\" as the game's text, which is none of the texts of "
                              f"{', '.join(GAME_TEXT_FILES)}")
    for quote in sorted(NOT_GAME_TEXTS.keys() - quoted):
        faults.append(f"NOT_GAME_TEXTS lists \"{quote}\", which no doc quotes any more: take it out")
    return faults


# --- Names of libraries and test programs ----------------------------------------------------------------------

# The page that gives the naming rule of libraries and test programs, and names each that takes
# another name.
NAMING_DOC = "docs/architecture.md"


def named_targets(tree: Tree) -> list[tuple[str, str, str]]:
    """The libraries and test programs the folders' CMakeLists make: (folder, kind, name), kind
    "library" or "test"; the tree's own CMakeLists (shared test support) left out."""
    found = []
    for rel in sorted(f for f in tree.files if f.endswith("/CMakeLists.txt")):
        folder = rel[:-len("/CMakeLists.txt")]
        text = re.sub(r"#[^\n]*", "", tree.read(rel))
        for m in re.finditer(r"\b(tk_library|add_library|tk_test)\s*\(\s*(\w+)", text):
            found.append((folder, "test" if m.group(1) == "tk_test" else "library", m.group(2)))
    return found


def follows_naming(folder: str, kind: str, name: str) -> bool:
    """Whether a name follows the rule: tk_<folder>, tk_<folder>_win, tk_<folder>_testkit,
    tk_<folder>_testkit_win for libraries; <folder>_tests and <folder>_win_tests for test programs."""
    base = folder.rsplit("/", 1)[-1]
    if kind == "library":
        return name in {f"tk_{base}", f"tk_{base}_win", f"tk_{base}_testkit", f"tk_{base}_testkit_win"}
    return name in {f"{base}_tests", f"{base}_win_tests"}


def cmake_functions(tree: Tree) -> set[str]:
    return {name for f in tree.files if f.endswith(".cmake") or f.endswith("CMakeLists.txt")
            for name in re.findall(r"\bfunction\(\s*(\w+)", tree.read(f))}


def check_naming(tree: Tree, docs: list[Doc]) -> list[str]:
    """Every library and test program whose name leaves the rule is named in NAMING_DOC, and every
    library or test program a doc names in its code (`tk_...`, `..._tests`) is made by a CMakeLists."""
    targets = named_targets(tree)
    made = {name for _, _, name in targets}
    words = {doc.path: set(code_words(doc)) for doc in docs}
    faults = []
    for folder, kind, name in targets:
        if not follows_naming(folder, kind, name) and name not in words[NAMING_DOC]:
            faults.append(f"{NAMING_DOC}: does not name the {'test program' if kind == 'test' else kind} {name} "
                          f"of {folder}, whose name leaves the naming rule")
    functions = cmake_functions(tree)
    for doc in docs:
        for word in sorted(words[doc.path]):
            word = word.strip("(),;:.")
            if re.fullmatch(r"tk_[a-z0-9_]+|[a-z0-9_]+_tests", word) and word not in made | functions:
                faults.append(f"{doc.path}: names the library or test program {word}, which no CMakeLists makes")
    return faults


# --- The world's states --------------------------------------------------------------------------------------

# The enum of the world's states, and the page whose table lists them: "| value | `name` | ...".
WORLD_STATES = "game/pool/World.h"
STATES_DOC = "docs/how-it-runs.md"


def world_states(tree: Tree) -> dict[int, str]:
    m = re.search(r"enum WorldState\b[^{]*\{(.*?)\};", tree.read(WORLD_STATES), re.S)
    if m is None:
        return {}
    return {int(value): name for name, value in re.findall(r"\b(k\w+)\s*=\s*(\d+)", m.group(1))}


def check_world_states(tree: Tree, docs: list[Doc]) -> list[str]:
    """The states table of STATES_DOC is the enum WorldState, value by value; a state a doc gives in
    the trace's form (state=N, state=N|M) is one of its values."""
    states = world_states(tree)
    if not states:
        return [f"{WORLD_STATES}: no enum WorldState: teach check_world_states how it is written"]
    doc = doc_named(docs, STATES_DOC)
    table = {int(value): name for value, name in re.findall(r"^\| (\d+) \| `(\w+)` \|", doc.text, re.M)}
    faults = []
    for value in sorted(states.keys() | table.keys()):
        if value not in table:
            faults.append(f"{doc.path}: its table of the world's states lacks {value} ({states[value]})")
        elif value not in states:
            faults.append(f"{doc.path}: its table has the world state {value} ({table[value]}), which "
                          f"{WORLD_STATES} does not")
        elif table[value] != states[value]:
            faults.append(f"{doc.path}: its table names the world state {value} {table[value]}; {WORLD_STATES} "
                          f"names it {states[value]}")
    for d in docs:
        for given in re.findall(r"\bstate=\"?(\d+(?:\|\d+)*)", d.text):
            for value in given.split("|"):
                if int(value) not in states:
                    faults.append(f"{d.path}: gives the world state {value} (state={given}), which {WORLD_STATES} "
                                  "does not have")
    return faults


# --- The error log's lines -----------------------------------------------------------------------------------

# The one writer of the error log's lines, and the sources the game and its engine are built from.
ERROR_LOG = "engine/app/ErrorLog_win.cpp"
CODE_FOLDERS = ("engine/", "game/", "platform/")


def code_sources(tree: Tree) -> dict[str, str]:
    """The C++ sources of the game and its engine (tests, fuzz targets and benchmarks left out)."""
    return {f: tree.read(f) for f in sorted(tree.files)
            if f.startswith(CODE_FOLDERS) and f.endswith((".cpp", ".h"))
            and not any(part in f for part in ("/tests/", "/fuzz/", "/bench/"))}


def check_error_log_lines(tree: Tree, docs: list[Doc]) -> list[str]:
    """Every line a doc gives as one of the error log's (a line of code that begins with "## ") has
    the form that ERROR_LOG writes, "## date # time ## kind # message": its kind is one the code
    gives (a text of a source that writes such lines, or a class's name, as an exception's is
    written), and its message begins with words of the code (up to a quote, a parenthesis, a
    placeholder or a figure, which stand for what the game fills in)."""
    m = re.search(r'"(##[^"]*)\\n"', tree.read(ERROR_LOG))
    if m is None:
        return [f"{ERROR_LOG}: no format of the error log's lines: teach check_error_log_lines how it is written"]
    form = re.compile(re.escape(m.group(1)).replace("%s", "(.+?)") + "$")
    sources = code_sources(tree)
    writers = [text for text in sources.values() if "appendErrorLogLine(" in text]
    kinds = {k for text in writers for k in re.findall(r'"([^"\\]+)"', text)}
    classes = {c for text in sources.values() for c in re.findall(r"\b(?:class|struct)\s+(\w+)", text)}
    code = "\n".join(sources.values())
    faults = []
    for doc in docs:
        lines, _ = code_and_prose(doc)
        for line in (line.strip() for line in lines):
            if not line.startswith("## "):
                continue
            found = form.match(line)
            if found is None:
                faults.append(f"{doc.path}: gives the error log's line \"{line}\", which is not of its form "
                              f"\"{m.group(1)}\" ({ERROR_LOG})")
                continue
            kind, message = found.group(3), found.group(4)
            if not (kind in kinds or re.fullmatch(r"std::\w+", kind) or kind in classes):
                faults.append(f"{doc.path}: gives an error log's line of the kind {kind}, which no source of "
                              "the game writes")
            words = re.split(r"[\"(<\d]", message)[0].strip()
            if not words or words not in code:
                faults.append(f"{doc.path}: gives an error log's line \"{message}\", whose words \"{words}\" no "
                              "source of the game holds")
    return faults


# --- What the docs' commands write ------------------------------------------------------------------------------

# Where a command of the docs may write a file: the build folders, which git ignores (.gitignore), and
# the system's devices.
WRITABLE = ("build/", "/dev/")


def check_written_files(tree: Tree, docs: list[Doc]) -> list[str]:
    """Every file a command of the docs writes (its output sent with >, >>, 2> or &>) lies under
    WRITABLE, not among the checkout's own files."""
    faults = []
    for doc in docs:
        lines, _ = code_and_prose(doc)
        for line in lines:
            for target in re.findall(r"(?:^|\s|\S['\"])(?:\d|&)?>>?\s*([^\s&|;]+)", line):
                if not target.startswith(WRITABLE):
                    faults.append(f"{doc.path}: a command writes {target}, which lies outside "
                                  f"{' and '.join(WRITABLE)}: {line.strip()}")
    return faults


# --- The X servers the docs' commands start ---------------------------------------------------------------------

# The script that starts every virtual display of the scripts and the tests, with the X server's
# options of every display (its array `kept`): each keeps its state between its clients.
VIRTUAL_DISPLAY = "scripts/virtual-display.sh"
X_SERVER_COMMAND = re.compile(r"(?<![\w/.-])(?:xvfb-run|Xvfb)\s+\S")


def check_x_servers(tree: Tree, docs: list[Doc]) -> list[str]:
    """Every command of the docs that starts an X server (xvfb-run or Xvfb with arguments, in a
    block of code or a span) gives it the options of VIRTUAL_DISPLAY's displays: a server that
    resets once its last client has gone refuses a client that comes as it leaves (a game then has
    no window and no Direct3D)."""
    m = re.search(r"^readonly kept=\(([^)]*)\)$", tree.read(VIRTUAL_DISPLAY), re.M)
    if m is None or not m.group(1).split():
        return [f"{VIRTUAL_DISPLAY}: no options of its displays (readonly kept=(...)): teach check_x_servers how "
                "they are written"]
    options = m.group(1).split()
    faults = []
    for doc in docs:
        code, prose = code_and_prose(doc)
        for command in code + re.findall(r"`([^`\n]+)`", "\n".join(prose)):
            missing = [o for o in options if o not in command.split() and f'"{o}' not in command]
            if X_SERVER_COMMAND.search(command) and missing:
                faults.append(f"{doc.path}: starts an X server without {' '.join(missing)} (the options of every "
                              f"display, {VIRTUAL_DISPLAY}): {command.strip()}")
    return faults


# --- The versions of this machine --------------------------------------------------------------------------------

# The rows of VERSIONS_DOC's table that give a Debian package's version ("(Debian package V)"), and
# the package each is.
DEBIAN_PACKAGES = {"mingw-w64 g++ (posix)": "g++-mingw-w64-x86-64-posix", "Wine": "wine"}


def installed_version(package: str) -> str | None:
    """The version of an installed Debian package; None where dpkg cannot tell."""
    try:
        done = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True)
    except OSError:
        return None
    return done.stdout.strip() if done.returncode == 0 and done.stdout.strip() else None


def check_package_versions(tree: Tree, docs: list[Doc]) -> list[str]:
    """Each Debian package version that VERSIONS_DOC's table gives is the installed package's, where
    this machine has it."""
    doc = doc_named(docs, VERSIONS_DOC)
    faults = []
    for what, package in DEBIAN_PACKAGES.items():
        row = re.search(r"^\| " + re.escape(what) + r" \| [^|\n]*\(Debian package ([^)\s]+)\) \|", doc.text, re.M)
        if row is None:
            faults.append(f"{doc.path}: its table gives no Debian package for \"{what}\": update DEBIAN_PACKAGES")
            continue
        installed = installed_version(package)
        if installed is not None and installed != row.group(1):
            faults.append(f"{doc.path}: gives {row.group(1)} for \"{what}\"; the package {package} installed "
                          f"here is {installed}")
    return faults


# --- Environment variables -----------------------------------------------------------------------------------

# What a doc names as one of our environment variables or build options.
OUR_VARIABLE = re.compile(r"(?<![\w$])((?:POOL|TK)_[A-Z0-9_]*[A-Z0-9])\b")
SOURCE_SUFFIXES = (".sh", ".py", ".cmake", ".txt", ".cpp", ".h", ".c", ".in")


def check_variables(tree: Tree, docs: list[Doc]) -> list[str]:
    """Every variable of ours (POOL_..., TK_...) that a doc names is read or set by a file of the tree
    other than the docs."""
    words: set[str] = set()
    for f in sorted(tree.files):
        if f.endswith(SOURCE_SUFFIXES) and not f.startswith("docs/"):
            try:
                words.update(OUR_VARIABLE.findall(tree.read(f)))
            except UnicodeDecodeError:
                continue
    faults = []
    for doc in docs:
        for name in sorted(set(OUR_VARIABLE.findall(doc.text)) - words):
            faults.append(f"{doc.path}: names the variable {name}, which no script, CMakeLists or source uses")
    return faults


# --- The README's pages --------------------------------------------------------------------------------------

def check_read_next(tree: Tree, docs: list[Doc]) -> list[str]:
    """Every page of docs/ is linked from the README's "Read next"."""
    readme = doc_named(docs, "README.md")
    m = re.search(r"^## Read next\n(.*?)(?=^## |\Z)", readme.text, re.M | re.S)
    if m is None:
        return ["README.md: no section \"Read next\""]
    linked = {os.path.normpath(t) for t in re.findall(r"\]\(([^)\s#]+)", m.group(1))}
    return [f"README.md: its \"Read next\" does not link {doc.path}" for doc in docs
            if doc.path.startswith("docs/") and doc.path not in linked]


# --- The install script -------------------------------------------------------------------------------------


def check_install_words(tree: Tree, docs: list[Doc]) -> list[str]:
    """The README says that INSTALL_SCRIPT gives what each package is for: every package of its lists
    (packages=( ... ), packages+=( ... )) stands on a line with its comment."""
    faults = []
    count = 0
    inside = False
    for line in tree.read(INSTALL_SCRIPT).splitlines():
        names, _, word = line.partition("#")
        if not inside:
            start = re.match(r"\s*packages\+?=\(", names)
            if start is None:
                continue
            inside, names = True, names[start.end():]
        names, closing, _ = names.partition(")")
        count += len(names.split())
        if not word.strip():
            faults += [f"{INSTALL_SCRIPT}: does not say what the package {name} is for" for name in names.split()]
        inside = not closing
    if count == 0:
        faults.append(f"{INSTALL_SCRIPT}: no list packages=(...) of packages: teach check_install_words how it "
                      "is written")
    return faults


def main(argv: list[str]) -> int:
    tree = Tree(Path(argv[1]).resolve())
    builds = [Path(b) for b in argv[2:]]
    if os.environ.get("TK_BUILD_DIR"):
        builds.append(Path(os.environ["TK_BUILD_DIR"]))
    builds = [b for b in dict.fromkeys(builds) if configured_from(b, tree.root)]
    docs = read_docs(tree)
    entries, faults = ctest_entries(tree)
    faults += check_registered(entries, builds)
    faults += check_paths(tree, docs)
    faults += check_scripts(tree, docs)
    faults += check_pictures(tree, docs)
    faults += check_ctest_names(entries, docs)
    faults += check_ctest_count(entries, docs)
    faults += check_benchmarks(tree, docs)
    faults += check_game_cases(tree, docs)
    faults += check_game_texts(tree, docs)
    for check in (check_constants, check_naming, check_world_states, check_variables, check_read_next,
                  check_install_words, check_error_log_lines, check_written_files, check_package_versions,
                  check_x_servers):
        try:
            faults += check(tree, docs)
        except MissingPage as e:
            faults.append(f"{e}: the page is not there; {check.__name__} reads it")
    faults = list(dict.fromkeys(faults))  # a doc that names a thing twice is told once
    for fault in faults:
        print(fault)
    print(f"{len(docs)} docs, {len(entries)} CTest entries (compared with {len(builds)} configured builds), "
          f"{len(CONSTANTS)} figures tied to constants: " + (f"{len(faults)} faults" if faults else "the docs hold"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
