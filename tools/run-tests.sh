#!/usr/bin/env bash
# Installs what is missing, builds the Linux and the Windows targets and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
# CI always has the WebView2 SDK (install-deps restores it where dotnet is): fail here without it.
python3 tools/restore-webview2-sdk >/dev/null

jobs=$(nproc)

echo "== Linux build"
cmake --preset linux
cmake --build --preset linux -j "$jobs"

echo "== Windows build (MinGW-w64)"
cmake --preset windows
cmake --build --preset windows -j "$jobs"

echo "== Linux tests"
ctest --preset linux -j "$jobs"

echo "== Debian package (build/packages; its checks ran above as release_deb)"
python3 tools/make-package deb --build build/linux --out build/packages

echo "== Linux unit and process-level tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset linux-asan
cmake --build --preset linux-asan -j "$jobs"
ctest --preset linux-asan -L 'unit|integration' -j "$jobs"

echo "== End-to-end tests with AddressSanitizer (leak detection off: the engine's own allocations)"
ASAN_OPTIONS=detect_leaks=0 ctest --preset linux-asan -L e2e

echo "== Linux unit and process-level tests with ThreadSanitizer"
cmake --preset linux-tsan
cmake --build --preset linux-tsan -j "$jobs"
TSAN_OPTIONS="suppressions=$PWD/tests/tsan-suppressions.txt second_deadlock_stack=1" \
  ctest --preset linux-tsan -L 'unit|integration' -j "$jobs"

echo "== Fuzz targets, a short bounded run each"
TAVI_BUILD_JOBS="$jobs" bash fuzz/run.sh 10

echo "== Windows tests under Wine"
# Each test runs in a Wine prefix of its own, copied from a template booted once.
export WINEDEBUG=-all
ctest --preset windows -LE e2e -j "$jobs"

echo "== Windows end-to-end: tavi.exe under Wine on Xvfb with openbox (a Wine prefix of its own)"
ctest --preset windows -L e2e
