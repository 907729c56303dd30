"""The Windows client's update modes under Wine, with a curl.exe stand-in beside tavi.exe that
serves release files from a local folder (Wine ships no curl)."""

import hashlib
import json
import os
import pathlib
import shutil
import subprocess
import sys
import time

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support" / "webview2_standin"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support" / "python"))
from servers import WINE_STEP_SECONDS, make_wine_prefix, run_wine_program  # noqa: E402
from standin import standin_path  # noqa: E402

HANG_GUARD_SECONDS = WINE_STEP_SECONDS
MANIFEST_URL = "https://release.test/r/manifest.txt"


# tavi.exe imports the loader and does not start without a loadable one beside it: the old loader is
# the stand-in, the new one the stand-in with bytes appended (a DLL still, and another digest).
OLD_LOADER = standin_path().read_bytes()
NEW_LOADER = OLD_LOADER + b"\0loader 0.6.0"


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


@pytest.fixture(scope="session", autouse=True)
def wine_prefix():
    # The first Wine start creates the prefix; do it once, before any timed step.
    make_wine_prefix()


class World:
    def __init__(self, tmp_path):
        self.app = tmp_path / "app"
        self.app.mkdir()
        self.exe = self.app / "tavi.exe"
        self.loader = self.app / "WebView2Loader.dll"
        shutil.copy2(os.environ["TAVI_EXE"], self.exe)
        shutil.copy2(os.environ["TAVI_FAKE_CURL"], self.app / "curl.exe")
        self.loader.write_bytes(OLD_LOADER)
        self.release = tmp_path / "release"
        (self.release / "r").mkdir(parents=True)
        self.curl_log = tmp_path / "curl-runs.txt"
        self.env = dict(os.environ, WINEDEBUG="-all", TAVI_FAKE_CURL_ROOT=windows_path(self.release),
                        TAVI_FAKE_CURL_LOG=windows_path(self.curl_log))

    def publish(self, version, files):
        lines = ["# version: " + version] + [sha256(data) + " " + name for name, data in files.items()]
        (self.release / "r" / "manifest.txt").write_text("\r\n".join(lines) + "\r\n")
        for name, data in files.items():
            (self.release / "r" / name).write_bytes(data)

    def tavi(self, *args):
        return run_wine_program(["wine", self.exe, *args], self.env, self.app)

    def curl_runs(self):
        return self.curl_log.read_text().splitlines() if self.curl_log.exists() else []


@pytest.fixture
def world(tmp_path):
    return World(tmp_path)


def test_check_update_reads_the_manifest_through_the_curl_beside_the_client(world):
    new_build = world.exe.read_bytes() + b"\0release 0.6.0"
    world.publish("0.6.0", {"*tavi.exe": new_build, "WebView2Loader.dll": NEW_LOADER})
    result = world.tavi("--check-update", "--manifest-url=" + MANIFEST_URL)
    assert result.returncode == 0, result.stderr
    status = json.loads(result.stdout)
    assert result.stdout == json.dumps(status, separators=(",", ":")) + "\n"
    assert status["ok"] is True and status["update_available"] is True
    assert status["primary"] == "tavi.exe" and status["sha256"] == sha256(new_build)
    assert status["mirror"] == "custom" and status["base_url"] == "https://release.test/r/"
    [run] = world.curl_runs()
    assert run.startswith("-fsSL --proto =https,http --proto-redir =https --connect-timeout 5 --speed-limit 4096 "
                          "--speed-time 12 --max-time 10 " + MANIFEST_URL + "?t=")


def test_a_missing_manifest_reports_the_tools_error(world):
    result = world.tavi("--check-update", "--manifest-url=" + MANIFEST_URL)
    assert result.returncode == 2
    assert json.loads(result.stdout)["error"] == "curl: (22) The requested URL returned error: 404"


def test_a_refused_manifest_url_starts_no_curl(world):
    result = world.tavi("--check-update", "--manifest-url=http://release.test/r/manifest.txt")
    assert result.returncode == 2
    assert json.loads(result.stdout)["error"] == "manifest URL must use https://"
    assert world.curl_runs() == []


def test_apply_update_swaps_the_running_executable_and_the_loader(world):
    old_build = world.exe.read_bytes()
    new_build = old_build + b"\0release 0.6.0"
    world.publish("0.6.0", {"tavi.exe": new_build, "WebView2Loader.dll": NEW_LOADER})
    result = world.tavi("--apply-update", "--no-relaunch", "--manifest-url=" + MANIFEST_URL)
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    assert result.stdout.startswith("updated to 0.6.0 (") and result.stdout.endswith("\\app\\tavi.exe)\n")
    assert world.exe.read_bytes() == new_build
    assert (world.app / "tavi.exe.old").read_bytes() == old_build
    assert world.loader.read_bytes() == NEW_LOADER
    assert (world.app / "WebView2Loader.dll.old").read_bytes() == OLD_LOADER
    assert not (world.app / "tavi.exe.update").exists()
    downloads = [run for run in world.curl_runs() if " -o " in run]
    assert downloads[0].endswith("-o %s https://release.test/r/WebView2Loader.dll?v=%s" % (
        windows_path(world.loader) + ".update", sha256(NEW_LOADER)[:12]))
    assert downloads[1].endswith("\\app\\tavi.exe.update https://release.test/r/tavi.exe?v=%s" % sha256(new_build)[:12])

    # The next start, now the new build, clears both backups.
    assert world.tavi("--version").stdout == "tavi 0.5.0\n"
    assert not (world.app / "tavi.exe.old").exists()
    assert not (world.app / "WebView2Loader.dll.old").exists()


def test_a_current_loader_is_left_in_place(world):
    new_build = world.exe.read_bytes() + b"\0release 0.6.0"
    world.publish("0.6.0", {"tavi.exe": new_build, "WebView2Loader.dll": OLD_LOADER})
    result = world.tavi("--apply-update", "--no-relaunch", "--manifest-url=" + MANIFEST_URL)
    assert result.returncode == 0, result.stderr
    assert not (world.app / "WebView2Loader.dll.old").exists()
    assert [run for run in world.curl_runs() if "WebView2Loader" in run] == []


def test_a_failed_executable_swap_leaves_the_stable_loader_new_and_no_record(world):
    # The executable's backup name is taken by a non-empty folder, so its swap fails after the
    # loader's. WebView2Loader.dll serves any build and stays new; nothing records the swaps,
    # so no start has anything to settle (or a digest to compute).
    old_build = world.exe.read_bytes()
    world.publish("0.6.0", {"tavi.exe": old_build + b"\0release 0.6.0", "WebView2Loader.dll": NEW_LOADER})
    (world.app / "tavi.exe.old").mkdir()
    (world.app / "tavi.exe.old" / "keep").write_text("x")
    result = world.tavi("--apply-update", "--no-relaunch", "--manifest-url=" + MANIFEST_URL)
    assert result.returncode == 1 and result.stderr.startswith("update failed: rename "), result.stderr
    assert (world.exe.read_bytes(), world.loader.read_bytes()) == (old_build, NEW_LOADER)
    assert not (world.app / "tavi.exe.installing").exists()
    assert world.tavi("--version").stdout == "tavi 0.5.0\n"


def test_the_transfer_tool_dies_with_a_killed_update(world, tmp_path):
    new_build = world.exe.read_bytes() + b"\0release 0.6.0"
    world.publish("0.6.0", {"tavi.exe": new_build})
    hold = tmp_path / "hold"
    hold.mkdir()
    env = dict(world.env, TAVI_FAKE_CURL_HOLD=windows_path(hold))
    update = subprocess.Popen(["wine", str(world.exe), "--apply-update", "--no-relaunch",
                               "--manifest-url=" + MANIFEST_URL], cwd=world.app, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + HANG_GUARD_SECONDS
        while not (hold / "held").exists():
            assert time.monotonic() < deadline and update.poll() is None, "the download never started"
            time.sleep(0.05)
    finally:
        update.kill()
        update.wait(HANG_GUARD_SECONDS)
    # The next start cleans up; a transfer that outlived the update would write its file afterwards.
    assert world.tavi("--version").stdout == "tavi 0.5.0\n"
    (hold / "release").write_text("go")
    time.sleep(2)
    assert not (world.app / "tavi.exe.update").exists()


def test_help_prints_the_usage_with_the_logs_place_and_starts_nothing(world):
    appdata = subprocess.run(["wine", "cmd", "/c", "echo %APPDATA%"], env=world.env, capture_output=True, text=True,
                             timeout=HANG_GUARD_SECONDS).stdout.strip()
    log = pathlib.Path(subprocess.run(["winepath", "-u", appdata + "\\Tavi\\tavi.log"], env=world.env,
                                      capture_output=True, text=True, timeout=HANG_GUARD_SECONDS).stdout.strip())
    log.unlink(missing_ok=True)
    for option in ("--help", "-h"):
        result = world.tavi(option)
        assert (result.returncode, result.stderr) == (0, "")
        assert result.stdout.startswith("usage: tavi [options] [link]\n"), result.stdout
        assert "log: %s\\Tavi\\tavi.log\n" % appdata in result.stdout, result.stdout
    assert not log.exists() and world.curl_runs() == []
