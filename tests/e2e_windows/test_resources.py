"""What tavi.exe carries in its resources: the manifest, the version information from the
project's version and the icon sizes (read from the executable's .rsrc section)."""

import os
import re
import struct
import subprocess

import pytest

from conftest import TAVI_EXE


@pytest.fixture(scope="module")
def resources(tmp_path_factory):
    out = tmp_path_factory.mktemp("rsrc") / "rsrc.bin"
    subprocess.run(["x86_64-w64-mingw32-objcopy", "-O", "binary", "--only-section=.rsrc", TAVI_EXE, str(out)],
                   check=True, timeout=60)
    return out.read_bytes()


def project_version():
    """The project's version as the build configured it (major, minor, patch)."""
    version = os.environ.get("TAVI_VERSION", "")
    assert re.fullmatch(r"\d+\.\d+\.\d+", version), "TAVI_VERSION names the project's version"
    return version.split(".")


def test_the_manifest_declares_dpi_awareness_common_controls_and_the_utf8_code_page(resources):
    start = resources.index(b"<?xml")
    manifest = resources[start:resources.index(b"</assembly>", start)].decode()
    assert "<dpiAwareness" in manifest and ">PerMonitorV2<" in manifest
    assert re.search(r'name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0"', manifest)
    assert ">UTF-8</activeCodePage>" in manifest


def test_the_version_information_is_the_project_s_version(resources):
    major, minor, patch = map(int, project_version())
    fixed = resources.index(struct.pack("<I", 0xFEEF04BD))
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", resources, fixed + 8)
    assert (file_ms, file_ls) == ((major << 16) | minor, patch << 16)
    assert (product_ms, product_ls) == (file_ms, file_ls)
    text = f"{major}.{minor}.{patch}".encode("utf-16-le")
    assert resources.count(text) >= 2, "FileVersion and ProductVersion strings"


def test_the_icon_holds_every_size_from_16_to_256(resources):
    # The group icon directory: reserved 0, type 1, count, then 14-byte entries (width 0 is 256).
    for match in re.finditer(rb"\x00\x00\x01\x00(.)\x00", resources, re.DOTALL):
        count = match.group(1)[0]
        entries = resources[match.end():match.end() + 14 * count]
        widths = sorted(entry[0] or 256 for entry in (entries[i:i + 14] for i in range(0, len(entries), 14)))
        if 16 in widths and 256 in widths:
            assert widths == [16, 20, 24, 32, 40, 48, 64, 128, 256]
            return
    pytest.fail("no icon directory with sizes 16 to 256")
