"""What each kind of start loads. "--version" and a hand-over to a running client load no desktop
library and no libcrypto; the windowed start loads the desktop module it carries, and when that
cannot be loaded it logs why and exits 0; without SHA-256 the single-instance service does not
start. The dynamic loader reports the files it loads (LD_DEBUG=files, one report per process)."""

import os
import re
import select
import shutil
import subprocess

import pytest

HANG_GUARD_SECONDS = 60
# Libraries that only the windowed start, or a hash, may bring in; the module's memory file
# appears as /proc/<pid>/fd/<n>.
LATE_LIBRARY = re.compile(r"gtk|gdk|webkit|javascriptcore|libX|glib|gio|gobject|crypto|ssl|^/proc/")


@pytest.fixture
def env(tmp_path):
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environment.update(HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"),
                       XDG_DATA_HOME=str(tmp_path / "data"))
    return environment


def data_folder(env):
    return os.path.join(env["XDG_CONFIG_HOME"], "Tavi")


def loaded_files(report_folder, pid):
    with open(os.path.join(report_folder, f"ld.{pid}")) as f:
        return re.findall(r"file=(\S+)", f.read())


def run_reporting_loads(env, tmp_path, *args):
    reports = tmp_path / "ld-reports"
    reports.mkdir(exist_ok=True)
    process = subprocess.Popen([os.environ["TAVI_BIN"], *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, env=dict(env, LD_DEBUG="files", LD_DEBUG_OUTPUT=str(reports / "ld")))
    stdout, stderr = process.communicate(timeout=HANG_GUARD_SECONDS)
    return process.returncode, stdout, stderr, loaded_files(reports, process.pid)


def read_line(process):
    ready, _, _ = select.select([process.stdout], [], [], HANG_GUARD_SECONDS)
    assert ready, "hang guard: no line from the harness"
    return process.stdout.readline()


@pytest.fixture
def first_client(env):
    process = subprocess.Popen([os.environ["TAVI_SINGLE_INSTANCE_HARNESS"]], env=env, stdout=subprocess.PIPE,
                               text=True, bufsize=1)
    assert read_line(process) == "ready\n"
    yield process
    process.kill()
    process.wait()


def test_the_version_query_loads_no_desktop_library(env, tmp_path):
    code, stdout, _, files = run_reporting_loads(env, tmp_path, "--version")
    assert (code, stdout) == (0, "tavi 0.5.0\n")
    assert files, "the loader reported nothing"
    assert [f for f in files if LATE_LIBRARY.search(f)] == []


def test_a_hand_over_loads_no_desktop_library(env, tmp_path, first_client):
    code, _, stderr, files = run_reporting_loads(env, tmp_path, "tavi://invite/lean")
    assert code == 0, stderr
    assert read_line(first_client) == "ShowWindow tavi://invite/lean\n"
    assert [f for f in files if LATE_LIBRARY.search(f)] == []


def stand_in_folder(tmp_path, library_name):
    """A folder for LD_LIBRARY_PATH in which `library_name` is a shared object that has none of
    the library's symbols."""
    folder = tmp_path / "stand-ins"
    folder.mkdir(exist_ok=True)
    shutil.copy(os.environ["TAVI_TEST_MODULE"], folder / library_name)
    return str(folder)


def test_a_desktop_module_that_cannot_be_loaded_is_logged_and_the_launch_exits_0(env, tmp_path):
    # libXi is one of the module's own dependencies; its stand-in leaves symbols unresolved.
    env = dict(env, LD_LIBRARY_PATH=stand_in_folder(tmp_path, "libXi.so.6"))
    result = subprocess.run([os.environ["TAVI_BIN"], "tavi://invite/lean"], env=env, capture_output=True,
                            text=True, timeout=HANG_GUARD_SECONDS)
    assert result.returncode == 0, result.stderr
    log = open(os.path.join(data_folder(env), "tavi.log")).read()
    failures = [line for line in log.splitlines() if line.startswith("window create failed: ")]
    assert len(failures) == 1, log
    assert failures[0].startswith("window create failed: cannot load tavi-desktop: "), log
    assert "undefined symbol" in failures[0], log


def test_without_libcrypto_the_single_instance_service_does_not_start(env, tmp_path):
    env = dict(env, LD_LIBRARY_PATH=stand_in_folder(tmp_path, "libcrypto.so.3"))
    result = subprocess.run([os.environ["TAVI_SINGLE_INSTANCE_HARNESS"]], env=env, capture_output=True, text=True,
                            timeout=HANG_GUARD_SECONDS)
    assert (result.returncode, result.stdout) == (1, "service did not start\n")
    assert not os.path.exists(os.path.join(data_folder(env), "instance.txt"))
