"""--apply-update of the real client: file swap with backups, verification, mirror fallback for
release files, relaunch, and the clean-up at the next start."""

import os
import pathlib
import re
import subprocess
import time

import pytest

from conftest import BINARY, HANG_GUARD_SECONDS, MODULE, free_port, sha256, wait_for_file

RELAUNCH_RECORDER = b"""#!/bin/sh
# Stands in for the new release: writes down how it was started.
{ echo "$#"; for a in "$@"; do echo "$a"; done; pwd; } > "$(dirname "$0")/relaunched.tmp"
mv "$(dirname "$0")/relaunched.tmp" "$(dirname "$0")/relaunched.txt"
"""


def newer_client(client_bytes):
    """A runnable client whose bytes (and so digest) differ from the running one."""
    return client_bytes + b"\0release 0.6.0"


def test_no_relaunch_installs_the_new_binary_beside_a_backup(run, sites, installed_client, client_bytes):
    site = sites()
    new_build = newer_client(client_bytes)
    site.publish("/rel/", "0.6.0", {BINARY: new_build})
    result = run(installed_client, "--apply-update", "--no-relaunch", "--manifest-url=" + site.url("/rel/manifest.txt"))
    assert result.returncode == 0, result.stderr
    assert result.stdout == "updated to 0.6.0 (%s)\n" % installed_client
    assert result.stderr == ""
    assert installed_client.read_bytes() == new_build
    assert (installed_client.parent / (BINARY + ".old")).read_bytes() == client_bytes
    assert not (installed_client.parent / (BINARY + ".update")).exists()
    assert os.access(installed_client, os.X_OK)
    [fetch] = site.requested("/rel/" + BINARY)
    assert fetch == "/rel/%s?v=%s" % (BINARY, sha256(new_build)[:12])

    # The installed client runs, and its start removes the backup.
    version = run(installed_client, "--version")
    assert version.stdout == "tavi 0.5.0\n"
    assert not (installed_client.parent / (BINARY + ".old")).exists()


@pytest.mark.parametrize("name", [BINARY, MODULE])
def test_a_start_removes_leftover_files_and_leaves_folders_of_those_names(run, installed_client, name):
    folder = installed_client.parent
    for suffix in (".old", ".update", ".part"):
        (folder / (name + suffix)).write_bytes(b"left over")
    blocking = folder / (name + ".old")
    result = run(installed_client, "--check-update", "--manifest-url=ftp://x/")
    assert result.returncode == 2
    for suffix in (".old", ".update", ".part"):
        assert not (folder / (name + suffix)).exists(), suffix

    blocking.mkdir()
    (blocking / "inside").write_text("kept")
    run(installed_client, "--version")
    assert (blocking / "inside").read_text() == "kept"


def test_a_release_that_changes_the_module_swaps_it_first_beside_a_backup(run, sites, installed_release,
                                                                         client_bytes, module_bytes):
    site = sites()
    folder = installed_release.parent
    new_build, new_module = newer_client(client_bytes), module_bytes + b"\0release 0.6.0"
    site.publish("/rel/", "0.6.0", {BINARY: new_build, MODULE: new_module})
    result = run(installed_release, "--apply-update", "--no-relaunch", "--manifest-url=" + site.url("/rel/manifest.txt"))
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    assert result.stdout == "updated to 0.6.0 (%s)\n" % installed_release
    assert (folder / MODULE).read_bytes() == new_module
    assert (folder / (MODULE + ".old")).read_bytes() == module_bytes
    assert installed_release.read_bytes() == new_build
    assert not (folder / (MODULE + ".update")).exists()
    fetches = [r for r in site.requests if not r.startswith("/rel/manifest.txt")]
    assert fetches == ["/rel/%s?v=%s" % (MODULE, sha256(new_module)[:12]),
                       "/rel/%s?v=%s" % (BINARY, sha256(new_build)[:12])]

    # The next start removes both backups.
    assert run(installed_release, "--version").stdout == "tavi 0.5.0\n"
    assert not (folder / (MODULE + ".old")).exists() and not (folder / (BINARY + ".old")).exists()


def test_a_module_entry_in_other_letter_case_replaces_the_module_itself(run, sites, installed_release,
                                                                        client_bytes, module_bytes):
    site = sites()
    folder = installed_release.parent
    new_build, new_module = newer_client(client_bytes), module_bytes + b"\0release 0.6.0"
    site.publish("/rel/", "0.6.0", {BINARY: new_build, MODULE.upper(): new_module})
    result = run(installed_release, "--apply-update", "--no-relaunch", "--manifest-url=" + site.url("/rel/manifest.txt"))
    assert result.returncode == 0, result.stderr
    assert (folder / MODULE).read_bytes() == new_module
    assert sorted(os.listdir(folder)) == sorted([BINARY, BINARY + ".old", MODULE, MODULE + ".old"])


def test_a_release_with_the_same_module_leaves_it_in_place(run, sites, installed_release, client_bytes,
                                                           module_bytes):
    site = sites()
    folder = installed_release.parent
    new_build = newer_client(client_bytes)
    site.publish("/rel/", "0.6.0", {BINARY: new_build, MODULE: module_bytes})
    result = run(installed_release, "--apply-update", "--no-relaunch", "--manifest-url=" + site.url("/rel/manifest.txt"))
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    assert installed_release.read_bytes() == new_build
    assert (folder / MODULE).read_bytes() == module_bytes
    assert not (folder / (MODULE + ".old")).exists()
    assert site.requested("/rel/" + MODULE) == []


def test_a_module_that_cannot_be_swapped_stops_the_update_before_the_binary(run, sites, installed_release,
                                                                            client_bytes, module_bytes):
    site = sites()
    folder = installed_release.parent
    site.publish("/", "0.6.0", {BINARY: newer_client(client_bytes), MODULE: module_bytes + b"\0release 0.6.0"})
    (folder / (MODULE + ".old")).mkdir()
    (folder / (MODULE + ".old") / "keep").write_text("x")
    result = run(installed_release, "--apply-update", "--no-relaunch", "--manifest-url=" + site.url("/manifest.txt"))
    assert result.returncode == 1
    assert re.fullmatch(r"update failed: rename %s to \.old failed: .+ \(os error \d+\)\n" % re.escape(
        str(folder / MODULE)), result.stderr), result.stderr
    assert (folder / MODULE).read_bytes() == module_bytes
    assert installed_release.read_bytes() == client_bytes
    # Both were staged before the first swap; the next start removes what was not swapped in.
    assert sorted(os.listdir(folder)) == sorted([BINARY, BINARY + ".update", MODULE, MODULE + ".old",
                                                 MODULE + ".update"])


def test_nothing_newer_is_up_to_date(run, sites, installed_client):
    site = sites()
    site.publish("/", "0.5.0", {BINARY: b"whatever"})
    result = run(installed_client, "--apply-update", "--manifest-url=" + site.url("/manifest.txt"))
    assert (result.returncode, result.stdout, result.stderr) == (0, "up to date (0.5.0)\n", "")


def test_a_failed_check_is_exit_2_on_standard_error(run, installed_client):
    result = run(installed_client, "--apply-update", "--manifest-url=http://x.example/manifest.txt")
    assert (result.returncode, result.stdout) == (2, "")
    assert result.stderr == "update check failed: manifest URL must use https://\n"


def test_a_digest_that_never_matches_fails_after_three_attempts(run, sites, installed_client, client_bytes):
    site = sites()
    site.publish("/", "0.6.0", {BINARY: newer_client(client_bytes)})
    site.faults["/" + BINARY] = ("wrong", b"tampered bytes")
    result = run(installed_client, "--apply-update", "--no-relaunch", "--manifest-url=" + site.url("/manifest.txt"))
    assert (result.returncode, result.stdout) == (1, "")
    expected = sha256(newer_client(client_bytes))[:12]
    assert result.stderr == "update failed: SHA-256 mismatch on attempt 3: got %s, expected %s\n" % (
        sha256(b"tampered bytes")[:12], expected)
    assert len(site.requested("/" + BINARY)) == 3
    assert not (installed_client.parent / (BINARY + ".update")).exists()
    assert installed_client.read_bytes() == client_bytes


def test_a_backup_name_taken_by_a_folder_stops_the_swap(run, sites, installed_client, client_bytes):
    site = sites()
    site.publish("/", "0.6.0", {BINARY: newer_client(client_bytes)})
    backup = installed_client.parent / (BINARY + ".old")
    backup.mkdir()
    (backup / "keep").write_text("x")
    result = run(installed_client, "--apply-update", "--no-relaunch", "--manifest-url=" + site.url("/manifest.txt"))
    assert result.returncode == 1
    assert re.fullmatch(r"update failed: rename %s to \.old failed: .+ \(os error \d+\)\n" % re.escape(str(installed_client)),
                        result.stderr), result.stderr
    assert installed_client.read_bytes() == client_bytes
    # The verified staged file stays for the next start to remove.
    assert (installed_client.parent / (BINARY + ".update")).read_bytes() == newer_client(client_bytes)


def test_release_files_fall_back_to_the_mirror(run, sites, certificates, tmp_path, client_bytes):
    primary = sites(certificates["server_context"], host="localhost")
    mirror = sites(certificates["server_context"])
    new_build = newer_client(client_bytes)
    primary.publish("/dl/", "0.6.0", {BINARY: new_build})
    primary.faults["/dl/" + BINARY] = ("404",)
    mirror.publish("/tavi/", "0.6.0", {BINARY: new_build})
    target = tmp_path / "stand-in"
    target.write_bytes(b"old")
    result = run.harness("https://" + primary.authority, mirror.authority, "--apply-update", "--no-relaunch",
                         executable=target)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "updated to 0.6.0 (%s)\n" % target
    assert target.read_bytes() == new_build
    assert len(primary.requested("/dl/" + BINARY)) == 3 and len(mirror.requested("/tavi/" + BINARY)) == 1


def test_release_files_missing_on_both_sites_join_the_errors(run, sites, certificates, tmp_path):
    mirror = sites(certificates["server_context"])
    mirror.publish("/tavi/", "0.6.0", {BINARY: b"new"})
    mirror.faults["/tavi/" + BINARY] = ("404",)
    dead_primary = free_port()
    target = tmp_path / "stand-in"
    target.write_bytes(b"old")
    result = run.harness("https://localhost:%d" % dead_primary, mirror.authority, "--apply-update", executable=target)
    assert result.returncode == 1
    # The manifest came from the mirror, so the mirror is tried first for the files.
    first, _, second = result.stderr.partition("; mirror: ")
    assert first == "update failed: HTTP error attempt 3: curl: (22) The requested URL returned error: 404"
    assert second.startswith("HTTP error attempt 3: curl: (7) Failed to connect to localhost port %d" % dead_primary)
    assert target.read_bytes() == b"old"


def test_relaunch_starts_the_installed_client_with_only_the_cleanup_option_in_its_folder(run, sites, installed_client,
                                                                                      tmp_path):
    site = sites()
    site.publish("/", "0.6.0", {BINARY: RELAUNCH_RECORDER})
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    result = run(installed_client, "--apply-update", "--manifest-url=" + site.url("/manifest.txt"), cwd=elsewhere)
    assert (result.returncode, result.stdout, result.stderr) == (0, "updated to 0.6.0 (%s)\n" % installed_client, "")
    recorded = wait_for_file(installed_client.parent / "relaunched.txt").splitlines()
    assert recorded == ["1", "--post-update-cleanup", str(installed_client.parent)]


def test_an_installed_client_that_cannot_be_started_is_exit_3_after_the_updated_line(run, sites, installed_client):
    site = sites()
    not_a_program = b"\0\0 neither an ELF image nor a script"
    site.publish("/", "0.6.0", {BINARY: not_a_program})
    result = run(installed_client, "--apply-update", "--manifest-url=" + site.url("/manifest.txt"))
    assert result.returncode == 3, result.stderr
    assert result.stdout == "updated to 0.6.0 (%s)\n" % installed_client
    assert result.stderr == "relaunch failed: Exec format error (os error 8)\n"
    # The new files stay installed; the next start would run them.
    assert installed_client.read_bytes() == not_a_program
    assert (installed_client.parent / (BINARY + ".old")).exists()


def test_a_manifest_or_file_past_its_limit_is_stopped_early_with_the_error(run, sites, installed_client, client_bytes):
    site = sites()
    site.publish("/rel/", "0.6.0", {BINARY: newer_client(client_bytes)})
    site.faults["/endless/manifest.txt"] = ("endless",)
    site.faults["/rel/" + BINARY] = ("endless",)
    limits = ["--manifest-limit=%d" % (256 * 1024), "--file-limit=%d" % (1024 * 1024)]
    unused = "127.0.0.1:%d" % free_port()

    checked = run.harness("http://" + unused, unused, "--manifest-url=" + site.url("/endless/manifest.txt"),
                          "--check-update", limits=limits)
    assert checked.returncode == 2
    assert '"error":"manifest larger than 262144 bytes: transfer stopped"' in checked.stdout, checked.stdout

    applied = run.harness("http://" + unused, unused, "--manifest-url=" + site.url("/rel/manifest.txt"),
                          "--apply-update", "--no-relaunch", executable=installed_client, limits=limits)
    assert applied.returncode == 1
    assert applied.stderr == "update failed: file larger than 1048576 bytes on attempt 1: transfer stopped\n"
    assert len(site.requested("/rel/" + BINARY)) == 1, "an attempt past the limit is not repeated"
    assert sorted(os.listdir(installed_client.parent)) == [BINARY]
    assert installed_client.read_bytes() == client_bytes

    # Each transfer ended soon after its limit, far short of the stream's own end.
    deadline = time.monotonic() + HANG_GUARD_SECONDS
    while len(site.streamed) < 2 and time.monotonic() < deadline:
        time.sleep(0.05)
    assert sorted(site.streamed) == ["/endless/manifest.txt", "/rel/" + BINARY]
    for path, sent in site.streamed.items():
        assert sent < 32 * 1024 * 1024, (path, sent)


def test_an_installation_record_is_settled_only_once_its_installer_has_ended(run, installed_release, client_bytes,
                                                                            module_bytes):
    # A running client is swapping (its record names it) while another launch starts: that
    # start leaves the swap alone. Once the installer is gone, the next start moves the module's
    # backup back, since the executable is not the one recorded.
    folder = installed_release.parent
    (folder / MODULE).write_bytes(b"the new module")
    (folder / (MODULE + ".old")).write_bytes(module_bytes)
    installer = subprocess.Popen(["sleep", "300"])
    try:
        record = folder / (BINARY + ".installing")
        record.write_text("%s %d\n" % (sha256(b"the new executable"), installer.pid))
        assert run(installed_release, "--version").returncode == 0
        assert (folder / MODULE).read_bytes() == b"the new module"
        assert record.exists() and (folder / (MODULE + ".old")).exists()
    finally:
        installer.kill()
        installer.wait()
    assert run(installed_release, "--version").returncode == 0
    assert (folder / MODULE).read_bytes() == module_bytes
    assert sorted(os.listdir(folder)) == [BINARY, MODULE]
    assert installed_release.read_bytes() == client_bytes


def start_time_of(pid):
    """The process's start time as /proc/<pid>/stat gives it (clock ticks since boot)."""
    stat = pathlib.Path("/proc/%d/stat" % pid).read_text()
    return int(stat[stat.rindex(")") + 2:].split()[19])


@pytest.mark.parametrize("record_of, kept", [
    # The installer itself, named by its id and start time: its swap is left alone.
    (lambda p, folder: "%d %d" % (p.pid, start_time_of(p.pid)), True),
    # The id of a live process that started at another time: not the installer.
    (lambda p, folder: "%d %d" % (p.pid, start_time_of(p.pid) + 1), False),
    # A record of an earlier build (id only) older than the live process with that id: the id
    # was reused, the installer is gone.
    (lambda p, folder: "%d" % p.pid, False),
], ids=["installer", "same id, other start", "earlier build's record, id reused"])
def test_a_record_naming_a_process_that_is_not_its_installer_is_settled(run, installed_release, module_bytes,
                                                                       record_of, kept):
    folder = installed_release.parent
    (folder / MODULE).write_bytes(b"the new module")
    (folder / (MODULE + ".old")).write_bytes(module_bytes)
    record = folder / (BINARY + ".installing")
    other = subprocess.Popen(["sleep", "300"])
    try:
        record.write_text("%s %s\n" % (sha256(b"the new executable"), record_of(other, folder)))
        an_hour_ago = time.time() - 3600
        os.utime(record, (an_hour_ago, an_hour_ago))
        assert run(installed_release, "--version").returncode == 0
        assert record.exists() == kept
        assert (folder / MODULE).read_bytes() == (b"the new module" if kept else module_bytes)
    finally:
        other.kill()
        other.wait()


def test_each_swapped_file_reaches_the_disk_before_its_rename_and_the_folder_after(run, sites, installed_release,
                                                                                  client_bytes, module_bytes):
    # After a power cut a renamed file must hold its data, and the renames themselves must stay.
    site = sites()
    folder = installed_release.parent
    site.publish("/rel/", "0.6.0", {BINARY: newer_client(client_bytes), MODULE: module_bytes + b"\0release 0.6.0"})
    trace = folder.parent / "trace.txt"
    # LeakSanitizer cannot run under ptrace: strace gives the traced client leak detection off.
    result = run("strace", "-f", "-y", "-qq", "-o", trace, "-e", "signal=none", "-E", "ASAN_OPTIONS=detect_leaks=0",
                 "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                 installed_release, "--apply-update", "--no-relaunch", "--manifest-url=" + site.url("/rel/manifest.txt"))
    assert result.returncode == 0, result.stderr
    calls = [line.split(None, 1)[1] for line in trace.read_text().splitlines() if "resumed" not in line]
    for name in (MODULE, BINARY):
        staged, target = str(folder / (name + ".update")), str(folder / name)
        [renamed] = [i for i, c in enumerate(calls) if c.startswith("rename") and '"%s"' % staged in c]
        file_flushes = [i for i, c in enumerate(calls) if c.startswith("fsync(") and "<%s>) = 0" % staged in c]
        folder_flushes = [i for i, c in enumerate(calls) if c.startswith("fsync(") and c.endswith("<%s>) = 0" % folder)]
        assert any(i < renamed for i in file_flushes), ("no flush of %s before its rename" % name, calls)
        assert any(i > renamed for i in folder_flushes), ("no flush of the folder after %s's rename" % name, calls)


def test_a_full_disk_during_a_download_is_reported_as_such(run, sites, tmp_path, client_bytes):
    # The client's folder is a file system just big enough for the client itself (a tmpfs in a
    # mount namespace of its own), so the new build cannot be written beside it.
    probe = subprocess.run(["unshare", "-rm", "true"], capture_output=True)
    if probe.returncode != 0:
        pytest.skip("no mount namespace here: %s" % probe.stderr.decode().strip())
    site = sites()
    site.publish("/rel/", "0.6.0", {BINARY: newer_client(client_bytes)})
    small = tmp_path / "small"
    small.mkdir()
    script = ('mount -t tmpfs -o size=%d tmpfs "$1" && cp "$2" "$1/tavi" && '
              'exec "$1/tavi" --apply-update --no-relaunch --manifest-url="$3"') % (len(client_bytes) + 256 * 1024)
    result = run("unshare", "-rm", "sh", "-c", script, "sh", small, os.environ["TAVI_BIN"], site.url("/rel/manifest.txt"))
    assert result.returncode == 1, result.stderr
    assert result.stderr == "update failed: not enough space to download %s\n" % BINARY
    assert len(site.requested("/rel/" + BINARY)) == 1, "a full disk is not tried again"
