"""What the Wine tests of the application core share: the prefix, Windows paths, the client's
data folder inside the prefix (Wine sets APPDATA itself, whatever the environment says) and
tavi.exe in a folder of its own with the stand-in loader beside it (it does not start without a
loadable WebView2Loader.dll)."""

import os
import pathlib
import shutil
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support" / "webview2_standin"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support" / "python"))
from servers import WINE_STEP_SECONDS, make_wine_prefix, run_wine_program  # noqa: E402
from standin import place_beside  # noqa: E402

HANG_GUARD_SECONDS = WINE_STEP_SECONDS


def wine(*args, env=None):
    return run_wine_program(["wine", *args], env)


def winepath(option, path):
    done = run_wine_program(["winepath", option, path])
    assert done.returncode == 0, f"winepath {option} {path}: {done.stderr}"
    return done.stdout.strip()


def windows_path(path):
    return winepath("-w", path)


@pytest.fixture(scope="session", autouse=True)
def wine_prefix():
    # The first Wine start creates the prefix; do it once, before any step that waits.
    make_wine_prefix()


@pytest.fixture
def data_folder():
    appdata = wine("cmd", "/c", "echo %APPDATA%").stdout.strip()
    folder = pathlib.Path(winepath("-u", appdata)) / "Tavi"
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
