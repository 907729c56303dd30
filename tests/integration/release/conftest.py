"""Fixtures for tests of releases made from the real build: the release tool run as a process,
a second build of the same tree at the next version, and the updater tests' local HTTPS sites
with their throwaway CA (tests/integration/updater/conftest.py)."""

import importlib.util
import json
import os
import pathlib
import shutil
import subprocess

import pytest

HANG_GUARD_SECONDS = 3600
SOURCE = pathlib.Path(__file__).resolve().parents[3]
MAKE_RELEASE = SOURCE / "tools" / "make-release"
NEXT_VERSION = "0.6.0"


def _load_updater_fixtures():
    spec = importlib.util.spec_from_file_location("updater_fixtures", SOURCE / "tests/integration/updater/conftest.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


updater_fixtures = _load_updater_fixtures()
certificates = updater_fixtures.certificates
sites = updater_fixtures.sites
child_env = updater_fixtures.child_env
run = updater_fixtures.run
status_of = updater_fixtures.status_of
sha256 = updater_fixtures.sha256


def make_release(build, out, base_url, *extra):
    return subprocess.run(["/usr/bin/python3", str(MAKE_RELEASE), "--build", str(build), "--out", str(out),
                           "--base-url", base_url, *map(str, extra)],
                          capture_output=True, text=True, timeout=HANG_GUARD_SECONDS)


def release_files(build):
    return json.loads((pathlib.Path(build) / "release-files.json").read_text())


def build_next_version(build, folder):
    """Configures and builds only the client of this tree at NEXT_VERSION, beside the build under
    test and with its compiler, build type and toolchain; a later run rebuilds what changed."""
    return build_variant(build, folder, NEXT_VERSION)


def build_variant(build, folder, version, definitions=()):
    """Configures and builds only the client of this tree at `version` with the further cache
    definitions ("-DNAME=VALUE"), beside the build under test and with its compiler, build type
    and toolchain; a later run rebuilds what changed."""
    cache = {}
    for line in (pathlib.Path(build) / "CMakeCache.txt").read_text().splitlines():
        name, _, value = line.partition("=")
        cache[name.split(":", 1)[0]] = value
    configure = ["cmake", "-S", str(SOURCE), "-B", str(folder), "-G", cache["CMAKE_GENERATOR"],
                 "-DTAVI_VERSION=" + version, *definitions, "-DTAVI_BUILD_TESTS=OFF", "-DTAVI_SANITIZE=OFF",
                 "-DCMAKE_BUILD_TYPE=" + cache.get("CMAKE_BUILD_TYPE", "RelWithDebInfo")]
    if cache.get("TAVI_WEBVIEW2_SDK"):
        configure.append("-DTAVI_WEBVIEW2_SDK=" + cache["TAVI_WEBVIEW2_SDK"])
    if cache.get("CMAKE_TOOLCHAIN_FILE"):
        configure.append("-DCMAKE_TOOLCHAIN_FILE=" + cache["CMAKE_TOOLCHAIN_FILE"])
    else:
        configure.append("-DCMAKE_CXX_COMPILER=" + cache["CMAKE_CXX_COMPILER"])
    for step in (configure, ["cmake", "--build", str(folder), "--target", "tavi", "-j",
                             os.environ.get("TAVI_NEXT_BUILD_JOBS", "4")]):
        done = subprocess.run(step, capture_output=True, text=True, timeout=HANG_GUARD_SECONDS)
        assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-4000:]
    return folder


def release_key(build):
    """The release key of the signed test builds, kept in the build folder: made once with
    tools/make-signing-key, so that a later run finds those builds up to date. Gives the private
    key file and the public key as the build takes it."""
    folder = pathlib.Path(build) / "release-key"
    key, public = folder / "release.key", folder / "release.pub"
    if not public.exists():
        folder.mkdir(exist_ok=True)
        key.unlink(missing_ok=True)
        made = subprocess.run(["/usr/bin/python3", str(SOURCE / "tools" / "make-signing-key"), str(key)],
                              capture_output=True, text=True, timeout=HANG_GUARD_SECONDS)
        assert made.returncode == 0, made.stderr
        public.write_text(made.stdout)
    return key, public.read_text().strip()


def build_signed_current(build):
    """This tree at the build's own version with the release key built in (in signed-current/
    of the build folder). Gives the build folder and the private key file."""
    key, public = release_key(build)
    folder = build_variant(build, pathlib.Path(build) / "signed-current", release_files(build)["version"],
                           ["-DTAVI_RELEASE_PUBLIC_KEY=" + public])
    return folder, key


@pytest.fixture(scope="session")
def signed_build(build):
    return build_signed_current(build)


@pytest.fixture(scope="session")
def build():
    return pathlib.Path(os.environ["TAVI_BUILD_DIR"])


@pytest.fixture(scope="session")
def next_build(build):
    return build_next_version(build, build / "next-version")


def install_release(release, folder, names):
    """Puts the named files of a release folder into `folder`, as an installed copy."""
    folder.mkdir()
    for name in names:
        shutil.copy2(release / name, folder / name)
    return folder
