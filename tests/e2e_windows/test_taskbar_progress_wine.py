"""The taskbar button's progress bar of the real tavi.exe under Wine, as the recording taskbar list
receives it: the view's downloads (the stand-in view's download operations, ICoreWebView2_4, played
by command) and the update's own download (through the curl.exe stand-in, which serves a release
folder and writes the file in pieces; Wine ships no curl)."""

import hashlib
import json
import os
import shutil
import time

from conftest import wait_until
from standin import windows_path

TBPF_NOPROGRESS = 0
TBPF_INDETERMINATE = 1
TBPF_NORMAL = 2


def progress_calls(log):
    """("state", n) and ("value", completed, total) of each progress call, in order."""
    if not log.exists():
        return []
    calls = []
    for line in map(json.loads, log.read_text().splitlines()):
        if line["call"] == "SetProgressState":
            calls.append(("state", line["state"]))
        elif line["call"] == "SetProgressValue":
            calls.append(("value", line["completed"], line["total"]))
    return calls


def test_downloads_show_their_combined_progress_on_the_taskbar_button_until_the_last_ends(client, x, taskbar):
    launch = client.start(extra_env={"TAVI_TASKBAR_LOG": windows_path(taskbar)})
    launch.wait_for_view()
    x.wait_for_window(launch.pid)
    standin = launch.standin

    standin.command("download big 1000 https://files.example/big.bin")
    wait_until(lambda: progress_calls(taskbar)[-1:] == [("value", 0, 1000)], "the bar shown, empty")
    assert progress_calls(taskbar) == [("state", TBPF_NORMAL), ("value", 0, 1000)]
    # One of no size known beside it leaves the bar to the one whose size is known.
    standin.command("download nosize 0 https://files.example/stream")
    began = time.monotonic()
    steps = 40
    for step in range(1, steps + 1):
        standin.command(f"download_progress big {step * 10}")
        standin.command(f"download_progress nosize {step * 7}")
        if step % 10 == 0:
            time.sleep(0.3)  # a figure is due meanwhile
    wait_until(lambda: progress_calls(taskbar)[-1:] == [("value", 400, 1000)], "the latest figure shown")
    elapsed = time.monotonic() - began
    values = [call for call in progress_calls(taskbar) if call[0] == "value"]
    assert all(total == 1000 and 0 <= done <= 1000 for _, done, total in values), values
    assert [done for _, done, _ in values] == sorted(done for _, done, _ in values)
    assert any(0 < done < 400 for _, done, _ in values), values
    # Given once per 100 ms, not once per change (40 of them).
    print(f"{len(values)} values for {2 * steps} changes in {elapsed:.1f} s")
    assert len(values) <= elapsed / 0.1 + 2, values

    # The known one completes: what runs on has no size.
    standin.command("download_end big completed")
    wait_until(lambda: progress_calls(taskbar)[-1:] == [("state", TBPF_INDETERMINATE)], "the bar indeterminate")
    # The last one fails: the bar goes.
    standin.command("download_end nosize interrupted")
    wait_until(lambda: progress_calls(taskbar)[-1:] == [("state", TBPF_NOPROGRESS)], "the bar taken away")

    # A lone download that fails takes its bar with it too.
    shown = len(progress_calls(taskbar))
    standin.command("download lone 400 https://files.example/lone.bin")
    standin.command("download_progress lone 100")
    wait_until(lambda: ("value", 100, 400) in progress_calls(taskbar)[shown:], "the lone download's bar")
    standin.command("download_end lone interrupted")
    wait_until(lambda: progress_calls(taskbar)[-1:] == [("state", TBPF_NOPROGRESS)], "the lone bar taken away")
    standin.command("ping")
    time.sleep(0.5)
    assert progress_calls(taskbar)[-1:] == [("state", TBPF_NOPROGRESS)], "no late figure after the end"
    assert not launch.calls("unimplemented"), launch.calls("unimplemented")


def test_the_updates_download_shows_its_progress_on_the_taskbar_button_until_it_fails(client, x, taskbar, tmp_path):
    shutil.copy2(os.environ["TAVI_FAKE_CURL"], client.app / "curl.exe")
    site = tmp_path / "site"
    (site / "r").mkdir(parents=True)
    release = client.exe.read_bytes() + b"\n# the next build\n"
    (site / "r" / "tavi.exe").write_bytes(release)
    # The digest listed is not the file's: every attempt downloads it all and then fails.
    listed = hashlib.sha256(release + b"x").hexdigest()
    (site / "r" / "manifest.txt").write_text(f"# version: 0.6.0\r\n{listed} tavi.exe\r\n")
    pieces = 20
    launch = client.start("--manifest-url=https://release.test/r/manifest.txt",
                          extra_env={"TAVI_TASKBAR_LOG": windows_path(taskbar),
                                     "TAVI_FAKE_CURL_ROOT": windows_path(site),
                                     "TAVI_FAKE_CURL_TRICKLE": f"{pieces} 50"})
    launch.wait_for_view()
    x.wait_for_window(launch.pid)

    launch.wait_for_script('"type":"update_available"')  # the start-up check is over
    mark = launch.mark()
    began = time.monotonic()
    launch.standin.command("message - update:install")
    launch.wait_for_script('"type":"updating"', mark)
    launch.wait_for_script('"type":"error"', mark)
    wait_until(lambda: progress_calls(taskbar)[-1:] == [("state", TBPF_NOPROGRESS)], "the bar taken away")
    elapsed = time.monotonic() - began
    calls = progress_calls(taskbar)
    assert calls[0] == ("state", TBPF_NORMAL), calls
    values = [call for call in calls if call[0] == "value"]
    assert all(total == client.exe.stat().st_size and 0 <= done <= total for _, done, total in values), values
    assert any(0 < done < total for _, done, total in values), values
    # The file's size is looked at every 20 ms over three attempts; the bar hears of it once per
    # 100 ms (and at each attempt's end).
    print(f"{len(values)} values in {elapsed:.1f} s")
    assert len(values) <= elapsed / 0.1 + 4, values
    assert launch.process.poll() is None, "a failed update leaves the client running"
    assert client.exe.read_bytes() != release
