#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Tavi need, only those missing.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config libssl-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  # Windows cross build and its tests
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64
  # Linux desktop backend; libcrypto (libssl3), which the client opens at run time for SHA-256
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxi-dev libssl3
  # process-level, browser and end-to-end tests
  curl openssl ca-certificates python3 python3-pytest xdg-utils desktop-file-utils libglib2.0-bin
  # kills at chosen system calls (fault injection) in the process-level tests of updates and state files
  strace
  xvfb xdotool x11-utils dbus dbus-x11 chromium imagemagick
  # end-to-end tests: a window manager under Xvfb, Gio for the test tray host, GTK for a clipboard owner
  openbox python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0
  # end-to-end tests of notifications: a real notification server, and Pango to read its markup
  dunst gir1.2-pango-1.0
  # end-to-end test of spell checking: the en_US dictionary
  hunspell-en-us
  # end-to-end test of the window's placement under a second window manager, Xfce's
  xfwm4
  # the Wayland-session layer: weston's headless backend with XWayland, and the real GlobalShortcuts
  # portal frontend (its interface files, in -dev, describe what the tests' backend implements)
  weston xwayland xdg-desktop-portal xdg-desktop-portal-dev
  # releases and packages: stripping (binutils), the Debian package and its checks, the Windows
  # installer (NSIS)
  binutils dpkg-dev lintian appstream nsis
  # Authenticode: the WebView2 SDK loader's signature checked before it enters a Windows release;
  # tavi.exe and the installer signed (tools/make-release, tools/make-package)
  osslsigncode
  # benchmarks: the bare reference window is built with the C compiler; stacks tell the client's
  # threads apart; key presses go through XTEST
  gcc gdb libxtst6
  # fuzz targets: clang 19 (the first of Debian 12's clangs whose C++23 mode takes libstdc++ 12's
  # <expected>) and its libFuzzer and sanitizer runtimes; taskset pins clients in the exit test
  clang-19 libclang-rt-19-dev util-linux
  # the format check (tools/check-format)
  clang-format-19
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

# Node.js may come from elsewhere than Debian's archive (with npm bundled); take Debian's only
# when there is no npm at all.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]} > 0)); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The WebView2 SDK from NuGet (tools/webview2-sdk/package.txt pins its version and SHA-512): the
# Windows build compiles against its header, and the tests with its loader and Windows releases
# take its loader. A package that does not match the pinned hash stops the install.
if command -v dotnet >/dev/null 2>&1; then
  sdk=$(python3 "$(dirname "$0")/restore-webview2-sdk")
  echo "WebView2 SDK: $sdk"
else
  echo "no dotnet on PATH: the WebView2 SDK is not restored (the Windows build needs it)"
fi
