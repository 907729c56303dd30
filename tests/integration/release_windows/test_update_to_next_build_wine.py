"""An update of the Windows client from one real build to the next under Wine: this tree built
again at the next version, published with tools/make-release (a real release with the restored
SDK's signed loader, and a test release with the loader stand-in), installed by the running
client's own --apply-update through the curl.exe stand-in that serves the release folder (Wine
ships no curl)."""

import os
import re
import shutil

import pytest

from conftest import NEXT_VERSION, make_release, release_files, sha256, wine

MANIFEST_URL = "https://release.test/r/manifest.txt"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavi"


def product_version(exe):
    """The ProductVersion string of an executable's version resource, or None without one."""
    key = "ProductVersion".encode("utf-16-le") + b"\0\0"
    at = exe.find(key)
    if at < 0:
        return None
    at += len(key)
    while exe[at:at + 2] == b"\0\0":  # padding to the value's 32-bit boundary
        at += 2
    end = at
    while exe[end:end + 2] != b"\0\0":
        end += 2
    return exe[at:end].decode("utf-16-le")


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


@pytest.mark.parametrize("loader", ["sdk", "stand-in"])
def test_the_installed_client_updates_itself_to_the_next_build_and_its_next_start_cleans_up(
        build, next_build, stand_in, tmp_path, loader):
    current, following = release_files(build), release_files(next_build)
    assert following["version"] == NEXT_VERSION and current["version"] != NEXT_VERSION
    if loader == "sdk" and not os.environ.get("TAVI_WEBVIEW2_SDK_LOADER"):
        pytest.skip("no WebView2 SDK restored (tools/restore-webview2-sdk)")
    # A real release takes the build's SDK loader; a test release the stand-in.
    base, extra = (("https://release.test/r/", []) if loader == "sdk" else
                   ("https://localhost:1/r/", ["--test-loader-stand-in", stand_in]))
    site = tmp_path / "site"
    old_release, new_release = tmp_path / "release-old", site / "r"
    for tree, folder in ((build, old_release), (next_build, new_release)):
        made = make_release(tree, folder, base, *extra)
        assert made.returncode == 0, made.stderr
    if loader == "sdk":
        assert (old_release / "WebView2Loader.dll").read_bytes() == (
            open(os.environ["TAVI_WEBVIEW2_SDK_LOADER"], "rb").read())

    # Where the build has a version resource (resources/tavi.rc.in), it carries the same version.
    for release, version in ((old_release, current["version"]), (new_release, NEXT_VERSION)):
        resource = product_version((release / "tavi.exe").read_bytes())
        assert resource in (None, version), resource

    app = tmp_path / "app"
    app.mkdir()
    for name in ("tavi.exe", "WebView2Loader.dll"):
        shutil.copy2(old_release / name, app / name)
    shutil.copy2(os.environ["TAVI_FAKE_CURL"], app / "curl.exe")
    env = dict(os.environ, WINEDEBUG="-all", TAVI_FAKE_CURL_ROOT=windows_path(site))
    client = app / "tavi.exe"
    assert wine(client, "--version", env=env, cwd=app).stdout == "tavi %s\n" % current["version"]
    # The installer's uninstall entry: of this copy, or of an installation elsewhere, which an
    # update of this copy leaves alone.
    location = windows_path(app) + "\\" if loader == "stand-in" else r"C:\Elsewhere\Tavi"
    for name, kind, value in (("InstallLocation", "REG_SZ", location), ("DisplayVersion", "REG_SZ", current["version"]),
                              ("EstimatedSize", "REG_DWORD", "1")):
        assert wine("reg", "add", UNINSTALL_KEY, "/v", name, "/t", kind, "/d", value, "/f", env=env).returncode == 0

    checked = wine(client, "--check-update", "--manifest-url=" + MANIFEST_URL, env=env, cwd=app)
    assert checked.returncode == 0, checked.stderr
    assert '"update_available":true' in checked.stdout and '"remote_version":"%s"' % NEXT_VERSION in checked.stdout
    assert '"sha256":"%s"' % sha256((new_release / "tavi.exe").read_bytes()) in checked.stdout

    applied = wine(client, "--apply-update", "--no-relaunch", "--manifest-url=" + MANIFEST_URL, env=env, cwd=app)
    assert applied.returncode == 0, applied.stderr
    assert applied.stdout.startswith("updated to %s (" % NEXT_VERSION)
    assert client.read_bytes() == (new_release / "tavi.exe").read_bytes()
    # The same loader in both releases: it is current and stays as it is.
    assert not (app / "WebView2Loader.dll.old").exists()

    assert wine(client, "--version", env=env, cwd=app).stdout == "tavi %s\n" % NEXT_VERSION
    assert sorted(p.name for p in app.iterdir()) == ["WebView2Loader.dll", "curl.exe", "tavi.exe"]

    entry = wine("reg", "query", UNINSTALL_KEY, env=env).stdout
    if loader == "stand-in":
        # Apps & Features shows the new version and the size of the files now installed.
        assert "    DisplayVersion    REG_SZ    %s\n" % NEXT_VERSION in entry, entry
        size = int(re.search(r"EstimatedSize\s+REG_DWORD\s+0x([0-9a-f]+)", entry).group(1), 16)
        installed = sum(p.stat().st_size for p in app.iterdir()) // 1024
        assert abs(size - installed) <= 1, (size, installed)
    else:
        assert "    DisplayVersion    REG_SZ    %s\n" % current["version"] in entry, entry
        assert re.search(r"EstimatedSize\s+REG_DWORD\s+0x1\n", entry), entry
    wine("reg", "delete", UNINSTALL_KEY, "/f", env=env)


def test_a_client_with_the_release_key_built_in_takes_the_signed_next_build_only(
        signed_build, next_build, stand_in, tmp_path):
    signed_tree, key = signed_build
    site = tmp_path / "site"
    old_release, new_release = tmp_path / "release-old", site / "r"
    assert make_release(signed_tree, old_release, "https://localhost:1/r/", "--test-loader-stand-in",
                        stand_in).returncode == 0
    made = make_release(next_build, new_release, "https://localhost:1/r/", "--test-loader-stand-in", stand_in,
                        "--signing-key", key)
    assert made.returncode == 0, made.stderr

    app = tmp_path / "app"
    app.mkdir()
    for name in ("tavi.exe", "WebView2Loader.dll"):
        shutil.copy2(old_release / name, app / name)
    shutil.copy2(os.environ["TAVI_FAKE_CURL"], app / "curl.exe")
    curl_log = tmp_path / "curl-runs.txt"
    env = dict(os.environ, WINEDEBUG="-all", TAVI_FAKE_CURL_ROOT=windows_path(site),
               TAVI_FAKE_CURL_LOG=windows_path(curl_log))
    client = app / "tavi.exe"

    # Without its signature the same release is refused, and no release file is fetched.
    signature = (new_release / "manifest.txt.sig").read_bytes()
    (new_release / "manifest.txt.sig").unlink()
    refused = wine(client, "--apply-update", "--no-relaunch", "--manifest-url=" + MANIFEST_URL, env=env, cwd=app)
    assert refused.returncode == 2
    assert refused.stderr.startswith("update check failed: the manifest's signature could not be fetched: ")
    # Manifest and signature in one run of the transfer tool.
    [run] = curl_log.read_text().splitlines()
    assert [arg.split("?")[0] for arg in run.split() if "://" in arg] == [MANIFEST_URL, MANIFEST_URL + ".sig"]
    assert client.read_bytes() == (old_release / "tavi.exe").read_bytes()

    (new_release / "manifest.txt.sig").write_bytes(signature)
    applied = wine(client, "--apply-update", "--no-relaunch", "--manifest-url=" + MANIFEST_URL, env=env, cwd=app)
    assert applied.returncode == 0, applied.stderr
    assert applied.stdout.startswith("updated to %s (" % NEXT_VERSION)
    assert client.read_bytes() == (new_release / "tavi.exe").read_bytes()
    assert wine(client, "--version", env=env, cwd=app).stdout == "tavi %s\n" % NEXT_VERSION
