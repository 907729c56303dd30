"""tools/run-client.sh with a display, as a developer uses it: pressing installUpdate on the dev
page replaces the copy with this tree built at 0.6.0 and starts it. The script once waited only
for the client it started, so its teardown stopped the dev server and deleted the folder while
the relaunched 0.6.0 copy was starting ("cannot load tavi-desktop: ... cannot open shared object
file"). It builds this tree a second time at 0.6.0 on its first run, so it takes a while."""

import os
import pathlib
import re
import socket
import subprocess
import time

from conftest import WAIT

SOURCE = pathlib.Path(os.environ.get("TAVI_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
BUILD_GUARD = 1800  # the script's builds, the 0.6.0 one from scratch on a first run


def wait_until(predicate, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        assert time.monotonic() < deadline, what
        time.sleep(0.2)


def free_port():
    """A loopback port free now, so that the test runs beside another run of it (or a dev client)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def parent_of(pid):
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    return int(stat[stat.rindex(")") + 2:].split()[1])


def copy_clients(folder):
    """Process ids whose executable is the copy's. A program the client is starting (curl,
    xdg-mime) shows the client's executable until it has executed its own: such a child of a
    client is not a client."""
    found = set()
    for exe in pathlib.Path("/proc").glob("[0-9]*/exe"):
        try:
            if os.readlink(exe) == str(folder / "bin" / "tavi"):
                found.add(int(exe.parent.name))
        except OSError:
            pass
    return sorted(pid for pid in found if parent_of(pid) not in found)


def test_install_update_in_the_dev_client_starts_the_0_6_0_copy_and_the_script_waits_for_it(display, session_bus, x,
                                                                                              tmp_path):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "TAVI_"))}
    env.update(DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=session_bus, NO_AT_BRIDGE="1", HOME=str(tmp_path),
               TAVI_DEV_PORT=str(free_port()))
    output = open(tmp_path / "run-client.log", "w+")
    script = subprocess.Popen(["bash", str(SOURCE / "tools" / "run-client.sh")], env=env, cwd=SOURCE, stdout=output,
                              stderr=subprocess.STDOUT, start_new_session=True)
    try:
        def profile():
            output.seek(0)
            found = re.search(r"^profile:\s+(\S+)", output.read(), re.MULTILINE)
            return pathlib.Path(found.group(1)) if found else None

        folder = wait_until(lambda: script.poll() is None and profile(), "the script started the client", BUILD_GUARD)
        [first] = wait_until(lambda: copy_clients(folder), "the copy's client runs")
        window = x.wait_for_window(first)
        server_log = folder / "dev_server.log"
        wait_until(lambda: "/release/manifest.txt" in server_log.read_text(), "the start-up update check ran")

        x.run("xdotool", "windowactivate", "--sync", str(window))
        x.run("xdotool", "key", "Tab", "Tab", "Return")  # checkUpdate, then installUpdate
        wait_until(lambda: first not in copy_clients(folder), "the updated client ended", 120)
        [second] = wait_until(lambda: copy_clients(folder), "the 0.6.0 copy runs")
        x.wait_for_window(second)
        version = subprocess.run([str(folder / "bin" / "tavi"), "--version"], capture_output=True, text=True,
                                 timeout=WAIT).stdout
        assert version == "tavi 0.6.0\n"
        log = (folder / "config" / "Tavi" / "tavi.log").read_text()
        assert "cannot load tavi-desktop" not in log, log
        assert script.poll() is None, "the script waits for the 0.6.0 client"
        assert folder.exists()

        x.close(x.wait_for_window(second))
        assert script.wait(WAIT) == 0
        assert not folder.exists(), "the folder goes once the last client has ended"
    finally:
        if script.poll() is None:
            os.killpg(script.pid, 15)
            script.wait(WAIT)
        output.close()
