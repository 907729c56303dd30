"""tools/restore-webview2-sdk as a process, restoring the pinned package from a local feed made of
the SDK that install-deps restored (no network): the pinned hash is checked, and a package whose
SHA-512 differs from the tree's value is refused and removed."""

import os
import pathlib
import shutil
import subprocess

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[3]
RESTORE = SOURCE / "tools" / "restore-webview2-sdk"
PIN = SOURCE / "tools" / "webview2-sdk" / "package.txt"
HANG_GUARD_SECONDS = 600


@pytest.fixture(scope="module")
def feed(tmp_path_factory):
    """A NuGet folder feed holding only the restored .nupkg."""
    sdk = pathlib.Path(os.environ["TAVI_WEBVIEW2_SDK"])
    folder = tmp_path_factory.mktemp("feed")
    for nupkg in sdk.glob("*.nupkg"):
        shutil.copyfile(nupkg, folder / nupkg.name)
    return folder


def restore(packages, pin, feed):
    # Signature checks use no revocation service: nothing leaves the machine.
    environment = dict(os.environ, NUGET_CERT_REVOCATION_MODE="offline")
    return subprocess.run(["/usr/bin/python3", str(RESTORE), "--packages", str(packages), "--pin", str(pin),
                           "--source", str(feed)], capture_output=True, text=True, env=environment,
                          timeout=HANG_GUARD_SECONDS)


def pinned(text, sha512):
    return "\n".join(f"sha512 {sha512}" if line.startswith("sha512 ") else line for line in text.splitlines())


def test_the_pinned_package_restores_and_its_folder_is_printed(tmp_path, feed):
    done = restore(tmp_path / "packages", PIN, feed)
    assert done.returncode == 0, done.stderr
    folder = pathlib.Path(done.stdout.strip())
    assert (folder / "build/native/include/WebView2.h").is_file()
    assert (folder / "build/native/x64/WebView2Loader.dll").is_file()
    assert folder.parent.parent == (tmp_path / "packages").resolve()


@pytest.mark.parametrize("sha512", [
    "A" * 86 + "==",   # another package's digest
    "",                # no digest at all
])
def test_a_package_that_differs_from_the_pinned_hash_stops_the_restore(tmp_path, feed, sha512):
    pin = tmp_path / "package.txt"
    pin.write_text(pinned(PIN.read_text(), sha512))
    done = restore(tmp_path / "packages", pin, feed)
    assert done.returncode == 1
    assert done.stdout == ""
    if sha512:
        assert "SHA-512 mismatch for Microsoft.Web.WebView2" in done.stderr and sha512 in done.stderr
        # Nothing is left for a build to find.
        assert not any((tmp_path / "packages" / "microsoft.web.webview2").iterdir())
    else:
        assert "names no sha512" in done.stderr
