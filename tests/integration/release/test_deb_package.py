"""The Debian package of the real Linux build: its file list, lintian, the AppStream and desktop
files, the icons, and the client of an unpacked package, which reports releases but leaves its
own updating to the package manager."""

import os
import pathlib
import subprocess
from xml.etree import ElementTree

import pytest

from conftest import SOURCE, release_files, sha256, status_of
from test_icon_sizes import picture, png_pixels

PACKAGE_ENV = dict(os.environ, SOURCE_DATE_EPOCH="1767139200")
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


@pytest.fixture(scope="module")
def package(build, tmp_path_factory):
    out = tmp_path_factory.mktemp("packages")
    made = subprocess.run(["/usr/bin/python3", str(SOURCE / "tools/make-package"), "deb", "--build", str(build),
                           "--out", str(out)], capture_output=True, text=True, env=PACKAGE_ENV)
    assert made.returncode == 0, made.stderr
    path = pathlib.Path(made.stdout.strip())
    assert path == out / ("tavi_%s_amd64.deb" % release_files(build)["version"])
    return path


@pytest.fixture(scope="module")
def unpacked(package, tmp_path_factory):
    root = tmp_path_factory.mktemp("root")
    subprocess.run(["dpkg-deb", "-x", str(package), str(root)], check=True)
    return root


def test_the_package_holds_the_client_its_launcher_icons_and_metainfo_owned_by_root(build, package):
    listing = subprocess.run(["dpkg-deb", "-c", str(package)], capture_output=True, text=True, check=True).stdout
    entries = {}
    for line in listing.splitlines():
        mode, owner, _, _, _, path, *link = line.split()
        entries[path.removeprefix(".")] = (mode, owner, link[-1] if link else None)
    files = {path: value for path, value in entries.items() if not value[0].startswith("d")}
    loaders = [loader["name"] for loader in release_files(build)["loaders"]]
    expected = {
        "/usr/bin/tavi": ("lrwxrwxrwx", "../lib/tavi/tavi"),
        "/usr/lib/tavi/tavi": ("-rwxr-xr-x", None),
        "/usr/lib/tavi/package-managed": ("-rw-r--r--", None),
        "/usr/share/applications/example.tavi.Tavi.desktop": ("-rw-r--r--", None),
        "/usr/share/metainfo/example.tavi.Tavi.metainfo.xml": ("-rw-r--r--", None),
        "/usr/share/man/man1/tavi.1.gz": ("-rw-r--r--", None),
        "/usr/share/doc/tavi/copyright": ("-rw-r--r--", None),
        "/usr/share/doc/tavi/changelog.gz": ("-rw-r--r--", None),
    }
    expected.update({"/usr/lib/tavi/" + name: ("-rw-r--r--", None) for name in loaders})
    expected.update({"/usr/share/icons/hicolor/%dx%d/apps/tavi.png" % (n, n): ("-rw-r--r--", None)
                     for n in ICON_SIZES})
    expected["/usr/share/icons/hicolor/scalable/apps/tavi.svg"] = ("-rw-r--r--", None)
    assert {path: (mode, link) for path, (mode, _, link) in files.items()} == expected
    assert {owner for _, owner, _ in entries.values()} == {"root/root"}


def test_the_package_depends_once_on_what_the_client_links_and_what_it_opens_at_run_time(package):
    depends = subprocess.run(["dpkg-deb", "-f", str(package), "Depends"], capture_output=True, text=True,
                             check=True).stdout.strip().split(", ")
    names = [d.split()[0] for d in depends]
    assert len(names) == len(set(names)), depends
    assert {"libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libssl3", "curl", "xdg-utils"} <= set(names), depends


def test_lintian_finds_no_error_warning_or_missing_load_time_binding(package):
    found = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info", str(package)],
                           capture_output=True, text=True)
    assert found.returncode == 0, found.stdout + found.stderr
    assert [line for line in found.stdout.splitlines() if line[:2] in ("E:", "W:")] == []
    # Bound at load time, so that the relocations are read-only (-z relro -z now).
    assert "hardening-no-bindnow" not in found.stdout
    assert "hardening-no-relro" not in found.stdout


def test_the_metainfo_is_valid_appstream_naming_this_version(build, unpacked):
    metainfo = unpacked / "usr/share/metainfo/example.tavi.Tavi.metainfo.xml"
    checked = subprocess.run(["appstreamcli", "validate", "--no-net", str(metainfo)], capture_output=True, text=True)
    assert checked.returncode == 0, checked.stdout + checked.stderr
    text = metainfo.read_text()
    assert '<release version="%s" date="2025-12-31"/>' % release_files(build)["version"] in text
    assert "<launchable type=\"desktop-id\">example.tavi.Tavi.desktop</launchable>" in text


def test_the_desktop_entry_launches_the_client_and_handles_tavi_links(unpacked, tmp_path):
    entry = unpacked / "usr/share/applications/example.tavi.Tavi.desktop"
    checked = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
    assert checked.returncode == 0 and checked.stdout == "", checked.stdout
    fields = dict(line.split("=", 1) for line in entry.read_text().splitlines() if "=" in line)
    assert fields["Exec"] == "tavi -- %u" and fields["Icon"] == "tavi"
    assert "x-scheme-handler/tavi" in fields["MimeType"].split(";")

    # With the package's share folder as the system's, the desktop tools pick it for tavi:// links.
    subprocess.run(["update-desktop-database", str(entry.parent)], check=True)
    env = dict(os.environ, XDG_DATA_DIRS=str(unpacked / "usr/share"), XDG_DATA_HOME=str(tmp_path / "data"),
               XDG_CONFIG_HOME=str(tmp_path / "config"))
    query = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/tavi"], capture_output=True, text=True,
                           env=env)
    assert query.stdout == "example.tavi.Tavi.desktop\n"


def test_the_icons_are_the_picture_drawn_at_their_folders_size_and_as_svg(unpacked):
    for size in ICON_SIZES:
        data = (unpacked / ("usr/share/icons/hicolor/%dx%d/apps/tavi.png" % (size, size))).read_bytes()
        assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR"
        assert png_pixels(data, size) == picture.rgba(size), size
    svg = ElementTree.parse(unpacked / "usr/share/icons/hicolor/scalable/apps/tavi.svg").getroot()
    assert svg.tag == "{http://www.w3.org/2000/svg}svg" and svg.get("viewBox") == "0 0 32 32"
    assert [child.tag.split("}")[1] for child in svg] == ["defs", "rect", "circle", "circle"]


def test_a_package_managed_client_reports_releases_and_refuses_to_install_them(build, unpacked, run, sites):
    client = unpacked / "usr/bin/tavi"
    assert run(client, "--version").stdout == "tavi %s\n" % release_files(build)["version"]
    site = sites()
    new_build = (unpacked / "usr/lib/tavi/tavi").read_bytes() + b"\0release 9.0.0"
    site.publish("/rel/", "9.0.0", {"tavi": new_build})
    manifest_url = "--manifest-url=" + site.url("/rel/manifest.txt")

    checked = run(client, "--check-update", manifest_url)
    status = status_of(checked.stdout)
    assert checked.returncode == 0 and status["update_available"] is True and status["remote_version"] == "9.0.0"

    folder = unpacked / "usr/lib/tavi"
    before = {p.name: p.read_bytes() for p in folder.iterdir()}
    refused = run(client, "--apply-update", manifest_url)
    assert (refused.returncode, refused.stdout) == (1, "")
    assert refused.stderr == ("update failed: this copy of Tavi was installed by the system's package manager and "
                              "its folder is not the updater's to write: update Tavi through the package manager\n")
    assert site.requested("/rel/tavi") == []
    assert {p.name: p.read_bytes() for p in folder.iterdir()} == before
