# Helper functions shared by every module's CMakeLists.txt.
#
# Two configurations build from one source tree:
#   windows  - mingw-w64 cross build: every library, the programs and the Windows tests (run under Wine)
#   host     - native g++ with AddressSanitizer and UndefinedBehaviorSanitizer: only the PORTABLE
#              libraries (no Windows or DirectX header), their tests, benchmarks and fuzz targets.
#
#   tk_library(<name> [PORTABLE] SOURCES ... [DEPS ...] [INCLUDE_DIRS ...])
#   tk_test(<name> [PORTABLE] SOURCES ... [DEPS ...] [DATA_DIR <dir>] [RUNNER <script> [RUNNER_ARGS ...]])
#   tk_fuzzer(<name> [UNLISTED] SOURCES ... [DEPS ...] [CORPUS <dir>])
#   tk_benchmark(<name> SOURCES ... [DEPS ...])
#   tk_program(<name> [WIN32] SOURCES ... [DEPS ...])
#
# Adding a source or test file to a module is one line in the SOURCES list of its call.
#
# Build speed (the test command builds everything from a clean clone; keep it fast):
# - Every target of a kind shares one precompiled header (PCH) of the standard library, and on
#   Windows of windows.h, d3d9.h and d3dx9.h, and for tests of GoogleTest (tk_pch_* below). A target
#   reuses the PCH only when its compile flags equal those of the PCH target: give a target no flags
#   of its own. A source file that must see a system header first (initguid.h) sets the source
#   properties SKIP_PRECOMPILE_HEADERS and SKIP_UNITY_BUILD_INCLUSION.
# - The sources of a target are compiled in unity batches of eight (TK_UNITY_BUILD): each
#   translation unit pays a fixed cost for the standard library, GoogleTest and the platform
#   headers. Helpers private to a source (anonymous namespace) therefore need names of their own
#   within their target; a target whose sources cannot share a batch sets UNITY_BUILD OFF.
# - Libraries are built with -O2, in the sanitizer build with -O1 and line tables for the
#   sanitizers' reports (they only run in its tests there); test programs, fuzz replays and
#   benchmarks of the test command with -Og: they are compiled far more often than they run long.
# - Each test program is one CTest test (run with --gtest_brief=1): no test listing at build time
#   and no process start per case.

include_guard(GLOBAL)

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(TK_WINDOWS ON)
else()
  set(TK_WINDOWS OFF)
endif()

# Libraries that a portable module may not use (their headers are Windows-only).
set(TK_SOURCE_ROOT ${CMAKE_SOURCE_DIR})

option(TK_UNITY_BUILD "Compile the sources of a target in unity batches" ON)
set(TK_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

# Optimisation of test programs, fuzz replays and benchmarks built by the test command.
set(TK_TEST_OPTIMIZATION -Og)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Unity batches include the test sources, so GCC takes a fixture in an anonymous namespace for
  # one declared in a header and warns about every test derived from it.
  list(APPEND TK_TEST_OPTIMIZATION -Wno-subobject-linkage)
endif()

# Headers in every precompiled header: the standard library as the tree uses it.
set(TK_PCH_STANDARD
    <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <limits>
    <map> <memory> <mutex> <optional> <set> <span> <sstream> <stdexcept> <string> <string_view> <type_traits>
    <unordered_map> <utility> <variant> <vector>)
# Added on Windows for the device half and the Windows tests.
set(TK_PCH_WINDOWS <windows.h> <comdef.h> <d3d9.h> <d3dx9.h>)
# Added for test programs.
set(TK_PCH_TESTS <gtest/gtest.h>)

# Makes the PCH targets (call once, after GoogleTest is added). Each is a small object library
# whose only job is to build its PCH with the flags of the targets that reuse it.
function(tk_add_precompiled_headers)
  # Written only when its text changes: a newer file would rebuild every PCH, and with them
  # everything, after each configure.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tk_pch.cpp CONTENT "// The translation unit that builds a precompiled header.\n")
  set(kinds lib)
  if(TK_WINDOWS)
    list(APPEND kinds lib_win)
  endif()
  if(NOT TK_LIBFUZZER)
    list(APPEND kinds test)
  endif()
  foreach(kind ${kinds})
    add_library(tk_pch_${kind} OBJECT ${CMAKE_BINARY_DIR}/tk_pch.cpp)
    target_include_directories(tk_pch_${kind} PRIVATE ${CMAKE_SOURCE_DIR})
    set(headers ${TK_PCH_STANDARD})
    if(kind STREQUAL "lib_win" OR (kind STREQUAL "test" AND TK_WINDOWS))
      list(APPEND headers ${TK_PCH_WINDOWS})
    endif()
    if(kind STREQUAL "test")
      list(APPEND headers ${TK_PCH_TESTS})
      target_link_libraries(tk_pch_test PRIVATE gtest)
      target_compile_options(tk_pch_test PRIVATE ${TK_TEST_OPTIMIZATION})
    endif()
    target_precompile_headers(tk_pch_${kind} PRIVATE ${headers})
  endforeach()
endfunction()

# Reuses the PCH of `kind` (lib, lib_win or test) when this configuration has it, and compiles the
# target's sources in unity batches.
function(_tk_use_pch target kind)
  if(TARGET tk_pch_${kind})
    target_precompile_headers(${target} REUSE_FROM tk_pch_${kind})
  endif()
  if(TK_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TK_UNITY_BATCH})
  endif()
endfunction()

# Compile options of test programs, fuzz replays and benchmarks of the test command.
function(_tk_test_build target)
  target_compile_options(${target} PRIVATE ${TK_TEST_OPTIMIZATION})
endfunction()

function(_tk_wants_this_config portable out)
  if(TK_WINDOWS OR portable)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

function(tk_library name)
  cmake_parse_arguments(A "PORTABLE;INTERFACE" "" "SOURCES;DEPS;INCLUDE_DIRS" ${ARGN})
  _tk_wants_this_config("${A_PORTABLE}" want)
  if(NOT want)
    return()
  endif()
  if(A_INTERFACE OR NOT A_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR} ${A_INCLUDE_DIRS})
    if(A_DEPS)
      target_link_libraries(${name} INTERFACE ${A_DEPS})
    endif()
  else()
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${A_INCLUDE_DIRS})
    if(A_DEPS)
      target_link_libraries(${name} PUBLIC ${A_DEPS})
    endif()
    if(TK_WINDOWS AND NOT A_PORTABLE)
      _tk_use_pch(${name} lib_win)
    else()
      _tk_use_pch(${name} lib)
    endif()
  endif()
endfunction()

# A test program. PORTABLE tests run natively in the host configuration; the others are Windows
# programs run under Wine (a private prefix, a virtual display and a null sound device are set up by
# scripts/run-tests.sh). Each test program is one CTest test (host.<name>, win.<name>), which keeps
# process and Wine start-ups few; --gtest_brief=1 prints the failures and the summary only. A
# Windows test with a RUNNER is started by that bash script instead, given the program and the
# RUNNER_ARGS (for programs that need other processes beside them).
function(tk_test name)
  cmake_parse_arguments(A "PORTABLE" "DATA_DIR;RUNNER" "SOURCES;DEPS;RUNNER_ARGS" ${ARGN})
  if(TK_LIBFUZZER)
    return()
  endif()
  if(A_PORTABLE AND TK_WINDOWS)
    return()
  endif()
  if(NOT A_PORTABLE AND NOT TK_WINDOWS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} tk_gtest_main)
  if(A_DATA_DIR)
    # Used by no header, so the shared PCH stays valid.
    target_compile_definitions(${name} PRIVATE TK_TEST_DATA_DIR="${A_DATA_DIR}")
  endif()
  _tk_test_build(${name})
  _tk_use_pch(${name} test)
  if(TK_WINDOWS AND A_RUNNER)
    add_test(NAME win.${name} COMMAND bash ${A_RUNNER} $<TARGET_FILE:${name}> ${A_RUNNER_ARGS})
    set_tests_properties(win.${name} PROPERTIES TIMEOUT 300 LABELS windows)
  elseif(TK_WINDOWS)
    add_test(NAME win.${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(win.${name} PROPERTIES TIMEOUT 300 LABELS windows)
  else()
    add_test(NAME host.${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(host.${name} PROPERTIES TIMEOUT 300 LABELS host)
  endif()
endfunction()

# A fuzz target: a file defining LLVMFuzzerTestOneInput. In the host configuration it is linked
# with a small driver that replays its seed corpus and a fixed number of pseudo-random mutations,
# and runs as a test. scripts/fuzz.sh builds the same file with clang's libFuzzer for real fuzzing.
# An UNLISTED target is built for libFuzzer only, and scripts/fuzz.sh does not list it (the planted
# fault of the fuzzing script's own test).
function(tk_fuzzer name)
  cmake_parse_arguments(A "UNLISTED" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(TK_WINDOWS OR (A_UNLISTED AND NOT TK_LIBFUZZER))
    return()
  endif()
  if(TK_LIBFUZZER)
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_DEPS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
    if(NOT A_UNLISTED)
      file(WRITE ${CMAKE_BINARY_DIR}/fuzzers/${name}.corpus "${A_CORPUS}")
    endif()
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} tk_fuzz_driver)
  _tk_test_build(${name})
  set(corpus "")
  if(A_CORPUS)
    set(corpus ${A_CORPUS})
  endif()
  add_test(NAME fuzz.${name} COMMAND ${name} ${corpus})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300 LABELS host)
endfunction()

function(tk_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(TK_WINDOWS OR NOT TK_BENCHMARKS OR TK_LIBFUZZER)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  if(TK_SANITIZE)
    # Built here only to keep compiling; scripts/bench.sh builds them optimised for measuring.
    _tk_test_build(${name})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(benchmarks ${name})
endfunction()

function(tk_program name)
  cmake_parse_arguments(A "WIN32" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TK_WINDOWS)
    return()
  endif()
  if(A_WIN32)
    add_executable(${name} WIN32 ${A_SOURCES})
  else()
    add_executable(${name} ${A_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  _tk_use_pch(${name} lib_win)
endfunction()
