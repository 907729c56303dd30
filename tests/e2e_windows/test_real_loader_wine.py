"""tavi.exe under Wine with the WebView2 SDK's own signed WebView2Loader.dll beside it. No WebView2
runtime exists under Wine, so the real loader reports that it found none: the client logs one
"webview build failed: " line with the loader's error text, releases instance.txt and exits 0,
also when WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names a folder that holds no runtime."""

import os
import re
import shutil

import pytest

from conftest import TAVI_EXE, run_to_files

SDK_LOADER = os.environ.get("TAVI_WEBVIEW2_SDK_LOADER", "")
NO_RUNTIME = "0x80070002"  # HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)

pytestmark = pytest.mark.skipif(not SDK_LOADER, reason="no WebView2 SDK restored (tools/restore-webview2-sdk)")


@pytest.mark.parametrize("browser_folder", [None, "empty"])
def test_without_a_runtime_the_real_loader_s_failure_is_logged_once_and_the_client_ends(tmp_path, wine,
                                                                                       browser_folder):
    app = tmp_path / "app"
    app.mkdir()
    shutil.copy2(TAVI_EXE, app / "tavi.exe")
    shutil.copy2(SDK_LOADER, app / "WebView2Loader.dll")
    env = dict(wine.env)
    if browser_folder:
        folder = tmp_path / browser_folder
        folder.mkdir()
        env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = "Z:" + str(folder).replace("/", "\\")

    done = run_to_files(["wine", str(app / "tavi.exe")], env, cwd=app)

    assert done.returncode == 0, done.stderr
    data = wine.appdata / "Tavi"
    log = (data / "tavi.log").read_text()
    match = re.fullmatch(r"webview build failed: (.+) \((0x[0-9A-Fa-f]{8})\)\n", log)
    assert match, log
    assert match.group(2).lower() == NO_RUNTIME
    assert not match.group(1).startswith("Unknown error"), "the failure carries the system's text"
    assert not (data / "instance.txt").exists(), "the rendezvous is released"
