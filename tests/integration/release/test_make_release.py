"""tools/make-release on the real Linux build: what the release folder holds, that the client
reads its manifest, the stripped files and their debug files, and what the tool refuses."""

import json
import struct
import subprocess
import zlib

import pytest

from conftest import make_release, release_files, sha256, status_of


def sections(path):
    listing = subprocess.run(["readelf", "-SW", str(path)], capture_output=True, text=True, check=True).stdout
    return {field for line in listing.splitlines() for field in line.split() if field.startswith(".")}


def debuglink(path):
    """The file name and CRC that a stripped file's .gnu_debuglink names."""
    dump = path.parent / (path.name + ".link")
    subprocess.run(["objcopy", "--dump-section", ".gnu_debuglink=" + str(dump), str(path), "/dev/null"], check=True,
                   capture_output=True)
    data = dump.read_bytes()
    dump.unlink()
    name = data[:data.index(b"\0")].decode()
    return name, struct.unpack("<I", data[-4:])[0]


@pytest.fixture(scope="module")
def release(build, tmp_path_factory):
    out = tmp_path_factory.mktemp("release") / "linux"
    made = make_release(build, out, "https://localhost:8443/dl")
    assert made.returncode == 0, made.stderr
    assert made.stdout == "https://localhost:8443/dl/manifest.txt\n"
    return out


def test_the_release_holds_the_platforms_files_each_stripped_beside_its_debug_file(build, release):
    facts = release_files(build)
    shipped = [facts["binary"]["name"]] + [loader["name"] for loader in facts["loaders"]]
    assert sorted(p.name for p in release.iterdir()) == sorted(
        ["manifest.txt"] + shipped + [name + ".debug" for name in shipped])
    for name in shipped:
        stripped, debug = release / name, release / (name + ".debug")
        assert ".debug_info" not in sections(stripped) and ".symtab" not in sections(stripped), name
        assert ".debug_info" in sections(debug), name
        assert debuglink(stripped) == (name + ".debug", zlib.crc32(debug.read_bytes())), name
    version = subprocess.run([str(release / facts["binary"]["name"]), "--version"], capture_output=True, text=True)
    assert version.stdout == "tavi %s\n" % facts["version"]


def test_the_manifest_lists_every_file_and_its_digest_in_the_clients_format(build, release, run, sites):
    facts = release_files(build)
    lines = (release / "manifest.txt").read_text().split("\n")
    assert lines[0] == "# version: " + facts["version"]
    assert lines[1] == "# Tavi %s for Linux, published at https://localhost:8443/dl/" % facts["version"]
    assert lines[-1] == ""
    listed = dict(reversed(line.split("  ", 1)) for line in lines[2:-1])
    assert listed == {p.name: sha256(p.read_bytes()) for p in release.iterdir() if p.name != "manifest.txt"}
    assert subprocess.run(["sha256sum", "--strict", "-c", "manifest.txt"], cwd=release, capture_output=True).returncode == 0

    # The client itself reads the version and its binary entry from it.
    site = sites()
    for path in release.iterdir():
        site.files["/dl/" + path.name] = path.read_bytes()
    result = run(build / "src/main/tavi", "--check-update", "--manifest-url=" + site.url("/dl/manifest.txt"))
    status = status_of(result.stdout)
    assert result.returncode == 0 and status["ok"] is True, status
    assert status["remote_version"] == facts["version"]
    assert (status["primary"], status["sha256"]) == ("tavi", sha256((release / "tavi").read_bytes()))


def test_writing_the_same_release_again_leaves_the_folder_as_it_is(build, release):
    before = {p.name: p.read_bytes() for p in release.iterdir()}
    again = make_release(build, release, "https://localhost:8443/dl/")
    assert again.returncode == 0, again.stderr
    assert {p.name: p.read_bytes() for p in release.iterdir()} == before


@pytest.mark.parametrize("change", ["extra file", "changed file", "missing file", "other base URL"])
def test_a_folder_holding_other_files_is_refused_and_left_alone(build, release, tmp_path, change):
    folder = tmp_path / "taken"
    folder.mkdir()
    for path in release.iterdir():
        (folder / path.name).write_bytes(path.read_bytes())
    base = "https://localhost:8443/dl/"
    if change == "extra file":
        (folder / "notes.txt").write_text("mine")
    elif change == "changed file":
        (folder / "tavi").write_bytes(b"another build")
    elif change == "missing file":
        (folder / "tavi.debug").unlink()
    else:
        base = "https://tavi.example/dl/"
    before = {p.name: p.read_bytes() for p in folder.iterdir()}
    refused = make_release(build, folder, base)
    assert refused.returncode == 2 and refused.stdout == ""
    assert refused.stderr.startswith("make-release: %s already holds other files than this release" % folder)
    assert {p.name: p.read_bytes() for p in folder.iterdir()} == before


@pytest.mark.parametrize("base_url, refusal", [
    ("http://tavi.example/dl/", "base URL must use https://"),
    ("http://127.0.0.1/dl/", "base URL must use https://"),
    ("ftp://127.0.0.1:21/dl/", "base URL must use https://"),
    ("https://tavi.example/dl/?x=1", "base URL must be a folder address without query or fragment"),
])
def test_a_base_url_the_client_would_not_fetch_from_is_refused(build, tmp_path, base_url, refusal):
    refused = make_release(build, tmp_path / "out", base_url)
    assert refused.returncode == 2 and refusal in refused.stderr, refused.stderr
    assert not (tmp_path / "out").exists()


def test_plain_http_to_the_loopback_with_a_port_is_accepted(build, tmp_path):
    made = make_release(build, tmp_path / "out", "http://127.0.0.1:8443/release")
    assert (made.returncode, made.stdout) == (0, "http://127.0.0.1:8443/release/manifest.txt\n"), made.stderr


def test_a_linux_release_takes_no_webview2_loader(build, tmp_path):
    dll = tmp_path / "WebView2Loader.dll"
    dll.write_bytes(b"MZ")
    refused = make_release(build, tmp_path / "out", "https://localhost:1/", "--test-loader-stand-in", dll)
    assert refused.returncode == 2
    assert refused.stderr == "make-release: a Linux release has no WebView2Loader.dll to stand in for\n"
    refused = make_release(build, tmp_path / "out", "https://localhost:1/", "--webview2-loader", dll)
    assert (refused.returncode, refused.stderr) == (2, "make-release: a Linux release has no WebView2Loader.dll\n")
    assert not (tmp_path / "out").exists()


def test_a_sanitizer_build_or_an_unbuilt_tree_is_not_released(build, tmp_path):
    facts = release_files(build)
    sanitized = tmp_path / "sanitized"
    sanitized.mkdir()
    (sanitized / "release-files.json").write_text(json.dumps(dict(facts, sanitized=True)))
    refused = make_release(sanitized, tmp_path / "out", "https://localhost:1/")
    assert (refused.returncode, refused.stderr) == (
        2, "make-release: %s is a sanitizer build (TAVI_SANITIZE): it is not released\n" % sanitized)

    unbuilt = tmp_path / "unbuilt"
    unbuilt.mkdir()
    (unbuilt / "release-files.json").write_text(json.dumps(dict(facts, binary={"name": "tavi",
                                                                                 "path": str(unbuilt / "tavi")})))
    refused = make_release(unbuilt, tmp_path / "out", "https://localhost:1/")
    assert refused.returncode == 2 and "is not built yet" in refused.stderr
    assert not (tmp_path / "out").exists()
