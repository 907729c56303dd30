#!/usr/bin/env python3
"""A local stand-in for a Tavi chat server, with a release site for trying the updater.

    python3 tools/dev_server.py [--port 8443] [--release-binary build/linux/src/main/tavi]

Serves, on 127.0.0.1 only (the picker page's "Local" preset is http://127.0.0.1:8443):

    /                      a small chat page with a button for every power of window.taviDesktop;
                           it lists each page event and request reply as it arrives
    /release/manifest.txt  a release manifest ("# version: ..." and the digest of the binary)
    /release/tavi          the release's client: the given binary with a marker appended, so that
                           its digest differs from the running copy's and an update is offered

Try the updater with  tavi --manifest-url=http://127.0.0.1:8443/release/manifest.txt  (run a copy
of the binary: installing replaces the file that runs). Standard library only.
"""

import argparse
import hashlib
import http.server
import pathlib
import sys

RELEASE_MARKER = b"\n# tavi dev release\n"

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
    desktop.ready();
  }
</script>
</body>
</html>
"""


class Release:
    """The release site's two files, made once at start."""

    def __init__(self, binary: pathlib.Path | None, version: str):
        self.binary = binary.read_bytes() + RELEASE_MARKER if binary else None
        digest = hashlib.sha256(self.binary).hexdigest() if self.binary else None
        lines = [f"# version: {version}"]
        if digest:
            lines.append(f"{digest}  tavi")
        self.manifest = ("\n".join(lines) + "\n").encode()


def make_handler(release: Release):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path in ("/", "/chat", "/index.html"):
                self.reply(200, "text/html; charset=utf-8", CHAT_PAGE.encode())
            elif path == "/release/manifest.txt":
                self.reply(200, "text/plain; charset=utf-8", release.manifest)
            elif path == "/release/tavi" and release.binary is not None:
                self.reply(200, "application/octet-stream", release.binary)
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
    parser.add_argument("--release-binary", type=pathlib.Path, help="the client binary the release site offers")
    parser.add_argument("--release-version", default="0.6.0")
    args = parser.parse_args()

    release = Release(args.release_binary, args.release_version)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(release))
    print(f"dev_server: http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
