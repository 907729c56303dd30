#!/usr/bin/env bash
# Builds the Linux client and starts it against the local dev server, with a throwaway profile.
#
#   bash tools/run-client.sh [client arguments...]      e.g. --pick for the server picker page
#
# Installs what is missing, builds with the linux preset, builds the client a second time at version
# 0.6.0 (build/linux/next-version), starts tools/dev_server.py on 127.0.0.1:8443 (a chat-page
# stand-in and a release site offering that build, written by tools/make-release) and a copy of the
# client pointed at it. The client's folders (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME) lie in
# a temporary folder, so a try never touches your own files; installing the offered update replaces
# only the copy.
#
# With a display the client runs until you quit it (and the updated copy, when you installed the
# offered update, until you quit that one). Without one (no DISPLAY) it runs under Xvfb
# with its own D-Bus session bus, a screenshot of the screen goes to the file named at the end
# (TAVI_SCREENSHOT overrides it), and everything stops.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

bash tools/install-deps.sh
cmake --preset linux
# Only the client (with its desktop module): the test suites are built by tools/run-tests.sh.
cmake --build --preset linux --target tavi -j "$(nproc)"
# The release the dev server offers: this tree at the next version.
next=build/linux/next-version
cmake -S . -B "$next" -DTAVI_VERSION=0.6.0 -DTAVI_BUILD_TESTS=OFF -DTAVI_SANITIZE=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build "$next" --target tavi -j "$(nproc)"

work=$(mktemp -d /tmp/tavi-try.XXXXXX)
screenshot=${TAVI_SCREENSHOT:-$repo/build/linux/tavi-client.png}
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/bin" "$work/config" "$work/data" "$work/cache"
cp build/linux/src/main/tavi build/linux/src/main/tavi-desktop.so "$work/bin/"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"

# TAVI_DEV_PORT: another port for the dev server (the picker's "Local" preset names 8443).
port=${TAVI_DEV_PORT:-8443}
# Another server already answering there would be the one the client shows.
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "something already answers on 127.0.0.1:$port: stop it, or pick another port with TAVI_DEV_PORT=<port>" >&2
  exit 1
fi
python3 tools/dev_server.py --port "$port" --release-build "$next" 2>"$work/dev_server.log" &
pids+=($!)
for _ in $(seq 50); do
  if curl -fsS -o /dev/null "http://127.0.0.1:$port/" 2>/dev/null; then break; fi
  if ! kill -0 "${pids[0]}" 2>/dev/null; then
    echo "the dev server did not start (is port $port taken?):" >&2
    cat "$work/dev_server.log" >&2
    exit 1
  fi
  sleep 0.1
done

headless=0
if [[ -z ${DISPLAY:-} ]]; then
  headless=1
  mkfifo "$work/display.fifo"
  # -noreset: a client leaving (xdg-mime runs xprop) must not reset the server under the next one.
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display.fifo" >/dev/null 2>&1 &
  pids+=($!)
  read -r number <"$work/display.fifo"
  export DISPLAY=":$number"
  if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    pids+=($!)
  fi
  bus_output=$(mktemp "$work/bus.XXXXXX")
  dbus-daemon --session --nofork --print-address=1 >"$bus_output" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do [[ -s $bus_output ]] && break; sleep 0.1; done
  export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$bus_output")
  export NO_AT_BRIDGE=1
fi

client_args=(--manifest-url="http://127.0.0.1:$port/release/manifest.txt")
if (($# > 0)); then client_args+=("$@"); else client_args+=("http://127.0.0.1:$port/"); fi
echo "starting: tavi ${client_args[*]}"
echo "profile:  $work (removed at the end)"

# Whether a client of the copy runs: installUpdate ends the client started here and starts the
# updated copy in its place, which is no child of this script.
copy_running() {
  local exe
  for exe in /proc/[0-9]*/exe; do
    [[ $(readlink "$exe" 2>/dev/null) == "$work/bin/tavi" ]] && return 0
  done
  return 1
}

if ((headless == 0)); then
  "$work/bin/tavi" "${client_args[@]}" || true
  # The dev server and the folder stay until the last client of the copy has ended.
  while copy_running; do sleep 0.5; done
  exit 0
fi

"$work/bin/tavi" "${client_args[@]}" &
client=$!
pids+=($client)
shown=0
for _ in $(seq 300); do
  if xdotool search --onlyvisible --pid "$client" --name '^Tavi$' >/dev/null 2>&1; then shown=1; break; fi
  if ! kill -0 "$client" 2>/dev/null; then break; fi
  sleep 0.1
done
if ((shown == 0)); then
  echo "the client showed no window; its log:" >&2
  cat "$XDG_CONFIG_HOME/Tavi/tavi.log" >&2 2>/dev/null || true
  exit 1
fi
sleep 5  # the page loads and the start-up update check (after 1.5 s) reports
mkdir -p "$(dirname "$screenshot")"
import -window root "$screenshot"
echo "screenshot: $screenshot"
