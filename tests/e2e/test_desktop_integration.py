"""How the desktop knows the client: a notification server (Debian's dunst) showing the page's
notifications, and the window's class and icon as docks read them."""

import json
import os
import pathlib
import subprocess
import time

import gi
import pytest

gi.require_version("Pango", "1.0")
from gi.repository import Pango  # noqa: E402

from bus_signals import progress_updates  # noqa: E402
from conftest import WAIT  # noqa: E402
from test_permissions import answer_prompt  # noqa: E402

SOURCE = pathlib.Path(os.environ.get("TAVI_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
DESKTOP_ENTRY = "example.tavi.Tavi"
PLAIN_TEXT = "if a < b && c > d"


class Dunst:
    """dunst on the test's display and bus, and a monitor recording the Notify calls it receives."""

    def __init__(self, root, display, bus):
        self.env = {"DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": bus, "HOME": str(root),
                    "XDG_CONFIG_HOME": str(root / "dunst-config"), "PATH": "/usr/bin:/bin"}
        self.calls = root / "notify-calls.txt"
        # The context menu's program: it logs the menu's lines and picks the one naming the
        # action written into `wanted`, as a person would in dmenu.
        self.menu_log = root / "dunst-menu.txt"
        self.wanted = root / "dunst-wanted.txt"
        picker = root / "pick-action"
        picker.write_text(f'#!/bin/sh\ntee -a "{self.menu_log}" | grep -F -m1 -- "$(cat "{self.wanted}")"\n')
        picker.chmod(0o755)
        (root / "dunst-config" / "dunst").mkdir(parents=True, exist_ok=True)
        # The system's configuration, which dunst reads when the user has none, with that program.
        system = pathlib.Path("/etc/xdg/dunst/dunstrc").read_text().splitlines()
        (root / "dunst-config" / "dunst" / "dunstrc").write_text(
            "\n".join(f"    dmenu = {picker}" if line.strip().startswith("dmenu =") else line for line in system) + "\n")
        self.monitor = subprocess.Popen(
            ["dbus-monitor", "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"],
            env=self.env, stdout=open(self.calls, "w"), stderr=subprocess.DEVNULL)
        self.server = subprocess.Popen(["dunst"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_until(lambda: self.ctl("is-paused", check=False).returncode == 0, "dunst on the bus")

    def ctl(self, *args, check=True):
        return subprocess.run(["dunstctl", *args], env=self.env, capture_output=True, text=True, check=check)

    def wait_until(self, predicate, what):
        deadline = time.monotonic() + WAIT
        while not predicate():
            assert time.monotonic() < deadline, f"timed out waiting for {what}"
            time.sleep(0.1)

    def choose(self, action_label):
        """Opens dunst's context menu and picks the action with this label."""
        self.wanted.write_text(action_label)
        self.ctl("context")

    def displayed(self):
        return int(self.ctl("count", "displayed").stdout)

    def history(self):
        return [{key: value["data"] for key, value in entry.items()}
                for entry in json.loads(self.ctl("history").stdout)["data"][0]]

    def close(self):
        for process in (self.server, self.monitor):
            process.terminate()
            process.wait(10)


@pytest.fixture
def dunst(tmp_path, x, session_bus):
    server = Dunst(tmp_path, x.display, session_bus)
    yield server
    server.close()


def rendered(markup):
    """The text dunst draws from its markup, parsed as its renderer (Pango) parses it."""
    ok, _attributes, text, _accel = Pango.parse_markup(markup, -1, "\0")
    assert ok, markup
    return text


def allow_notifications(page_server, x, process, page, window):
    """The page asks on a click (WebKit refuses a request made without one); the person allows."""
    page_server.run(page, """document.addEventListener('mousedown', function () {
        Notification.requestPermission().then(function (p) { report('event', { event: { type: 'asked', value: p } }); });
    }, { once: true }), null""")
    mark = page_server.mark()
    x.run("xdotool", "windowactivate", "--sync", str(window))
    corner = x.geometry(window)
    # One xdotool run: the click follows the move in the server's order. (With --sync, a pointer
    # already there, as an earlier test of the display left it, waits 15 s for a motion.)
    x.run("xdotool", "mousemove", str(corner["X"] + 600), str(corner["Y"] + 400), "click", "1")
    answer_prompt(x, process.pid, "alt+a")
    assert page_server.wait_event("asked", start=mark)["event"]["value"] == "granted"


def test_a_notification_click_brings_the_hidden_window_back_and_its_text_arrives_as_written(
        client, page_server, x, tray_host, dunst):
    process = client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    window = x.wait_for_window(process.pid)
    tray_host.wait_for_item()
    allow_notifications(page_server, x, process, page, window)

    x.close(window)  # to the tray
    x.wait_until_hidden(process.pid)
    page_server.run(page, f"""(window.shown = new Notification('Tavi test', {{ body: {json.dumps(PLAIN_TEXT)} }}),
        window.shown.onclick = function () {{ report('event', {{ event: {{ type: 'notification_click' }} }}); }},
        window.shown.onclose = function () {{ report('event', {{ event: {{ type: 'notification_close' }} }}); }},
        null)""")
    dunst.wait_until(lambda: dunst.displayed() == 1, "the notification on screen")
    mark = page_server.mark()
    dunst.ctl("action", "0")  # what a click does: the notification's default action
    page_server.wait_event("notification_click", start=mark)
    x.wait_for_window(process.pid)
    deadline = time.monotonic() + WAIT
    while x.active_window() != window:
        assert time.monotonic() < deadline, "the window came back without the focus"
        time.sleep(0.1)
    # Closed on the screen (dunst would otherwise keep it for its 10 s display time): the page hears it.
    dunst.ctl("close")
    page_server.wait_event("notification_close", start=mark)

    (entry,) = dunst.history()
    assert entry["appname"] == "Tavi"
    assert rendered(entry["message"]) == f"Tavi test\n{PLAIN_TEXT}"
    calls = dunst.calls.read_text()
    assert f'string "desktop-entry"\n         variant             string "{DESKTOP_ENTRY}"' in calls
    assert 'string "image-data"' in calls


def test_the_page_closing_its_notification_takes_it_off_the_screen(client, page_server, x, dunst):
    process = client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    window = x.wait_for_window(process.pid)
    allow_notifications(page_server, x, process, page, window)
    page_server.run(page, "window.shown = new Notification('Tavi test', { body: 'soon gone' }), null")
    dunst.wait_until(lambda: dunst.displayed() == 1, "the notification on screen")
    page_server.run(page, "window.shown.close(), null")
    dunst.wait_until(lambda: dunst.displayed() == 0, "the notification gone")


def test_the_window_class_names_the_desktop_entry_and_the_window_carries_the_icon(client, page_server, x):
    process = client.start(f"{page_server.origin}/chat")
    window = x.wait_for_window(process.pid)
    assert x.run("xprop", "-id", str(window), "WM_CLASS").strip() == f'WM_CLASS(STRING) = "tavi", "{DESKTOP_ENTRY}"'
    icon = x.run("xprop", "-id", str(window), "-notype", "32c", "_NET_WM_ICON")
    sizes = [int(value) for value in icon.partition("=")[2].replace(",", " ").split()[:2]]
    assert sizes[0] >= 32 and sizes[0] == sizes[1], icon[:200]
    entry = (SOURCE / "resources" / "linux" / f"{DESKTOP_ENTRY}.desktop").read_text().splitlines()
    assert f"StartupWMClass={DESKTOP_ENTRY}" in entry


DOWNLOAD = """(function () {
  var link = document.createElement('a');
  link.href = '/files/report.txt';
  link.download = 'report.txt';
  document.body.appendChild(link);
  link.click();
  return null;
})()"""


@pytest.mark.parametrize("download_dir, folder", [
    ('"$HOME/Fetched"', "Fetched"),  # the XDG download folder
    (None, "Downloads"),             # none set: ~/Downloads, made for it
])
def test_a_download_is_saved_into_the_download_folder_beside_a_file_of_its_name_and_announced(
        client, page_server, x, dunst, download_dir, folder):
    home = client.root / "home"
    if download_dir:
        client.config.mkdir(parents=True, exist_ok=True)
        (client.config / "user-dirs.dirs").write_text(f"XDG_DOWNLOAD_DIR={download_dir}\n")
        (home / folder).mkdir()
        (home / folder / "report.txt").write_text("kept")
    page_server.release["/files/report.txt"] = b"the report\n"
    process = client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    x.wait_for_window(process.pid)
    page_server.run(page, DOWNLOAD)

    saved = home / folder / ("report (1).txt" if download_dir else "report.txt")
    dunst.wait_until(lambda: dunst.displayed() == 1, "the download's notification")
    assert saved.read_bytes() == b"the report\n"
    if download_dir:
        assert (home / folder / "report.txt").read_text() == "kept"
    assert sorted(path.name for path in home.iterdir()) == [folder], "nothing else lands in the home folder"
    dunst.ctl("action", "0")
    dunst.wait_until(lambda: client.opened() == [str(saved)], "the file opened")
    dunst.ctl("close-all")
    (entry,) = [entry for entry in dunst.history() if entry["summary"] == "Download complete"]
    assert entry["body"] == saved.name


def download_script(name):
    return DOWNLOAD.replace("report.txt", name)


def test_downloads_show_their_combined_progress_on_the_launcher_and_offer_their_folder_when_done(
        client, page_server, x, dunst, launcher_signals):
    pieces = 150
    page_server.slow["/files/big.bin"] = (b"b" * 300_000, pieces, 0.02)
    page_server.slow["/files/small.bin"] = (b"s" * 30_000, 30, 0.02)  # done while the big one runs
    process = client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    x.wait_for_window(process.pid)
    page_server.run(page, download_script("big.bin"))
    dunst.wait_until(lambda: any(visible for _, visible in progress_updates(launcher_signals)), "progress shown")
    page_server.run(page, download_script("small.bin"))

    folder = client.root / "home" / "Downloads"
    dunst.wait_until(lambda: "Downloading" in dunst.calls.read_text() and '"Cancel"' in dunst.calls.read_text(),
                     "a running download's notification offering Cancel")
    dunst.wait_until(lambda: progress_updates(launcher_signals)[-1:] == [(0.0, False)], "the progress hidden")
    assert (folder / "big.bin").stat().st_size == 300_000 and (folder / "small.bin").stat().st_size == 30_000
    shown = [progress for progress, visible in progress_updates(launcher_signals)[:-1]]
    assert shown and all(0 <= p <= 1 for p in shown)
    assert any(0.05 < p < 0.95 for p in shown), shown
    # Combined: the small one finishing while the big one runs does not fill the bar.
    assert all(p < 1 for p in shown), shown
    # Some 180 pieces of data in about 3 s: at most one announcement per 100 ms, not one per piece.
    print(f"{len(shown)} progress announcements")
    assert len(shown) < pieces, len(shown)

    dunst.wait_until(lambda: dunst.calls.read_text().count("Download complete") == 2, "both downloads announced")
    calls = dunst.calls.read_text()
    assert '"Show in folder"' in calls
    dunst.wait_until(lambda: dunst.displayed() == 2, "the two notifications of finished downloads")
    dunst.choose("Show in folder")
    dunst.wait_until(lambda: client.opened() == [str(folder)], "the download folder opened")


def test_cancel_on_a_running_downloads_notification_stops_it_and_removes_the_partial_file(
        client, page_server, x, dunst, launcher_signals):
    page_server.slow["/files/long.bin"] = (b"l" * 1_000_000, 1000, 0.02)  # some 20 s
    process = client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    x.wait_for_window(process.pid)
    page_server.run(page, download_script("long.bin"))
    saved = client.root / "home" / "Downloads" / "long.bin"
    dunst.wait_until(lambda: dunst.displayed() == 1, "the running download's notification")
    dunst.wait_until(lambda: any(visible for _, visible in progress_updates(launcher_signals)), "progress shown")

    dunst.choose("Cancel")
    dunst.wait_until(lambda: progress_updates(launcher_signals)[-1:] == [(0.0, False)], "the progress hidden")
    dunst.wait_until(lambda: not saved.exists(), "the partial file removed")
    dunst.wait_until(lambda: dunst.displayed() == 0, "the running notification closed")
    time.sleep(0.5)
    assert "Download complete" not in dunst.calls.read_text()
    assert "Cancel" in dunst.menu_log.read_text()
