#!/usr/bin/env python3
"""A local stand-in for a Tavi chat server, with a release site for trying the updater.

    python3 tools/dev_server.py [--port 8443] [--release-build BUILD | --release-folder FOLDER]

Serves, on 127.0.0.1 only (the picker page's "Local" preset is http://127.0.0.1:8443):

    /                      a small chat page with a button for every power of window.taviDesktop;
                           it lists each page event and request reply as it arrives
    /release/<file>        a release written by tools/make-release: its manifest.txt and files

--release-build writes the release of a built tree at start (into a temporary folder, with this
server's /release/ as its base URL); --release-folder serves one written before. An update is
offered when the release's version is newer than the running client's, so build the same tree a
second time at a higher version:

    cmake --preset linux -B build/linux-next -DTAVI_VERSION=0.6.0
    cmake --build build/linux-next --target tavi -j 6
    python3 tools/dev_server.py --release-build build/linux-next

and try the updater on a copy of the 0.5.0 client (installing replaces the file that runs) with
tavi --manifest-url=http://127.0.0.1:8443/release/manifest.txt . Standard library only.
"""

import argparse
import http.server
import pathlib
import subprocess
import sys
import tempfile

MAKE_RELEASE = pathlib.Path(__file__).resolve().parent / "make-release"

CHAT_PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Tavi dev chat</title>
<style>
  html, body { margin: 0; background: #101216; color: #e6eaf0; font: 14px/1.4 sans-serif; }
  main { padding: 20px 28px; display: grid; gap: 14px; max-width: 980px; }
  h1 { margin: 0; font-size: 20px; }
  .facts { color: #8b95a5; font-family: monospace; font-size: 12px; }
  .row { display: flex; flex-wrap: wrap; gap: 8px; align-items: center; }
  button, a.button, input { background: #1d222b; color: #e6eaf0; border: 1px solid #2a303b; border-radius: 6px;
    padding: 6px 10px; font-size: 13px; text-decoration: none; }
  button:hover, a.button:hover { border-color: #3b82f6; }
  input { width: 90px; }
  #log { background: #13161b; border: 1px solid #2a303b; border-radius: 6px; padding: 10px; min-height: 220px;
    font-family: monospace; font-size: 12px; white-space: pre-wrap; margin: 0; }
  .ptt-on { background: #16a34a; }
</style>
</head>
<body>
<main>
  <h1>Tavi dev chat <span id="ptt" class="facts">ptt: idle</span></h1>
  <div class="facts" id="facts">no window.taviDesktop: this page is not inside the client</div>
  <div class="row">
    <button data-call="checkUpdate">checkUpdate</button>
    <button data-call="installUpdate">installUpdate</button>
    <button data-call="pickServer">pickServer</button>
    <button data-call="ready">ready</button>
    <button data-call="openScreenSettings">openScreenSettings</button>
    <button data-call="stopNativeCapture">stopNativeCapture</button>
  </div>
  <div class="row">
    <button id="caplist">listCaptureSources</button>
    <button id="capstart">startNativeCapture</button>
    <button id="external">openExternal</button>
    <a class="button" href="https://example.org/" target="_blank">link in a new window</a>
  </div>
  <div class="row">
    push-to-talk key <input id="key" value="KeyV">
    <button id="ptton">setGlobalHotkeys on</button>
    <button id="pttoff">off</button>
  </div>
  <div class="row">
    unread <input id="unread" value="3" size="5">
    <button id="setunread">setUnreadCount</button>
    <button id="attention">requestAttention in 3 s</button>
    <button id="loginget">getStartAtLogin</button>
    <button id="loginon">setStartAtLogin on</button>
    <button id="loginoff">off</button>
  </div>
  <pre id="log"></pre>
</main>
<script>
  var log = document.getElementById('log');
  function show(line) {
    log.textContent = new Date().toLocaleTimeString() + '  ' + line + '\\n' + log.textContent;
  }
  window.__taviDesktopEvent = function (event) {
    show('event ' + JSON.stringify(event));
    if (event && event.type === 'ptt') {
      var ptt = document.getElementById('ptt');
      ptt.textContent = event.active ? 'ptt: TALKING' : 'ptt: idle';
      ptt.className = event.active ? 'facts ptt-on' : 'facts';
    }
  };
  var desktop = window.taviDesktop;
  if (desktop) {
    document.getElementById('facts').textContent = 'version ' + desktop.version + '  serverUrl ' + desktop.serverUrl +
      '  defaultUrl ' + desktop.defaultUrl + '  hasNativeCapture ' + desktop.hasNativeCapture +
      '  hasGlobalHotkeys ' + desktop.hasGlobalHotkeys + '  hasTray ' + desktop.hasTray;
    document.querySelectorAll('[data-call]').forEach(function (button) {
      button.addEventListener('click', function () {
        show('call ' + button.dataset.call + '()');
        desktop[button.dataset.call]();
      });
    });
    document.getElementById('caplist').addEventListener('click', function () {
      desktop.listCaptureSources().then(function (reply) { show('reply listCaptureSources ' + JSON.stringify(reply)); });
    });
    document.getElementById('capstart').addEventListener('click', function () {
      desktop.startNativeCapture({ kind: 'window', audio: true }).then(function (reply) {
        show('reply startNativeCapture ' + JSON.stringify(reply));
      });
    });
    document.getElementById('external').addEventListener('click', function () {
      desktop.openExternal('https://example.org/from-openExternal');
    });
    document.getElementById('ptton').addEventListener('click', function () {
      desktop.setGlobalHotkeys({ pttEnabled: true, pttKey: document.getElementById('key').value });
      show('push-to-talk on: hold ' + document.getElementById('key').value + ' anywhere');
    });
    document.getElementById('pttoff').addEventListener('click', function () {
      desktop.setGlobalHotkeys({ pttEnabled: false });
      show('push-to-talk off');
    });
    document.getElementById('setunread').addEventListener('click', function () {
      var count = Number(document.getElementById('unread').value);
      desktop.setUnreadCount(count);
      show('call setUnreadCount(' + count + ')');
    });
    document.getElementById('attention').addEventListener('click', function () {
      show('requestAttention() in 3 s: put another window in front');
      setTimeout(function () { desktop.requestAttention(); show('call requestAttention()'); }, 3000);
    });
    document.getElementById('loginget').addEventListener('click', function () {
      desktop.getStartAtLogin().then(function (on) { show('reply getStartAtLogin ' + on); });
    });
    [['loginon', true], ['loginoff', false]].forEach(function (pair) {
      document.getElementById(pair[0]).addEventListener('click', function () {
        desktop.setStartAtLogin(pair[1]).then(function (on) { show('reply setStartAtLogin ' + on); });
      });
    });
    desktop.ready();
  }
</script>
</body>
</html>
"""


class Release:
    """The files of a release folder by name (manifest.txt among them), read once at start."""

    def __init__(self, folder: pathlib.Path | None):
        self.files = {}
        if folder is not None:
            if not (folder / "manifest.txt").is_file():
                raise SystemExit(f"dev_server: {folder} is no release folder (no manifest.txt); write one with "
                                 f"tools/make-release")
            self.files = {path.name: path.read_bytes() for path in folder.iterdir() if path.is_file()}

    def file(self, name):
        return self.files.get(name)


def write_release(build: pathlib.Path, base_url: str, folder: pathlib.Path) -> pathlib.Path:
    made = subprocess.run([sys.executable, str(MAKE_RELEASE), "--build", str(build), "--base-url", base_url,
                           "--out", str(folder)], capture_output=True, text=True)
    if made.returncode != 0:
        raise SystemExit(made.stderr.strip())
    return folder


def make_handler(release: Release):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path in ("/", "/chat", "/index.html"):
                self.reply(200, "text/html; charset=utf-8", CHAT_PAGE.encode())
            elif path.startswith("/release/") and release.file(path[len("/release/"):]) is not None:
                name = path[len("/release/"):]
                kind = "text/plain; charset=utf-8" if name == "manifest.txt" else "application/octet-stream"
                self.reply(200, kind, release.file(name))
            else:
                self.reply(404, "text/plain", b"not found\n")

        def reply(self, status, content_type, body):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, format, *args):
            sys.stderr.write("dev_server: " + (format % args) + "\n")

    return Handler


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=8443)
    offered = parser.add_mutually_exclusive_group()
    offered.add_argument("--release-build", type=pathlib.Path, help="a built tree whose release the site offers")
    offered.add_argument("--release-folder", type=pathlib.Path, help="a folder written by tools/make-release")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        folder = args.release_folder
        if args.release_build is not None:
            base_url = f"http://127.0.0.1:{args.port}/release/"
            folder = write_release(args.release_build, base_url, pathlib.Path(scratch) / "release")
        return serve(args.port, Release(folder))


def serve(port: int, release: Release) -> int:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), make_handler(release))
    print(f"dev_server: http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
