"""What the Wine tests of the application core share: the prefix, Windows paths and the
client's data folder inside the prefix (Wine sets APPDATA itself, whatever the environment says)."""

import os
import pathlib
import subprocess

import pytest

HANG_GUARD_SECONDS = 600


def wine(*args, **kwargs):
    return subprocess.run(["wine", *map(str, args)], capture_output=True, text=True, timeout=HANG_GUARD_SECONDS,
                          **kwargs)


def windows_path(path):
    return subprocess.run(["winepath", "-w", str(path)], capture_output=True, text=True, check=True,
                          timeout=HANG_GUARD_SECONDS).stdout.strip()


@pytest.fixture(scope="session", autouse=True)
def wine_prefix():
    # The first Wine start creates the prefix; do it once, before any step that waits.
    subprocess.run(["wineboot", "-i"], capture_output=True, timeout=HANG_GUARD_SECONDS)


@pytest.fixture
def data_folder():
    appdata = wine("cmd", "/c", "echo %APPDATA%").stdout.strip()
    unix = subprocess.run(["winepath", "-u", appdata], capture_output=True, text=True, check=True,
                          timeout=HANG_GUARD_SECONDS).stdout.strip()
    folder = pathlib.Path(unix) / "Tavi"
    for name in ("instance.txt", "tavi.log"):
        (folder / name).unlink(missing_ok=True)
    yield folder
    for name in ("instance.txt", "tavi.log"):
        (folder / name).unlink(missing_ok=True)
