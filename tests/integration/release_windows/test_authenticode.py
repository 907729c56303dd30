"""Authenticode signatures of the Windows binaries: tools/make-release --authenticode-cert signs
tavi.exe before its digest goes into the manifest, tools/make-package windows signs the
installer; both are checked with osslsigncode verify against a throwaway test CA made here, and
against another CA, which must not vouch for them."""

import os
import subprocess
import zipfile

import pytest

from conftest import SOURCE, make_release, sha256, wine

PASSWORD = "test pfx password"


def openssl(folder, *args):
    subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)


def make_ca(folder, name):
    openssl(folder, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".pem",
            "-days", "2", "-subj", "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign")
    return folder / (name + ".pem")


@pytest.fixture(scope="module")
def certificate(tmp_path_factory):
    """A code-signing certificate issued by a throwaway CA, in a password-protected .pfx file."""
    folder = tmp_path_factory.mktemp("authenticode")
    ca = make_ca(folder, "Tavi test CA")
    openssl(folder, "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer.key", "-out", "signer.csr",
            "-subj", "/CN=Tavi test signer")
    (folder / "signer.ext").write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                       "extendedKeyUsage=codeSigning\n")
    openssl(folder, "x509", "-req", "-in", "signer.csr", "-CA", ca.name, "-CAkey", "Tavi test CA.key",
            "-CAcreateserial", "-out", "signer.pem", "-days", "2", "-extfile", "signer.ext")
    openssl(folder, "pkcs12", "-export", "-out", "signer.pfx", "-inkey", "signer.key", "-in", "signer.pem",
            "-passout", "pass:" + PASSWORD)
    (folder / "password").write_text(PASSWORD + "\n")
    return {"pfx": folder / "signer.pfx", "password_file": folder / "password", "ca": ca,
            "other_ca": make_ca(folder, "Another CA")}


def verified(path, ca):
    done = subprocess.run(["osslsigncode", "verify", "-CAfile", str(ca), "-in", str(path)], capture_output=True,
                          text=True)
    return done.returncode == 0


def signed_release(build, stand_in, out, certificate, *password):
    return make_release(build, out, "https://localhost:8443/dl/", "--test-loader-stand-in", stand_in,
                        "--authenticode-cert", certificate["pfx"], *password)


def test_the_release_tool_signs_tavi_exe_before_its_digest_is_listed(build, stand_in, tmp_path, certificate):
    release = tmp_path / "release"
    made = signed_release(build, stand_in, release, certificate,
                          "--authenticode-password-file", certificate["password_file"])
    assert made.returncode == 0, made.stderr
    assert PASSWORD not in made.stdout + made.stderr
    exe = release / "tavi.exe"
    assert verified(exe, certificate["ca"])
    assert not verified(exe, certificate["other_ca"])
    assert not verified(build / "src/main/tavi.exe", certificate["ca"])
    assert sha256(exe.read_bytes()) + "  tavi.exe" in (release / "manifest.txt").read_text().splitlines()
    # Still the client.
    (tmp_path / "app").mkdir()
    for name in ("tavi.exe", "WebView2Loader.dll"):
        (tmp_path / "app" / name).write_bytes((release / name).read_bytes())
    version = wine(tmp_path / "app" / "tavi.exe", "--version", cwd=tmp_path / "app")
    assert version.stdout.startswith("tavi ")

    # The password may come from the environment instead.
    os.environ["TAVI_AUTHENTICODE_PASSWORD"] = PASSWORD
    try:
        from_environment = signed_release(build, stand_in, tmp_path / "again", certificate)
    finally:
        del os.environ["TAVI_AUTHENTICODE_PASSWORD"]
    assert from_environment.returncode == 0, from_environment.stderr
    assert verified(tmp_path / "again" / "tavi.exe", certificate["ca"])


def test_a_wrong_password_is_refused_and_writes_nothing(build, stand_in, tmp_path, certificate):
    wrong = tmp_path / "wrong"
    wrong.write_text("not the password\n")
    refused = signed_release(build, stand_in, tmp_path / "release", certificate, "--authenticode-password-file", wrong)
    assert refused.returncode == 2
    assert refused.stderr.startswith("make-release: signing tavi.exe with %s failed" % certificate["pfx"])
    assert "not the password" not in refused.stderr
    assert not (tmp_path / "release").exists()


def test_the_package_tool_signs_the_installer(build, stand_in, tmp_path, certificate):
    release = tmp_path / "release"
    assert signed_release(build, stand_in, release, certificate,
                          "--authenticode-password-file", certificate["password_file"]).returncode == 0
    out = tmp_path / "packages"
    made = subprocess.run(["/usr/bin/python3", str(SOURCE / "tools/make-package"), "windows", "--release",
                           str(release), "--out", str(out), "--authenticode-cert", str(certificate["pfx"]),
                           "--authenticode-password-file", str(certificate["password_file"])],
                          capture_output=True, text=True)
    assert made.returncode == 0, made.stderr
    [package_zip, installer] = [line for line in made.stdout.splitlines()]
    assert verified(installer, certificate["ca"])
    assert not verified(installer, certificate["other_ca"])
    with zipfile.ZipFile(package_zip) as archive:
        assert archive.read("tavi.exe") == (release / "tavi.exe").read_bytes()


def test_a_certificate_file_without_a_password_signs_without_asking_for_one(build, stand_in, tmp_path, certificate):
    folder = certificate["pfx"].parent
    openssl(folder, "pkcs12", "-export", "-out", "open.pfx", "-inkey", "signer.key", "-in", "signer.pem",
            "-passout", "pass:")
    made = signed_release(build, stand_in, tmp_path / "release", dict(certificate, pfx=folder / "open.pfx"))
    assert made.returncode == 0, made.stderr
    assert verified(tmp_path / "release" / "tavi.exe", certificate["ca"])
