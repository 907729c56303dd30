"""The data folder of the real tavi.exe under Wine when APPDATA is a network share or carries the
\\\\?\\ prefix: the folders below the share or the prefix are made, and the log is written there.

Wine answers "already exists" for the \\\\testserver part of a share it serves, so only the
prefix case fails without the root being skipped; the share case shows the whole path works. The
unit tests of the path root hold the share's parsing."""

import shutil

import pytest

VOLATILE_KEY = r"HKCU\Volatile Environment"


@pytest.fixture
def appdata(wine):
    """Points APPDATA (which Wine takes from the session's volatile environment) elsewhere."""
    original = wine.run("cmd", "/c", "echo %APPDATA%").stdout.strip()
    made = []

    def point_to(windows_path, unix_folder):
        made.append(unix_folder)
        wine.reg_add(VOLATILE_KEY, "APPDATA", "REG_SZ", windows_path)
        return unix_folder

    yield point_to
    wine.reg_add(VOLATILE_KEY, "APPDATA", "REG_SZ", original)
    for folder in made:
        shutil.rmtree(folder, ignore_errors=True)


def share(wine, tmp_path):
    """\\\\testserver\\share as Wine serves it: a folder linked under the prefix's dosdevices/unc."""
    target = tmp_path / "share"
    target.mkdir()
    server = wine.prefix / "dosdevices" / "unc" / "testserver"
    server.mkdir(parents=True, exist_ok=True)
    link = server / "share"
    if link.is_symlink() or link.exists():
        link.unlink()
    link.symlink_to(target)
    return target


@pytest.mark.parametrize("kind", ["unc", "long prefix"])
def test_the_log_is_written_below_a_share_or_a_long_path_prefix(client, wine, appdata, tmp_path, kind):
    if kind == "unc":
        roaming = appdata(r"\\testserver\share\Roaming", share(wine, tmp_path) / "Roaming")
    else:
        roaming = appdata(r"\\?\C:\tavi-long-prefix\Roaming", wine.prefix / "drive_c" / "tavi-long-prefix")
        roaming = roaming / "Roaming"
    launch = client.start(fail="environment")
    assert launch.wait_exit() == 0
    log = (roaming / "Tavi" / "tavi.log").read_text()
    assert log.startswith("webview build failed: "), log
