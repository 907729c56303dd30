"""Updates killed part-way. The real client's --apply-update is killed (SIGKILL, by strace's
fault injection) on entry to each of the system calls that change the program's folder, one run
per call: after each kill the executable's name holds a client that starts, that start removes
the update's left-overs, and the next update succeeds. And an update killed mid-download takes
its transfer tool with it, so nothing writes the staged file after the next start's clean-up."""

import collections
import os
import re
import shutil
import signal
import subprocess
import threading
import time

import pytest

from conftest import BINARY, MODULE

# LeakSanitizer cannot run under ptrace: a sanitizer build traced by strace checks everything else.
UNDER_STRACE = ["-E", "ASAN_OPTIONS=detect_leaks=0"]

# The calls by which an installation changes the folder; strace counts each one separately.
FOLDER_CALLS = ["unlink", "unlinkat", "link", "linkat", "rename", "renameat", "renameat2", "chmod", "fchmodat"]
LEFTOVER_SUFFIXES = [".old", ".update", ".part"]

needs_strace = pytest.mark.skipif(shutil.which("strace") is None, reason="strace is not installed")


def newer_client(client_bytes):
    return client_bytes + b"\0release 0.6.0"


def folder_calls(run, client, manifest_url, tmp_path):
    """Each folder-changing call of one whole installation, counted by name (main thread only:
    without -f strace follows neither the other threads nor the transfer tool)."""
    log = tmp_path / "calls.txt"
    result = run("strace", "-qq", *UNDER_STRACE, "-o", log, "-e", "trace=" + ",".join(FOLDER_CALLS), client, "--apply-update",
                 "--no-relaunch", "--manifest-url=" + manifest_url)
    assert result.returncode == 0, result.stderr
    names = [line.split("(", 1)[0] for line in log.read_text().splitlines() if "(" in line]
    return collections.Counter(name for name in names if name in FOLDER_CALLS)


@needs_strace
def test_an_update_killed_at_any_step_leaves_a_client_that_starts_cleans_up_and_updates(
        run, sites, installed_client, client_bytes, tmp_path):
    site = sites()
    new_build = newer_client(client_bytes)
    site.publish("/rel/", "0.6.0", {BINARY: new_build})
    manifest_url = site.url("/rel/manifest.txt")
    folder = installed_client.parent

    def reset():
        for suffix in LEFTOVER_SUFFIXES:
            (folder / (BINARY + suffix)).unlink(missing_ok=True)
        shutil.copy2(os.environ["TAVI_BIN"], installed_client)

    calls = folder_calls(run, installed_client, manifest_url, tmp_path)
    assert calls["rename"] + calls["renameat"] + calls["renameat2"] >= 1, calls
    steps = [(name, n) for name, count in sorted(calls.items()) for n in range(1, count + 1)]
    for name, n in steps:
        reset()
        killed = run("strace", "-qq", *UNDER_STRACE, "-o", os.devnull, "-e", "inject=%s:signal=KILL:when=%d" % (name, n),
                     installed_client, "--apply-update", "--no-relaunch", "--manifest-url=" + manifest_url)
        step = "killed at %s #%d" % (name, n)
        assert killed.returncode in (-9, 128 + 9), (step, killed)

        assert installed_client.exists(), step
        assert installed_client.read_bytes() in (client_bytes, new_build), step
        started = run(installed_client, "--version")
        assert started.returncode == 0 and started.stdout == "tavi 0.5.0\n", (step, started)
        assert sorted(os.listdir(folder)) == [BINARY], step

        updated = run(installed_client, "--apply-update", "--no-relaunch", "--manifest-url=" + manifest_url)
        assert updated.returncode == 0, (step, updated.stderr)
        assert installed_client.read_bytes() == new_build, step
        assert os.access(installed_client, os.X_OK), step


# The build identifier the executable and its desktop module both carry.
BUILD_ID = re.compile(rb"\d+\.\d+\.\d+-[0-9a-f]{16}\0")
# What a windowed start without a display logs once the module is loaded: the module's own words.
NO_DISPLAY = "window create failed: cannot open an X11 display: DISPLAY is not set"


def next_build(*files):
    """The files as another build of the tree would make them: the same bytes under another
    build identifier, so that each is bound to the other and not to the running build."""
    [ours] = set(BUILD_ID.findall(files[0]))
    theirs = ours[:-17] + (b"1" if ours[-17:-16] == b"0" else b"0") * 16 + b"\0"
    return [data.replace(ours, theirs) for data in files]


def windowed_start_failures(run, tmp_path, client):
    """Starts the client as a window without a display and gives the log's window failures."""
    log = tmp_path / "config" / "Tavi" / "tavi.log"
    log.unlink(missing_ok=True)
    env = {k: v for k, v in run.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    started = subprocess.run([str(client)], env=dict(env, HOME=str(tmp_path)), capture_output=True, text=True,
                             timeout=300)
    assert started.returncode == 0, started.stderr
    return [line for line in log.read_text().splitlines() if line.startswith("window create failed: ")]


@needs_strace
def test_an_update_of_module_and_executable_killed_or_failed_at_any_step_leaves_a_pair_that_starts(
        run, sites, installed_release, client_bytes, module_bytes, tmp_path):
    site = sites()
    new_build, new_module = next_build(client_bytes, module_bytes)
    site.publish("/rel/", "0.6.0", {BINARY: new_build, MODULE: new_module})
    manifest_url = site.url("/rel/manifest.txt")
    folder = installed_release.parent
    module = folder / MODULE
    apply = [installed_release, "--apply-update", "--no-relaunch", "--manifest-url=" + manifest_url]

    def reset():
        for entry in os.listdir(folder):
            path = folder / entry
            shutil.rmtree(path) if path.is_dir() and not path.is_symlink() else path.unlink()
        shutil.copy2(os.environ["TAVI_BIN"], installed_release)
        shutil.copy2(os.environ["TAVI_DESKTOP_MODULE"], module)

    def check_the_next_start(step):
        assert windowed_start_failures(run, tmp_path, installed_release) == [NO_DISPLAY], step
        assert sorted(os.listdir(folder)) == sorted([BINARY, MODULE]), step
        pair = (installed_release.read_bytes(), module.read_bytes())
        assert pair in ((client_bytes, module_bytes), (new_build, new_module)), step
        updated = run(*apply)
        assert updated.returncode == 0, (step, updated.stderr)
        assert (installed_release.read_bytes(), module.read_bytes()) == (new_build, new_module), step

    calls = folder_calls(run, installed_release, manifest_url, tmp_path)
    reset()
    steps = [(name, n) for name, count in sorted(calls.items()) for n in range(1, count + 1)]
    assert len(steps) >= 4, calls
    for name, n in steps:
        killed = run("strace", "-qq", *UNDER_STRACE, "-o", os.devnull, "-e",
                     "inject=%s:signal=KILL:when=%d" % (name, n), *apply)
        step = "killed at %s #%d" % (name, n)
        assert killed.returncode in (-9, 128 + 9), (step, killed)
        check_the_next_start(step)
        reset()

    # The executable's swap fails after the module's (a non-empty folder holds its backup name),
    # or its download does: the module goes back, or was never swapped.
    for fault in ("swap", "download"):
        if fault == "swap":
            (folder / (BINARY + ".old")).mkdir()
            (folder / (BINARY + ".old") / "keep").write_text("x")
        else:
            site.faults["/rel/" + BINARY] = ("404",)
        failed = run(*apply)
        assert failed.returncode == 1 and failed.stderr.startswith("update failed: "), (fault, failed.stderr)
        assert (installed_release.read_bytes(), module.read_bytes()) == (client_bytes, module_bytes), fault
        if fault == "swap":
            shutil.rmtree(folder / (BINARY + ".old"))
        else:
            del site.faults["/rel/" + BINARY]
        check_the_next_start("failed " + fault)
        reset()


def processes_with_argument(argument):
    """The ids of the live (not zombie) processes that have `argument` on their command line."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            arguments = open("/proc/%s/cmdline" % entry, "rb").read().split(b"\0")
            state = open("/proc/%s/stat" % entry).read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if argument.encode() in arguments and state != "Z":
            found.append(int(entry))
    return found


def wait_until(condition, seconds=30, what="hang guard"):
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, what
        time.sleep(0.02)


def test_the_transfer_tool_dies_with_a_killed_update_and_writes_nothing_after_the_clean_up(
        run, sites, installed_client, client_bytes):
    site = sites()
    new_build = newer_client(client_bytes)
    site.publish("/rel/", "0.6.0", {BINARY: new_build})
    body_released = threading.Event()
    site.faults["/rel/" + BINARY] = ("held", body_released)
    staged = str(installed_client) + ".update"

    update = subprocess.Popen([str(installed_client), "--apply-update", "--no-relaunch",
                               "--manifest-url=" + site.url("/rel/manifest.txt")], env=run.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # Mid-download: curl has the headers and waits for the body it will write to the staged name.
        wait_until(lambda: site.requested("/rel/" + BINARY) and processes_with_argument(staged))
        assert len(processes_with_argument(staged)) == 1
    finally:
        update.kill()
        update.wait()
    try:
        wait_until(lambda: not processes_with_argument(staged), seconds=10,
                   what="the transfer tool outlived the killed update")
    finally:
        for pid in processes_with_argument(staged):
            os.kill(pid, signal.SIGKILL)  # the test ends what it started, even when the client did not

    started = run(installed_client, "--version")
    assert started.returncode == 0, started.stderr
    body_released.set()
    time.sleep(1)  # time for a surviving transfer to write the body it was waiting for
    assert sorted(os.listdir(installed_client.parent)) == [BINARY]
    assert installed_client.read_bytes() == client_bytes
