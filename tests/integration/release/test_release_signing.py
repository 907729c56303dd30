"""The release key: tools/make-signing-key makes a key pair, tools/make-release --signing-key signs
the release's manifest with it, and the client with the public half built in (through the
updater harness's settings) accepts exactly that signature. A key file others may read, a missing
one and one that is no P-256 key are refused before anything is written."""

import os
import stat
import subprocess
import sys

import pytest

from conftest import SOURCE, make_release, status_of

MAKE_SIGNING_KEY = SOURCE / "tools" / "make-signing-key"
BASE = "/dl/"


def make_signing_key(path):
    return subprocess.run([sys.executable, str(MAKE_SIGNING_KEY), str(path)], capture_output=True, text=True)


@pytest.fixture(scope="module")
def key_pair(tmp_path_factory):
    path = tmp_path_factory.mktemp("key") / "release.key"
    made = make_signing_key(path)
    assert made.returncode == 0, made.stderr
    return path, made.stdout.strip()


@pytest.fixture
def run_harness(run):
    def check(site, public_key):
        return run.harness("https://msk.tavi.example", "127.0.0.1:1", "--check-update",
                           "--manifest-url=" + site.url(BASE + "manifest.txt"), release_public_key=public_key)
    return check


def test_the_key_tool_writes_an_owner_only_key_and_prints_its_public_point(key_pair, tmp_path):
    path, public_key = key_pair
    assert stat.S_IMODE(path.stat().st_mode) == 0o600
    assert path.read_text().startswith("-----BEGIN PRIVATE KEY-----")
    assert len(public_key) == 88 and public_key.startswith("B") and public_key.endswith("=")

    existing = tmp_path / "existing.key"
    existing.write_text("keep me")
    again = make_signing_key(existing)
    assert again.returncode == 2 and again.stdout == ""
    assert again.stderr == "make-signing-key: %s already exists; a key is never overwritten\n" % existing
    assert existing.read_text() == "keep me"


def test_a_signed_release_passes_the_clients_check_under_its_key_only(build, key_pair, tmp_path, run_harness, sites):
    path, public_key = key_pair
    out = tmp_path / "release"
    made = make_release(build, out, "https://localhost:8443/dl/", "--signing-key", path)
    assert made.returncode == 0, made.stderr
    assert (out / "manifest.txt.sig").read_bytes().endswith(b"\n")
    assert stat.S_IMODE((out / "manifest.txt.sig").stat().st_mode) == 0o644

    site = sites()
    for file in out.iterdir():
        site.files[BASE + file.name] = file.read_bytes()
    checked = run_harness(site, public_key)
    assert checked.returncode == 0 and status_of(checked.stdout)["ok"] is True, checked.stdout

    other = make_signing_key(tmp_path / "other.key").stdout.strip()
    refused = status_of(run_harness(site, other).stdout)
    assert refused["error"] == "the manifest's signature does not match the release key"

    # Writing the same release again keeps the folder as it is, signature included.
    before = {p.name: p.read_bytes() for p in out.iterdir()}
    again = make_release(build, out, "https://localhost:8443/dl/", "--signing-key", path)
    assert again.returncode == 0, again.stderr
    assert {p.name: p.read_bytes() for p in out.iterdir()} == before


def p384_key(path):
    subprocess.run(["openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384", "-out", str(path)],
                   check=True, capture_output=True)
    os.chmod(path, 0o600)


@pytest.mark.parametrize("case", ["readable by group", "readable by others", "missing", "not a key", "P-384 key"])
def test_a_key_file_that_cannot_sign_is_refused_before_anything_is_written(build, key_pair, tmp_path, case):
    key = tmp_path / "release.key"
    if case.startswith("readable"):
        key.write_bytes(key_pair[0].read_bytes())
        key.chmod(0o640 if case == "readable by group" else 0o604)
        refusal = " is readable by other users (mode %s); make it readable by its owner alone: chmod 600 %s" % (
            "0640" if case == "readable by group" else "0604", key)
    elif case == "missing":
        refusal = ": No such file or directory"
    elif case == "not a key":
        key.write_text("-----BEGIN PRIVATE KEY-----\nbm90IGEga2V5\n-----END PRIVATE KEY-----\n")
        key.chmod(0o600)
        refusal = " is not an unencrypted P-256 (prime256v1) private key in PEM form"
    else:
        p384_key(key)
        refusal = " is not an unencrypted P-256 (prime256v1) private key in PEM form"
    out = tmp_path / "release"
    made = make_release(build, out, "https://localhost:8443/dl/", "--signing-key", key)
    assert made.returncode == 2 and made.stdout == ""
    assert made.stderr == "make-release: signing key %s%s\n" % (key, refusal)
    assert not out.exists()


def test_a_linux_release_has_nothing_to_sign_with_authenticode(build, tmp_path):
    pfx = tmp_path / "signer.pfx"
    pfx.write_bytes(b"not read")
    refused = make_release(build, tmp_path / "out", "https://localhost:1/", "--authenticode-cert", pfx)
    assert (refused.returncode, refused.stderr) == (
        2, "make-release: a Linux release has no Windows executable to sign with Authenticode\n")
    assert not (tmp_path / "out").exists()
