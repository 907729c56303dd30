#!/usr/bin/env bash
# Runs the benchmarks side by side with their references in the same run and prints the figures.
#   bash bench/run.sh [build folder]        (default build/linux)
# sha256_file against `openssl dgst -sha256` on the same 256 MiB file (budget: at least 0.8 x).
# Download sizes: stripped binaries and packages (bench/sizes.py; WINDOWS_BUILD adds the Windows ones).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/linux}
runs=${RUNS:-5}
cmake --build "$build" --target bench_sha256_file -j4 >/dev/null
ours="$build/bench/sha256/bench_sha256_file"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/sample.bin"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$file"
cat "$file" >/dev/null  # both read from the page cache

ours_digest=$("$ours" "$file" | cut -d' ' -f1)
openssl_digest=$(openssl dgst -sha256 -r "$file" | cut -d' ' -f1)
if [[ "$ours_digest" != "$openssl_digest" ]]; then
  echo "digests differ: sha256_file $ours_digest, openssl $openssl_digest" >&2
  exit 1
fi

# Wall time of a whole process in milliseconds.
milliseconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours_times=()
openssl_times=()
for ((i = 0; i < runs; i++)); do  # alternating, so both see the same machine state
  ours_times+=("$(milliseconds "$ours" "$file")")
  openssl_times+=("$(milliseconds openssl dgst -sha256 "$file")")
done

ours_median=$(printf '%s\n' "${ours_times[@]}" | median)
openssl_median=$(printf '%s\n' "${openssl_times[@]}" | median)
echo "sha256 of 256 MiB, $runs runs each, whole process wall time in ms"
echo "  sha256_file          ${ours_times[*]}  median $ours_median"
echo "  openssl dgst -sha256 ${openssl_times[*]}  median $openssl_median"
awk -v ours="$ours_median" -v ref="$openssl_median" \
  'BEGIN { printf "  speed relative to openssl: %.2f x (budget: at least 0.80 x)\n", ref / ours }'

# The desktop figures, each beside the bare window of bench/bare_window.c on the same page, written
# to bench/results/ with the machine's core count for a later run to compare against:
#   idle over 60 s, push-to-talk off and on: processor time and wake-ups of the whole process tree
#   and per thread (budgets: the tree within 1.2 x; the client's own threads asleep with
#   push-to-talk off, at most one wake-up a second with it on);
#   memory after the page settles (1.2 x), exec to window mapped and to the first frame after load,
#   cold and warm profile (1.1 x), a push-to-talk key press to the page (median 5 ms);
#   the page bridge's round trip, 1k, 10k and 100k requests in a row (1.2 x).
if [[ "$(uname -s)" == Linux ]]; then
  cmake --build "$build" --target tavi -j4 >/dev/null
  mkdir -p bench/results
  python3 bench/idle_wakeups.py "$build/src/main/tavi" --seconds 60 --out bench/results/idle_wakeups.txt
  python3 bench/bridge_round_trip.py "$build/src/main/tavi" --out bench/results/bridge_round_trip.txt
  python3 bench/desktop_figures.py "$build/src/main/tavi" --out bench/results/desktop_figures.txt
  # Push-to-talk on through the GlobalShortcuts portal in a Wayland session (weston, the real
  # xdg-desktop-portal, the tests' backend; python3-gi): the client's own threads asleep (budget 0).
  /usr/bin/python3 bench/portal_wakeups.py "$build/src/main/tavi" --out bench/results/portal_wakeups.txt
fi

# Launch times: "--version" against a C program that prints a line, and a second launch handing
# a link to a running client's single-instance service.
if [[ "$(uname -s)" == Linux ]]; then
  cmake --build "$build" --target tavi single_instance_harness -j4 >/dev/null
  python3 bench/launch_times.py "$build/src/main/tavi" "$build/tests/support/single_instance_harness"
  # Bursts of launches released at once, beside a C floor doing the same exchange.
  python3 bench/launch_burst.py "$build/src/main/tavi" "$build/tests/support/single_instance_harness"
fi

# --apply-update of 1, 16 and 200 MiB from a loopback site beside curl -o + openssl dgst -sha256
# (budget: at most 1.0 x), the downloads flushed to the disk before their swap.
if [[ "$(uname -s)" == Linux ]]; then
  cmake --build "$build" --target tavi -j4 >/dev/null
  python3 bench/apply_update.py "$build/src/main/tavi" --runs "$runs" --out bench/results/apply_update.txt
fi

# --check-update with a release key beside the same check without one, over loopback HTTPS
# (goal: at most 1.1 x; manifest and signature share one run of curl and one connection).
if [[ "$(uname -s)" == Linux ]]; then
  cmake --build "$build" --target updater_harness -j4 >/dev/null
  python3 bench/signed_check.py "$build/tests/support/updater_harness" --out bench/results/signed_check.txt
fi

# What a person downloads: the stripped binaries, the .deb, the portable zip and the installer.
if [[ "$(uname -s)" == Linux ]]; then
  cmake --build "$build" --target tavi -j4 >/dev/null
  windows_build=${WINDOWS_BUILD:-build/windows}
  if [[ -f "$windows_build/release-files.json" ]]; then
    cmake --build "$windows_build" --target tavi -j4 >/dev/null
    python3 bench/sizes.py "$build" "$windows_build"
  else
    python3 bench/sizes.py "$build"
  fi
fi

# The Windows client idle under Wine (wake-ups of the tavi.exe process's threads over ten seconds,
# budget 0) and the size of tavi.exe (budget: at most 2 MB), when the Windows build exists.
if [[ -f build/windows/src/main/tavi.exe ]]; then
  cmake --build build/windows --target tavi webview2_standin -j4 >/dev/null
  python3 bench/idle_wakeups_wine.py build/windows
fi
