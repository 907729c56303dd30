"""--check-update of the real client and of the harness with built-in sites on loopback."""

import os
import re
import stat

from conftest import BINARY, free_port, manifest_text, sha256, status_of

CONNECT_REFUSED = re.compile(r"^curl: \(7\) Failed to connect to 127\.0\.0\.1 port (\d+)")


def test_unreachable_primary_site_reports_the_failure_with_moscow_and_exit_2(run):
    primary = "http://127.0.0.1:%d" % free_port()
    result = run.harness(primary, "127.0.0.1:%d" % free_port(), "--check-update")
    assert result.returncode == 2, result.stderr
    assert result.stderr == ""
    status = status_of(result.stdout)
    first, _, second = status["error"].partition("; mirror: ")
    assert CONNECT_REFUSED.match(first) and CONNECT_REFUSED.match(second), status["error"]
    assert status == {
        "ok": False, "error": status["error"], "current_version": "0.5.0", "remote_version": "",
        "manifest_url": primary + "/dl/manifest.txt", "base_url": primary + "/dl/", "mirror": "moscow",
        "update_available": False, "primary": "", "sha256": "",
    }


def test_a_manifest_with_nothing_new_is_ok_without_an_update(run, sites):
    site = sites()
    site.publish("/rel/", "0.5.0", {BINARY: b"some other build"})
    result = run(os.environ["TAVI_BIN"], "--manifest-url=" + site.url("/rel/manifest.txt"), "--check-update")
    assert result.returncode == 0, result.stderr
    status = status_of(result.stdout)
    assert status["ok"] is True and status["update_available"] is False
    assert status["remote_version"] == "0.5.0" and status["mirror"] == "custom"
    assert status["base_url"] == site.url("/rel/")
    assert len(site.requested("/rel/manifest.txt")) == 1
    assert re.fullmatch(r"/rel/manifest\.txt\?t=\d+", site.requested("/rel/manifest.txt")[0])


def test_a_newer_release_over_https_names_its_binary_and_digest(run, sites, certificates):
    primary = sites(certificates["server_context"], host="localhost")
    new_build = b"\x7fELF pretend build 0.6.0"
    primary.publish("/dl/", "v0.6.0", {BINARY: new_build, "notes.txt": b"hello"})
    result = run.harness("https://" + primary.authority, "127.0.0.1:%d" % free_port(), "--check-update")
    assert result.returncode == 0, result.stderr
    status = status_of(result.stdout)
    assert status["ok"] is True and status["update_available"] is True
    assert status["remote_version"] == "0.6.0"
    assert status["manifest_url"] == primary.url("/dl/manifest.txt")
    assert status["mirror"] == "moscow"
    assert status["primary"] == BINARY and status["sha256"] == sha256(new_build)


def test_a_manifest_opening_with_a_byte_order_mark_names_its_version(run, sites):
    site = sites()
    new_build = b"\x7fELF pretend build 0.6.0"
    site.publish("/", "0.6.0", {BINARY: new_build})
    site.files["/manifest.txt"] = b"\xef\xbb\xbf" + site.files["/manifest.txt"]
    result = run(os.environ["TAVI_BIN"], "--manifest-url=" + site.url("/manifest.txt"), "--check-update")
    status = status_of(result.stdout)
    assert result.returncode == 0 and status["remote_version"] == "0.6.0", status
    assert status["update_available"] is True and status["sha256"] == sha256(new_build)


def test_the_running_binary_itself_is_no_update(run, sites, client_bytes):
    site = sites()
    site.publish("/", "0.6.0", {BINARY: client_bytes})
    result = run(os.environ["TAVI_BIN"], "--manifest-url", site.url("/manifest.txt"), "--check-update")
    status = status_of(result.stdout)
    assert result.returncode == 0 and status["ok"] is True and status["update_available"] is False


def test_primary_down_and_mirror_serving_reads_the_mirror(run, sites, certificates):
    mirror = sites(certificates["server_context"])
    mirror.publish("/tavi/", "0.6.0", {BINARY: b"new"})
    result = run.harness("https://localhost:%d" % free_port(), mirror.authority, "--check-update")
    assert result.returncode == 0, result.stderr
    status = status_of(result.stdout)
    assert status["ok"] is True and status["update_available"] is True
    assert status["manifest_url"] == mirror.url("/tavi/manifest.txt")
    assert status["mirror"] == "london"
    assert status["base_url"] == mirror.url("/tavi/") and status["base_url"].endswith("/tavi/")


def test_a_stalled_primary_body_gives_way_to_the_mirror(run, sites, certificates):
    primary = sites(certificates["server_context"], host="localhost")
    primary.faults["/dl/manifest.txt"] = ("stall",)
    mirror = sites(certificates["server_context"])
    mirror.publish("/tavi/", "0.6.0", {BINARY: b"new"})
    result = run.harness("https://" + primary.authority, mirror.authority, "--check-update")
    status = status_of(result.stdout)
    assert result.returncode == 0 and status["mirror"] == "london", status


def test_both_sites_failing_join_their_errors(run, sites, certificates):
    primary = sites(certificates["server_context"], host="localhost")
    mirror = sites(certificates["server_context"])
    primary.faults["/dl/manifest.txt"] = ("404",)
    result = run.harness("https://" + primary.authority, mirror.authority, "--check-update")
    assert result.returncode == 2
    status = status_of(result.stdout)
    not_found = "curl: (22) The requested URL returned error: 404"
    assert status["error"] == not_found + "; mirror: " + not_found
    assert status["manifest_url"] == primary.url("/dl/manifest.txt") and status["mirror"] == "moscow"


def test_a_redirected_manifest_is_followed(run, sites):
    site = sites()
    site.publish("/new/", "0.6.0", {BINARY: b"new"})
    site.faults["/old/manifest.txt"] = ("redirect", "/new/manifest.txt")
    result = run(os.environ["TAVI_BIN"], "--manifest-url=" + site.url("/old/manifest.txt"), "--check-update")
    status = status_of(result.stdout)
    assert result.returncode == 0 and status["update_available"] is True
    # The release files are still looked for beside the URL the client was given.
    assert status["base_url"] == site.url("/old/")


def test_a_manifest_without_file_lines_is_invalid(run, sites):
    site = sites()
    site.files["/manifest.txt"] = b"# version: 0.6.0\n# nothing here\n"
    result = run(os.environ["TAVI_BIN"], "--manifest-url=" + site.url("/manifest.txt"), "--check-update")
    assert result.returncode == 2
    assert status_of(result.stdout)["error"] == "manifest.txt is empty or invalid"


def write_recording_curl(folder, script_body):
    curl = folder / "curl"
    curl.write_text("#!/bin/sh\n" + script_body)
    curl.chmod(curl.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    return curl


def test_a_refused_manifest_url_starts_no_transfer_tool(run, installed_client, sites):
    folder = installed_client.parent
    log = folder / "curl-runs.txt"
    write_recording_curl(folder, 'echo "$@" >> "%s"\nexec /usr/bin/curl "$@"\n' % log)

    refused = run(installed_client, "--manifest-url=ftp://127.0.0.1/manifest.txt", "--check-update")
    assert refused.returncode == 2
    status = status_of(refused.stdout)
    assert status["ok"] is False and status["error"] == "manifest URL must use https://"
    assert status["manifest_url"] == "ftp://127.0.0.1/manifest.txt"
    assert not log.exists()

    # The same client does use the tool beside it for an acceptable URL.
    site = sites()
    site.publish("/", "0.5.0", {BINARY: b"x"})
    accepted = run(installed_client, "--manifest-url=" + site.url("/manifest.txt"), "--check-update")
    assert accepted.returncode == 0, accepted.stdout
    assert log.read_text().startswith("-fsSL --proto =https,http --proto-redir =https,http --connect-timeout 5 --speed-limit 4096 "
                                      "--speed-time 12 --max-time 10 " + site.url("/manifest.txt?t="))


def test_quotes_and_backslashes_in_texts_are_escaped(run, installed_client):
    write_recording_curl(installed_client.parent, r"""printf '%s\n' 'refused "loudly" at C:\temp\x' >&2""" + "\nexit 22\n")
    url = 'https://127.0.0.1/a"b\\c/manifest.txt'
    result = run(installed_client, "--manifest-url=" + url, "--check-update")
    assert result.returncode == 2
    assert '"error":"refused \\"loudly\\" at C:\\\\temp\\\\x"' in result.stdout
    status = status_of(result.stdout)
    assert status["error"] == 'refused "loudly" at C:\\temp\\x'
    assert status["manifest_url"] == url


def test_check_update_wins_over_apply_update(run, sites, installed_client):
    site = sites()
    site.publish("/", "0.6.0", {BINARY: b"new"})
    before = installed_client.read_bytes()
    result = run(installed_client, "--apply-update", "--check-update", "--manifest-url=" + site.url("/manifest.txt"))
    assert result.returncode == 0
    assert status_of(result.stdout)["update_available"] is True
    assert installed_client.read_bytes() == before
    assert site.requested("/" + BINARY) == []


def test_a_redirect_from_https_to_plain_http_is_refused_for_the_manifest_and_for_a_file(run, sites, certificates,
                                                                                       installed_client, client_bytes):
    # Whoever sits on the plain-HTTP leg could otherwise hand out the manifest or a release file.
    secure = sites(certificates["server_context"], host="localhost")
    plain = sites()
    new_build = client_bytes + b"\0release 0.6.0"
    plain.publish("/rel/", "0.6.0", {BINARY: new_build})
    secure.faults["/moved/manifest.txt"] = ("redirect", plain.url("/rel/manifest.txt"))
    checked = run(installed_client, "--manifest-url=" + secure.url("/moved/manifest.txt"), "--check-update")
    assert checked.returncode == 2, checked.stdout
    assert "http" in status_of(checked.stdout)["error"].lower() and plain.requests == [], checked.stdout

    secure.publish("/rel/", "0.6.0", {BINARY: new_build})
    secure.faults["/rel/" + BINARY] = ("redirect", plain.url("/rel/" + BINARY))
    applied = run(installed_client, "--apply-update", "--no-relaunch", "--manifest-url=" + secure.url("/rel/manifest.txt"))
    assert applied.returncode == 1, applied.stdout
    assert applied.stderr.startswith("update failed: HTTP error attempt 3: "), applied.stderr
    assert plain.requests == [] and installed_client.read_bytes() == client_bytes
