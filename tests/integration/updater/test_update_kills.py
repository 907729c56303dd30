"""An update killed at any step: the real client's --apply-update is killed (SIGKILL, by strace's
fault injection) on entry to each of the system calls that change the program's folder, one run
per call. After each kill the executable's name holds a client that starts, that start removes
the update's left-overs, and the next update succeeds."""

import collections
import os
import shutil
import subprocess

import pytest

from conftest import BINARY

# The calls by which an installation changes the folder; strace counts each one separately.
FOLDER_CALLS = ["unlink", "unlinkat", "link", "linkat", "rename", "renameat", "renameat2", "chmod", "fchmodat"]
LEFTOVER_SUFFIXES = [".old", ".update", ".part"]

pytestmark = pytest.mark.skipif(shutil.which("strace") is None, reason="strace is not installed")


def newer_client(client_bytes):
    return client_bytes + b"\0release 0.6.0"


def folder_calls(run, client, manifest_url, tmp_path):
    """Each folder-changing call of one whole installation, counted by name (main thread only:
    without -f strace follows neither the other threads nor the transfer tool)."""
    log = tmp_path / "calls.txt"
    result = run("strace", "-qq", "-o", log, "-e", "trace=" + ",".join(FOLDER_CALLS), client, "--apply-update",
                 "--no-relaunch", "--manifest-url=" + manifest_url)
    assert result.returncode == 0, result.stderr
    names = [line.split("(", 1)[0] for line in log.read_text().splitlines() if "(" in line]
    return collections.Counter(name for name in names if name in FOLDER_CALLS)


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
        killed = run("strace", "-qq", "-o", os.devnull, "-e", "inject=%s:signal=KILL:when=%d" % (name, n),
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
