"""An update of the executable and its desktop module killed between the two swaps: the next
windowed start opens its window on the old pair instead of failing to load the new module."""

import hashlib
import os
import re
import shutil
import subprocess

import pytest

from conftest import copy_executable

# The build identifier the executable and its desktop module both carry.
BUILD_ID = re.compile(rb"\d+\.\d+\.\d+-[0-9a-f]{16}\0")
MODULE = "tavi-desktop.so"


def next_build(*files):
    """The files under another build identifier, as a build of the next release carries."""
    [ours] = set(BUILD_ID.findall(files[0]))
    theirs = ours[:-17] + (b"1" if ours[-17:-16] == b"0" else b"0") * 16 + b"\0"
    return [data.replace(ours, theirs) for data in files]


@pytest.mark.skipif(shutil.which("strace") is None, reason="strace is not installed")
def test_a_start_after_an_update_killed_between_module_and_executable_opens_its_window(client, page_server,
                                                                                      tmp_path):
    executable = copy_executable(tmp_path / "app")
    module = executable.parent / MODULE
    old_pair = executable.read_bytes(), module.read_bytes()
    new_build, new_module = next_build(*old_pair)
    page_server.release["/rel/manifest.txt"] = (
        "# version: 0.6.0\n" + "".join("%s  %s\n" % (hashlib.sha256(data).hexdigest(), name)
                                       for name, data in ((MODULE, new_module), ("tavi", new_build)))).encode()
    page_server.release["/rel/" + MODULE] = new_module
    page_server.release["/rel/tavi"] = new_build

    # The module's rename is the first, the executable's the second: killed on entry to that one.
    killed = subprocess.run(["strace", "-qq", "-o", os.devnull, "-e", "inject=rename:signal=KILL:when=2",
                             str(executable), "--apply-update", "--no-relaunch",
                             f"--manifest-url={page_server.origin}/rel/manifest.txt"],
                            env=client.env, capture_output=True, timeout=300)
    assert killed.returncode in (-9, 128 + 9), killed
    assert (executable.read_bytes(), module.read_bytes()) == (old_pair[0], new_module), "not killed mid-pair"

    client.executable = str(executable)
    client.start(f"{page_server.origin}/chat")
    loaded = page_server.wait_loaded()
    assert loaded["href"].startswith(page_server.origin + "/chat")
    assert (executable.read_bytes(), module.read_bytes()) == old_pair
    assert sorted(os.listdir(executable.parent)) == ["tavi", MODULE]
    log = client.data_file("tavi.log")
    assert not log.exists() or "window create failed" not in log.read_text()
