#!/usr/bin/env python3
"""The page bridge's round trip beside a bare window answering the same message through the same
evaluation: N requests in a row, each awaited before the next, timed in the page.

    python3 bench/bridge_round_trip.py [build/linux/src/main/tavi] [--runs 3] [--counts 1000,10000,100000]
                                       [--out FILE]

The client's page calls window.taviDesktop.listCaptureSources(), which posts "req:<id>:cap:list"
through window.ipc; the client checks the sender, dispatches the request and evaluates its reply
script in the page. The bare window's page posts the same text straight to the script message
channel through a copy of the bridge's request function, and the bare window (bench/bare_window.c
--answer) evaluates the client's reply script at once in its message handler, with no sender check
and no queue. Both pages are the same otherwise. Budget: the client within 1.2 x the bare window
at every N.
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import Session, cpus_line, median, p90  # noqa: E402

COUNTS = (1000, 10000, 100000)

PAGE = b"""<!doctype html><html><head><meta charset="utf-8"><title>bridge bench</title></head>
<body style="margin:0;background:#101216">
<script>
  function report(kind, data) {
    return fetch('/report', { method: 'POST', body: JSON.stringify(Object.assign({ kind: kind }, data || {})) });
  }
  // The bare window's side: the bridge's own request function over the bare message channel.
  var bareId = 1, barePending = new Map();
  window.__taviIpcResolve = window.__taviIpcResolve || function (id, reply) {
    var resolve = barePending.get(id);
    if (resolve === undefined) return;
    barePending.delete(id);
    resolve(reply);
  };
  function bareRequest(text) {
    var id = bareId++;
    return new Promise(function (resolve) {
      barePending.set(id, resolve);
      window.webkit.messageHandlers.tavi.postMessage('req:' + id + ':' + text);
    });
  }
  var desktop = window.taviDesktop;
  var ask = desktop ? function () { return desktop.listCaptureSources(); } : function () { return bareRequest('cap:list'); };
  async function trips(n) {
    var started = performance.now();
    for (var i = 0; i < n; i++) {
      var reply = await ask();
      if (!reply || reply.ok !== false) throw new Error('unexpected reply');
    }
    return performance.now() - started;
  }
  window.addEventListener('load', async function () {
    var counts = JSON.parse(decodeURIComponent(location.hash.slice(1)));
    await trips(200);  // warm-up
    for (var k = 0; k < counts.length; k++) report('trips', { n: counts[k], ms: await trips(counts[k]) });
  });
</script></body></html>"""


def measure(session, which, counts):
    home = session.new_home()
    mark = session.server.mark()
    path = "/bridge#" + "%5B" + "%2C".join(str(n) for n in counts) + "%5D"
    process, _ = session.launch(which, home, path=path, answer=True)
    try:
        out = {}
        for n in counts:
            out[n] = session.server.wait("trips", start=mark, timeout=600, where=lambda r, n=n: r["n"] == n)["ms"]
        return out
    finally:
        session.stop(process)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tavi", nargs="?", default="build/linux/src/main/tavi")
    parser.add_argument("--runs", type=int, default=int(os.environ.get("RUNS", "3")))
    parser.add_argument("--counts", default=",".join(str(n) for n in COUNTS), help="comma-separated N")
    parser.add_argument("--out")
    args = parser.parse_args()
    counts = tuple(int(n) for n in args.counts.split(","))

    subjects = [("bare window", "bare"), ("client", "client")]
    results = {label: {n: [] for n in counts} for label, _ in subjects}
    session = Session(os.path.abspath(args.tavi))
    session.server.pages["/bridge"] = PAGE
    try:
        for _ in range(args.runs):
            for label, which in subjects:  # in turn, so both see the same machine state
                for n, ms in measure(session, which, counts).items():
                    results[label][n].append(ms)
    finally:
        session.close()

    lines = [cpus_line("bench/bridge_round_trip.py"),
             f"N bridge round trips in a row (request posted, sender checked, reply evaluated), timed in the page, "
             f"{args.runs} runs each"]
    for n in counts:
        lines.append(f"{n} round trips")
        for label, _ in subjects:
            values = results[label][n]
            lines.append(f"  {label:<14} median {median(values):10.1f} ms  p90 {p90(values):10.1f} ms  "
                         f"({median(values) / n * 1000:.1f} us each)")
        ratio = median(results["client"][n]) / median(results["bare window"][n])
        lines.append(f"  client / bare window: {ratio:.2f} x (budget 1.2 x)")
    text = "\n".join(lines) + "\n"
    print(text, end="")
    if args.out:
        with open(args.out, "w") as out:
            out.write(text)


if __name__ == "__main__":
    main()
