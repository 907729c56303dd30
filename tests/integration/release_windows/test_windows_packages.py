"""The Windows release and packages of the real MinGW build: what the release tool takes as the
WebView2 loader, the portable zip, and the per-user installer and its uninstaller under Wine in
a prefix of their own."""

import json
import os
import pathlib
import shutil
import struct
import subprocess
import zipfile

import pytest

from conftest import HANG_GUARD_SECONDS, SOURCE, make_release, release_files, run_wine_program, wine

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavi"
SCHEME_COMMAND_KEY = r"HKCU\Software\Classes\tavi\shell\open\command"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
EXIT_WITHOUT_WEBVIEW2 = 3
SECURITY_DIRECTORY = 4
SDK_LOADER = os.environ.get("TAVI_WEBVIEW2_SDK_LOADER", "")
needs_sdk = pytest.mark.skipif(not SDK_LOADER, reason="no WebView2 SDK restored (tools/restore-webview2-sdk)")


def signed_copy(dll, path):
    """The DLL with a certificate table attached, as the SDK's signed file has one (the content
    is no real signature: only its presence is looked at)."""
    data = bytearray(dll.read_bytes())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    directory = pe + 24 + 112 + 8 * SECURITY_DIRECTORY
    certificate = struct.pack("<IHH", 16, 0x0200, 0x0002) + b"\0" * 8
    struct.pack_into("<II", data, directory, len(data), len(certificate))
    path.write_bytes(bytes(data) + certificate)
    return path


def package(release, out):
    made = subprocess.run(["/usr/bin/python3", str(SOURCE / "tools/make-package"), "windows", "--release",
                           str(release), "--out", str(out)], capture_output=True, text=True)
    assert made.returncode == 0, made.stderr
    return [os.path.basename(line) for line in made.stdout.splitlines()]


def test_without_a_loader_the_tool_says_where_it_comes_from_and_writes_nothing(build, tmp_path):
    # The build as one configured without the SDK describes itself.
    facts = release_files(build)
    for loader in facts["loaders"]:
        loader.pop("default", None)
    unconfigured = tmp_path / "build"
    unconfigured.mkdir()
    (unconfigured / "release-files.json").write_text(json.dumps(facts))
    refused = make_release(unconfigured, tmp_path / "out", "https://tavi.example/dl/")
    assert refused.returncode == 2
    assert refused.stderr == ("make-release: WebView2Loader.dll does not come from this build: give the WebView2 "
                              "SDK's x64 WebView2Loader.dll with --webview2-loader <path>, or restore the SDK "
                              "(tools/restore-webview2-sdk) and configure the build again\n")
    assert not (tmp_path / "out").exists()


def altered_copy(dll, path):
    """The DLL with one byte of its code changed after signing."""
    data = bytearray(pathlib.Path(dll).read_bytes())
    data[0x1000] ^= 0x01
    path.write_bytes(bytes(data))
    return path


@needs_sdk
@pytest.mark.parametrize("make, why", [
    (lambda stand_in, tmp: altered_copy(SDK_LOADER, tmp / "WebView2Loader.dll"),
     "the file was altered after it was signed"),
    (lambda stand_in, tmp: signed_copy(stand_in, tmp / "WebView2Loader.dll"), "its signature does not verify"),
], ids=["altered after signing", "a certificate table that is no signature"])
def test_a_loader_whose_authenticode_signature_does_not_verify_is_refused(build, stand_in, tmp_path, make, why):
    loader = make(stand_in, tmp_path)
    refused = make_release(build, tmp_path / "out", "https://tavi.example/dl/", "--webview2-loader", loader)
    assert (refused.returncode, refused.stderr) == (
        2, f"make-release: {loader} is not the WebView2 SDK's signed WebView2Loader.dll: {why} "
           f"(osslsigncode verify failed)\n")
    assert not (tmp_path / "out").exists()


def test_an_unsigned_loader_or_a_signed_file_that_is_no_dll_is_refused(build, stand_in, tmp_path):
    refused = make_release(build, tmp_path / "out", "https://tavi.example/dl/", "--webview2-loader", stand_in)
    assert refused.returncode == 2 and "carries no signature" in refused.stderr, refused.stderr
    not_a_loader = signed_copy(build / "src/main/tavi.exe", tmp_path / "other.dll")
    refused = make_release(build, tmp_path / "out", "https://tavi.example/dl/", "--webview2-loader", not_a_loader)
    assert refused.returncode == 2 and "is not a 64-bit Windows DLL" in refused.stderr, refused.stderr
    assert not (tmp_path / "out").exists()


@needs_sdk
@pytest.mark.parametrize("given", [True, False], ids=["given", "the build's SDK"])
def test_the_sdk_s_signed_loader_ships_as_it_is_in_the_release_and_both_packages(build, tmp_path, given):
    loader = pathlib.Path(SDK_LOADER)
    release = tmp_path / "release"
    made = make_release(build, release, "https://tavi.example/dl/", *(["--webview2-loader", loader] if given else []))
    assert made.returncode == 0, made.stderr
    assert sorted(p.name for p in release.iterdir()) == ["WebView2Loader.dll", "manifest.txt", "tavi.exe",
                                                         "tavi.exe.debug"]
    assert (release / "WebView2Loader.dll").read_bytes() == loader.read_bytes()
    assert "test release" not in (release / "manifest.txt").read_text()
    version = release_files(build)["version"]
    assert package(release, tmp_path / "packages") == ["tavi-%s-windows-x64.zip" % version,
                                                      "tavi-%s-setup.exe" % version]
    with zipfile.ZipFile(tmp_path / "packages" / ("tavi-%s-windows-x64.zip" % version)) as archive:
        assert archive.namelist() == ["tavi.exe", "WebView2Loader.dll"]
        assert archive.read("tavi.exe") == (release / "tavi.exe").read_bytes()
        assert archive.read("WebView2Loader.dll") == loader.read_bytes()


def test_a_test_release_is_marked_kept_to_the_loopback_and_its_packages_leave_the_stand_in_out(
        build, stand_in, tmp_path):
    refused = make_release(build, tmp_path / "out", "https://tavi.example/dl/", "--test-loader-stand-in", stand_in)
    assert refused.returncode == 2 and "only published on the loopback" in refused.stderr, refused.stderr
    not_a_dll = build / "src/main/tavi.exe"
    refused = make_release(build, tmp_path / "out", "https://localhost:1/dl/", "--test-loader-stand-in", not_a_dll)
    assert (refused.returncode, refused.stderr) == (2, "make-release: %s is not a 64-bit Windows DLL\n" % not_a_dll)
    assert not (tmp_path / "out").exists()
    release = tmp_path / "release"
    made = make_release(build, release, "https://localhost:1/dl/", "--test-loader-stand-in", stand_in)
    assert made.returncode == 0 and "TEST release" in made.stderr
    assert (release / "manifest.txt").read_text().splitlines()[2] == (
        "# test release: its WebView2Loader.dll is a test stand-in; never publish it")
    version = release_files(build)["version"]
    assert package(release, tmp_path / "packages") == ["tavi-%s-windows-x64-test.zip" % version,
                                                      "tavi-%s-setup-test.exe" % version]
    with zipfile.ZipFile(tmp_path / "packages" / ("tavi-%s-windows-x64-test.zip" % version)) as archive:
        assert archive.namelist() == ["tavi.exe"]


class Prefix:
    """The installer's own Wine prefix inside the build folder, so that installing and
    uninstalling touch no other test's registry."""

    def __init__(self, build):
        self.env = dict(os.environ, WINEPREFIX=str(build / "wineprefix-installer"), WINEDEBUG="-all",
                        # Wine would otherwise mirror the Start-menu shortcut into the host's menus.
                        WINEDLLOVERRIDES="winemenubuilder.exe=d")
        run_wine_program(["wineboot", "-i"], self.env)

    def run(self, *args):
        done = wine(*args, env=self.env)
        # An uninstaller copies itself away and runs from there: wait for every process of the prefix.
        run_wine_program(["wineserver", "-w"], self.env)
        return done

    def unix(self, windows_path):
        done = run_wine_program(["winepath", "-u", windows_path], self.env)
        assert done.returncode == 0, f"winepath -u {windows_path}: {done.stderr}"
        return done.stdout.strip()

    def folder(self, variable):
        return wine("cmd", "/c", "echo %" + variable + "%", env=self.env).stdout.strip()

    def reg_query(self, key):
        return wine("reg", "query", key, env=self.env)


@pytest.fixture(scope="module")
def installer(build, stand_in, tmp_path_factory):
    work = tmp_path_factory.mktemp("installer")
    assert make_release(build, work / "release", "https://localhost:1/dl/", "--test-loader-stand-in",
                        stand_in).returncode == 0
    package(work / "release", work / "packages")
    return work / "packages" / ("tavi-%s-setup-test.exe" % release_files(build)["version"])


@pytest.mark.parametrize("registered_by", ["this installation", "a copy elsewhere"])
def test_the_installer_installs_for_the_user_and_the_uninstaller_removes_what_it_installed(
        build, installer, stand_in, registered_by):
    prefix = Prefix(build)
    version = release_files(build)["version"]
    installed = prefix.folder("LOCALAPPDATA") + r"\Programs\Tavi"
    folder = prefix.unix(installed)
    shortcut = prefix.unix(prefix.folder("APPDATA") + r"\Microsoft\Windows\Start Menu\Programs\Tavi.lnk")
    data = prefix.unix(prefix.folder("APPDATA") + r"\Tavi")

    # The prefix has no WebView2 Runtime: a silent install says so by its exit code, installed all the same.
    assert prefix.run(installer, "/S").returncode == EXIT_WITHOUT_WEBVIEW2
    assert sorted(os.listdir(folder)) == ["tavi.exe", "uninstall-core.exe", "uninstall.exe"]
    assert os.path.isfile(shortcut)
    listing = prefix.reg_query(UNINSTALL_KEY).stdout
    for name, value in [("DisplayName", "Tavi"), ("DisplayVersion", version),
                        ("InstallLocation", installed),
                        ("UninstallString", '"%s\\uninstall.exe"' % installed),
                        ("QuietUninstallString", '"%s\\uninstall.exe" /S' % installed)]:
        assert "    %s    REG_SZ    %s\n" % (name, value) in listing, (name, listing)

    # The installer carries no loader; the test puts the stand-in beside tavi.exe.
    shutil.copyfile(stand_in, os.path.join(folder, "WebView2Loader.dll"))
    ran = wine(os.path.join(folder, "tavi.exe"), "--version", env=prefix.env)
    assert ran.stdout == "tavi %s\n" % version, ran.stderr

    # What the client writes as it runs: its data folder, an update's backup, its tavi:// registration
    # and its start-at-login value.
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "server_url.txt"), "w") as f:
        f.write("https://chat.example")
    shutil.copyfile(os.path.join(folder, "tavi.exe"), os.path.join(folder, "tavi.exe.old"))
    exe = installed + r"\tavi.exe" if registered_by == "this installation" else r"C:\Portable\Tavi\tavi.exe"
    command = '"%s" -- "%%1"' % exe
    assert wine("reg", "add", SCHEME_COMMAND_KEY, "/ve", "/d", command, "/f", env=prefix.env).returncode == 0
    start_at_login = '"%s" --hidden' % exe
    assert wine("reg", "add", RUN_KEY, "/v", "Tavi", "/d", start_at_login, "/f", env=prefix.env).returncode == 0

    # The exit code is the outcome: when it comes, the folder is gone (no wait for other processes).
    assert wine(os.path.join(folder, "uninstall.exe"), "/S", env=prefix.env).returncode == 0
    assert not os.path.exists(folder)
    assert not os.path.exists(shortcut)
    assert prefix.reg_query(UNINSTALL_KEY).returncode != 0
    scheme = prefix.reg_query(SCHEME_COMMAND_KEY)
    run_value = wine("reg", "query", RUN_KEY, "/v", "Tavi", env=prefix.env)
    if registered_by == "this installation":
        assert scheme.returncode != 0, scheme.stdout
        assert run_value.returncode != 0, run_value.stdout
    else:
        assert command in scheme.stdout
        assert start_at_login in run_value.stdout
        wine("reg", "delete", r"HKCU\Software\Classes\tavi", "/f", env=prefix.env)
        wine("reg", "delete", RUN_KEY, "/v", "Tavi", "/f", env=prefix.env)
    with open(os.path.join(data, "server_url.txt")) as f:
        assert f.read() == "https://chat.example"
