"""The page bridge in the real client: updates, capture replies, the picker, new windows."""

import hashlib
import os
import pathlib
import signal
import subprocess
import time

import pytest

from bus_signals import progress_updates
from conftest import copy_executable, save_artifact, sha256_of, wait_exit

RELEASE_MARKER = b"\n# a different build of the same client\n"
PICKER_BUTTON_BLUE = "#3b82f6"  # the picker page's Connect button: the page has painted


def running_copies(executable: pathlib.Path) -> list[int]:
    """Processes whose program is this file (also once it has been replaced)."""
    pids = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            target = (entry / "exe").readlink()
        except OSError:
            continue
        if str(target).removesuffix(" (deleted)") == str(executable):
            pids.append(int(entry.name))
    return pids


def test_update_check_and_install_replace_the_client_and_start_the_new_one(client, page_server, tmp_path):
    executable = copy_executable(tmp_path / "app")
    client.executable = str(executable)
    release = executable.read_bytes() + RELEASE_MARKER
    page_server.release["/rel/manifest.txt"] = (
        "# version: 0.6.0\n" + hashlib.sha256(release).hexdigest() + "  tavi\n").encode()
    page_server.release["/rel/tavi"] = release
    manifest = f"--manifest-url={page_server.origin}/rel/manifest.txt"
    first = client.start(manifest, f"{page_server.origin}/chat")

    page = page_server.wait_loaded()["loadId"]
    page_server.run(page, "taviDesktop.ready()")
    startup = page_server.wait_event("update_available")
    assert startup["event"] == {"type": "update_available", "version": "0.6.0", "current": "0.5.0", "mirror": "custom"}
    assert not [r for r in page_server.reports_since(0, "event") if r["event"]["type"] == "checking"], \
        "the start-up check is not announced"

    asked = page_server.mark()
    page_server.run(page, "taviDesktop.checkUpdate()")
    page_server.wait_event("checking", start=asked)
    page_server.wait_event("update_available", start=asked)

    installing = page_server.mark()
    page_server.run(page, "taviDesktop.installUpdate()")
    try:
        page_server.wait_event("updating", start=installing)
        page_server.wait_event("restarting", start=installing)
        assert wait_exit(first) == 0
        assert sha256_of(executable) == hashlib.sha256(release).hexdigest()
        assert any(path.startswith("/rel/tavi?v=") for path in page_server.requests)

        relaunched = page_server.wait_loaded(start=installing)
        assert relaunched["loadId"] != page
        assert relaunched["href"].startswith(page_server.origin + "/"), "the new client opens the saved server"
        assert running_copies(executable), "the installed client runs"
    finally:
        for pid in running_copies(executable):
            if pid != first.pid:
                os.kill(pid, signal.SIGKILL)


def wait_until(condition, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"not so after {timeout} s: {what}")
        time.sleep(0.1)


@pytest.mark.parametrize("published", ["intact", "corrupted"])
def test_the_updates_download_shows_its_progress_on_the_launcher_until_it_ends(
        client, page_server, tmp_path, launcher_signals, published):
    executable = copy_executable(tmp_path / "app")
    client.executable = str(executable)
    release = executable.read_bytes() + RELEASE_MARKER
    listed = release if published == "intact" else release + b"x"  # every attempt fails its digest check
    page_server.release["/rel/manifest.txt"] = (
        "# version: 0.6.0\n" + hashlib.sha256(listed).hexdigest() + "  tavi\n").encode()
    pieces = 60
    page_server.slow["/rel/tavi"] = (release, pieces, 0.03)  # some 2 s for each attempt
    first = client.start(f"--manifest-url={page_server.origin}/rel/manifest.txt", f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    page_server.run(page, "taviDesktop.ready()")
    page_server.wait_event("update_available")

    installing = page_server.mark()
    began = time.monotonic()
    page_server.run(page, "taviDesktop.installUpdate()")
    try:
        page_server.wait_event("restarting" if published == "intact" else "error", start=installing)
        wait_until(lambda: progress_updates(launcher_signals)[-1:] == [(0.0, False)], "the progress hidden")
        elapsed = time.monotonic() - began
        updates = progress_updates(launcher_signals)
        shown = [progress for progress, visible in updates[:-1]]
        assert shown and all(visible for _, visible in updates[:-1]), updates
        assert all(0 <= p <= 1 for p in shown), shown
        assert any(0.05 < p < 0.95 for p in shown), shown
        assert shown == sorted(shown) or published == "corrupted", "one attempt only fills the bar"
        # The size is looked at at every piece and every 20 ms; the bar hears of it once per 100 ms
        # (and at each attempt's end).
        print(f"{len(shown)} progress announcements in {elapsed:.1f} s")
        assert len(shown) <= elapsed / 0.1 + 4, len(shown)
        if published == "intact":
            assert wait_exit(first) == 0
        else:
            assert first.poll() is None, "a failed update leaves the client running"
    finally:
        for pid in running_copies(executable):
            if pid != first.pid:
                os.kill(pid, signal.SIGKILL)


def test_capture_requests_get_their_negative_replies_each_under_its_own_id(client, page_server):
    client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    replies = page_server.run(page, """Promise.all([
        taviDesktop.listCaptureSources(),
        taviDesktop.startNativeCapture({ kind: 'window', id: 7, audio: true }),
        taviDesktop.listCaptureSources()])""")
    assert replies == [{"ok": False, "sources": []}, {"ok": False, "error": "unsupported"}, {"ok": False, "sources": []}]


def test_the_bridge_object_describes_the_desktop(client, page_server):
    client.start(f"{page_server.origin}/chat")
    loaded = page_server.wait_loaded()
    assert loaded["desktop"] == {"version": "0.5.0", "serverUrl": page_server.origin, "defaultUrl": loaded["desktop"]["defaultUrl"],
                                 "hasNativeCapture": False, "hasGlobalHotkeys": True, "hasTray": True}
    assert loaded["desktop"]["defaultUrl"].startswith("https://")


def test_the_engine_keeps_its_cache_in_the_cache_folder_and_its_data_in_the_data_folder(client, page_server):
    client.start(f"{page_server.origin}/chat")
    page_server.wait_loaded()
    cache = pathlib.Path(client.env["XDG_CACHE_HOME"]) / "Tavi" / "WebKit"
    profile = pathlib.Path(client.env["XDG_DATA_HOME"]) / "Tavi" / "WebKit"
    assert cache.is_dir(), sorted(map(str, pathlib.Path(client.env["XDG_CACHE_HOME"]).rglob("*")))
    assert (profile / "data").is_dir()
    assert not (profile / "cache").exists()


def type_into_focused_page(x, window, text):
    x.run("xdotool", "windowactivate", "--sync", str(window))
    x.run("xdotool", "key", "--clearmodifiers", "ctrl+a")
    x.run("xdotool", "type", "--delay", "20", text)
    x.run("xdotool", "key", "Return")


def test_picker_connects_saves_the_server_and_ctrl_shift_s_brings_it_back(client, page_server, x):
    process = client.start("--pick")
    window = x.wait_for_window(process.pid)
    x.wait_for_colour(window, PICKER_BUTTON_BLUE)
    save_artifact(x, "picker.png")

    type_into_focused_page(x, window, f"{page_server.origin}/chat/")
    page = page_server.wait_loaded(href_part="/chat")
    assert page["href"] == f"{page_server.origin}/chat"
    assert client.data_file("server_url.txt").read_text() == page_server.origin

    x.run("xdotool", "windowactivate", "--sync", str(window))
    mark = page_server.mark()
    x.run("xdotool", "key", "--clearmodifiers", "ctrl+shift+s")
    page_server.wait_for(lambda r: r["kind"] == "left" and r["loadId"] == page["loadId"], "the chat page is left",
                         start=mark)
    x.wait_for_colour(window, PICKER_BUTTON_BLUE)
    type_into_focused_page(x, window, f"{page_server.origin}/second")
    page_server.wait_loaded(start=mark, href_part="/second")


def test_new_window_requests_go_to_the_system_browser_and_never_open_a_window(client, page_server, x):
    process = client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    window = x.wait_for_window(process.pid)
    mark = page_server.mark()

    geometry = x.geometry(window)
    x.run("xdotool", "mousemove", str(geometry["X"] + 60), str(geometry["Y"] + 40), "click", "1")
    page_server.run(page, "window.open('https://example.invalid/opened'), null")
    deadline = time.monotonic() + 30
    while len(client.opened()) < 2 and time.monotonic() < deadline:
        time.sleep(0.1)

    assert sorted(client.opened()) == ["http://example.invalid/from-a-link", "https://example.invalid/opened"]
    assert x.visible_windows(process.pid) == [window]
    assert not [r for r in page_server.reports_since(mark) if r["kind"] in ("loaded", "left")], "the page stayed"


CLIPBOARD_OWNER = """
import sys
import gi
gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, Gtk
clipboard = Gtk.Clipboard.get_default(Gdk.Display.get_default())
clipboard.set_text(sys.argv[1], -1)
print('owned', flush=True)
Gtk.main()
"""


def test_a_page_reads_what_another_program_put_on_the_clipboard(client, page_server, x):
    owner = subprocess.Popen(["/usr/bin/python3", "-c", CLIPBOARD_OWNER, "copied elsewhere"],
                             env={"DISPLAY": x.display, "PATH": "/usr/bin:/bin"}, stdout=subprocess.PIPE, text=True)
    try:
        assert owner.stdout.readline().strip() == "owned"
        process = client.start(f"{page_server.origin}/chat")
        page = page_server.wait_loaded()["loadId"]
        window = x.wait_for_window(process.pid)
        # Reading the clipboard needs a user gesture; the engine then asks for the permission.
        page_server.run(page, """window.__pasted = new Promise(function (done) {
            document.addEventListener('click', function () {
              navigator.clipboard.readText().then(function (text) { done(text); }, function (e) { done(String(e)); });
            }, { once: true });
          }), null""")
        geometry = x.geometry(window)
        x.run("xdotool", "mousemove", str(geometry["X"] + 600), str(geometry["Y"] + 400), "click", "1")
        assert page_server.run(page, "window.__pasted") == "copied elsewhere"
    finally:
        owner.kill()
        owner.wait(10)
