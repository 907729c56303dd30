"""Fixtures for the Windows releases and packages under Wine: the build under test, the
WebView2 loader stand-in (the one the build's tests use, or a minimal one made here), and the
release tool's helpers shared with the Linux tests (tests/integration/release/conftest.py)."""

import importlib.util
import os
import pathlib
import subprocess
import sys

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[3]
sys.path.insert(0, str(SOURCE / "tests" / "support" / "python"))
from servers import WINE_STEP_SECONDS, run_wine_program  # noqa: E402

HANG_GUARD_SECONDS = WINE_STEP_SECONDS

_spec = importlib.util.spec_from_file_location("release_fixtures", SOURCE / "tests/integration/release/conftest.py")
release_fixtures = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(release_fixtures)
make_release = release_fixtures.make_release
release_files = release_fixtures.release_files
build_next_version = release_fixtures.build_next_version
build_signed_current = release_fixtures.build_signed_current
NEXT_VERSION = release_fixtures.NEXT_VERSION
sha256 = release_fixtures.sha256

MINIMAL_STAND_IN = """
__declspec(dllexport) long CreateCoreWebView2EnvironmentWithOptions(void *a, void *b, void *c, void *d)
{ (void)a; (void)b; (void)c; (void)d; return (long)0x80004001L; }
"""


def wine(*args, env=None, cwd=None):
    return run_wine_program(["wine", *args], env, cwd)


@pytest.fixture(scope="session")
def build():
    return pathlib.Path(os.environ["TAVI_BUILD_DIR"])


@pytest.fixture(scope="session")
def stand_in(build, tmp_path_factory):
    """The test stand-in of WebView2Loader.dll: the build's own when it has one (tavi.exe then
    imports it at load time), else a minimal DLL with the loader's entry point."""
    if os.environ.get("TAVI_WEBVIEW2_STANDIN"):
        return pathlib.Path(os.environ["TAVI_WEBVIEW2_STANDIN"])
    folder = tmp_path_factory.mktemp("stand-in")
    (folder / "standin.c").write_text(MINIMAL_STAND_IN)
    subprocess.run(["x86_64-w64-mingw32-gcc", "-shared", "-o", "WebView2Loader.dll", "standin.c"], cwd=folder,
                   check=True, capture_output=True)
    return folder / "WebView2Loader.dll"


@pytest.fixture(scope="session")
def next_build(build):
    return build_next_version(build, build / "next-version")


@pytest.fixture(scope="session")
def signed_build(build):
    """This tree at the build's version with a release key built in, and the key's file."""
    return build_signed_current(build)
