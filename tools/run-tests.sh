#!/usr/bin/env bash
# Installs what is missing, builds the Linux and the Windows targets and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage starts with "== <name>" and ends with its time in seconds; the whole run's comes last.
run_started=$SECONDS
stage_name=""
stage_started=$SECONDS
stage() {
  if [[ -n $stage_name ]]; then echo "== $stage_name: $((SECONDS - stage_started)) s"; fi
  stage_name=$1
  stage_started=$SECONDS
  if [[ -n $stage_name ]]; then echo "== $stage_name"; fi
}

stage "Dependencies (tools/install-deps.sh)"
bash tools/install-deps.sh
# CI always has the WebView2 SDK (install-deps restores it where dotnet is): fail here without it.
python3 tools/restore-webview2-sdk >/dev/null

jobs=$(nproc)

stage "Format (tools/check-format, clang-format-19)"
bash tools/check-format

stage "Linux build"
cmake --preset linux
cmake --build --preset linux -j "$jobs"

stage "Windows build (MinGW-w64)"
cmake --preset windows
cmake --build --preset windows -j "$jobs"

stage "Linux tests"
ctest --preset linux -j "$jobs"

stage "Debian package (build/packages; its checks ran above as release_deb)"
python3 tools/make-package deb --build build/linux --out build/packages

stage "Reproducible build: the commit built again in another folder, every file compared byte for byte"
python3 tools/check-reproducible --jobs "$jobs"

stage "Linux unit and process-level tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset linux-asan
cmake --build --preset linux-asan -j "$jobs"
ctest --preset linux-asan -L 'unit|integration' -j "$jobs"

stage "End-to-end tests with AddressSanitizer (leak detection off: the engine's own allocations)"
ASAN_OPTIONS=detect_leaks=0 ctest --preset linux-asan -L e2e -j "$jobs"

stage "Linux unit and process-level tests with ThreadSanitizer"
cmake --preset linux-tsan
cmake --build --preset linux-tsan -j "$jobs"
TSAN_OPTIONS="suppressions=$PWD/tests/tsan-suppressions.txt second_deadlock_stack=1" \
  ctest --preset linux-tsan -L 'unit|integration' -j "$jobs"

stage "Fuzz targets, a short bounded run each"
TAVI_BUILD_JOBS="$jobs" bash fuzz/run.sh 10

stage "Windows tests under Wine"
# Each test runs in a Wine prefix of its own, copied from a template booted once.
export WINEDEBUG=-all
ctest --preset windows -LE e2e -j "$jobs"

stage "Windows end-to-end: tavi.exe under Wine on Xvfb with openbox (a Wine prefix of its own)"
ctest --preset windows -L e2e
stage ""
echo "== all stages ($jobs jobs): $((SECONDS - run_started)) s"
