"""The real client's state files under kills: a start killed between writing a state file's
temporary copy and renaming it leaves "<name>.<pid>.tmp"; the next start removes every such file
of a dead run. The data folder and its files are the user's alone (0700 and 0600).

Kills are made by strace's fault injection: SIGKILL on entry to the main thread's first rename,
that is right after the temporary instance.txt was written."""

import os
import shutil
import stat
import subprocess

import pytest

HANG_GUARD_SECONDS = 60
KILLED_STARTS = 5

pytestmark = pytest.mark.skipif(shutil.which("strace") is None, reason="strace is not installed")


@pytest.fixture
def env(tmp_path):
    # No display: the start writes instance.txt, then fails to open a window, logs and exits.
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environment.update(HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"),
                       XDG_DATA_HOME=str(tmp_path / "data"))
    return environment


def data_folder(env):
    return os.path.join(env["XDG_CONFIG_HOME"], "Tavi")


def start(env, *wrapper):
    return subprocess.run([*wrapper, os.environ["TAVI_BIN"]], env=env, capture_output=True, text=True,
                          timeout=HANG_GUARD_SECONDS)


def temporaries(env):
    return sorted(name for name in os.listdir(data_folder(env)) if name.endswith(".tmp"))


def test_temporary_files_of_killed_starts_do_not_survive_the_next_start(env):
    # Each killed start leaves its own temporary file; the start after it (killed again or not)
    # removes those of the dead runs before it writes.
    for _ in range(KILLED_STARTS):
        killed = start(env, "strace", "-qq", "-o", "/dev/null", "-e", "inject=rename:signal=KILL:when=1")
        assert killed.returncode in (-9, 128 + 9), killed
        left = temporaries(env)
        assert len(left) == 1 and left[0].startswith("instance.txt."), left

    result = start(env)
    assert result.returncode == 0, result.stderr
    assert temporaries(env) == []
    log = open(os.path.join(data_folder(env), "tavi.log")).read()
    assert log.startswith("window create failed: "), log


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def test_the_data_folder_and_its_files_are_private(env):
    # The running service's instance.txt, then a start that saves a server and logs.
    harness = subprocess.Popen([os.environ["TAVI_SINGLE_INSTANCE_HARNESS"]], env=env, stdout=subprocess.PIPE,
                               text=True)
    try:
        assert harness.stdout.readline() == "ready\n"
        assert mode(data_folder(env)) == 0o700
        assert mode(os.path.join(data_folder(env), "instance.txt")) == 0o600
    finally:
        harness.kill()
        harness.wait()
    os.remove(os.path.join(data_folder(env), "instance.txt"))
    result = subprocess.run([os.environ["TAVI_BIN"], "https://chat.example"], env=env, capture_output=True,
                            text=True, timeout=HANG_GUARD_SECONDS)
    assert result.returncode == 0, result.stderr
    modes = {name: mode(os.path.join(data_folder(env), name)) for name in os.listdir(data_folder(env))}
    assert set(modes) == {"server_url.txt", "tavi.log"}, modes
    assert all(value == 0o600 for value in modes.values()), modes
