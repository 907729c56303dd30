"""What the Wine tests of the application core share: the prefix, Windows paths, the client's
data folder inside the prefix (Wine sets APPDATA itself, whatever the environment says) and
tavi.exe in a folder of its own with the stand-in loader beside it (it does not start without a
loadable WebView2Loader.dll)."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support" / "webview2_standin"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support" / "python"))
from servers import make_wine_prefix  # noqa: E402
from standin import place_beside  # noqa: E402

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
    make_wine_prefix(timeout=HANG_GUARD_SECONDS)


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


@pytest.fixture
def tavi_exe(tmp_path):
    app = tmp_path / "app"
    app.mkdir()
    exe = app / "tavi.exe"
    shutil.copy2(os.environ["TAVI_EXE"], exe)
    place_beside(app)
    return exe
