"""Authenticode signatures of the Windows binaries: tools/make-release --authenticode-cert signs
tavi.exe before its digest goes into the manifest, tools/make-package windows signs the
installer and the uninstaller it carries; all are checked with osslsigncode verify against a
throwaway test CA made here, and against another CA, which must not vouch for them. With
--authenticode-timestamp, a time-stamping service on the loopback (openssl ts behind a small HTTP
server) countersigns each signature, which then verifies after the certificate has expired."""

import http.server
import os
import socket
import subprocess
import threading
import time
import zipfile

import pytest

from conftest import SOURCE, make_release, sha256, wine

PASSWORD = "test pfx password"
CERTIFICATE_DAYS = 2
AFTER_THE_CERTIFICATE_EXPIRED = 5 * 86400  # seconds from now
TSA_CONFIG = """
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = ./serial
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
"""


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
            "-CAcreateserial", "-out", "signer.pem", "-days", str(CERTIFICATE_DAYS), "-extfile", "signer.ext")
    openssl(folder, "pkcs12", "-export", "-out", "signer.pfx", "-inkey", "signer.key", "-in", "signer.pem",
            "-passout", "pass:" + PASSWORD)
    (folder / "password").write_text(PASSWORD + "\n")
    return {"pfx": folder / "signer.pfx", "password_file": folder / "password", "ca": ca,
            "other_ca": make_ca(folder, "Another CA")}


class TimeStampingService(http.server.BaseHTTPRequestHandler):
    """An RFC 3161 time-stamping service: each POSTed query is answered by openssl ts -reply."""
    folder = None
    replies = 0

    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        (self.folder / "query.tsq").write_bytes(query)
        subprocess.run(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", "query.tsq", "-signer", "tsa.pem",
                        "-inkey", "tsa.key", "-chain", "tsa-ca.pem", "-out", "reply.tsr"], cwd=self.folder,
                       check=True, capture_output=True)
        reply = (self.folder / "reply.tsr").read_bytes()
        type(self).replies += 1
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


@pytest.fixture(scope="module")
def time_stamping(tmp_path_factory):
    """The service's URL and its CA, the one a verifier trusts for timestamps."""
    folder = tmp_path_factory.mktemp("tsa")
    make_ca(folder, "tsa-ca")
    openssl(folder, "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "tsa.key", "-out", "tsa.csr",
            "-subj", "/CN=Tavi test time-stamping service")
    (folder / "tsa.ext").write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                    "extendedKeyUsage=critical,timeStamping\n")
    openssl(folder, "x509", "-req", "-in", "tsa.csr", "-CA", "tsa-ca.pem", "-CAkey", "tsa-ca.key", "-CAcreateserial",
            "-out", "tsa.pem", "-days", str(CERTIFICATE_DAYS), "-extfile", "tsa.ext")
    (folder / "tsa.cnf").write_text(TSA_CONFIG)
    (folder / "serial").write_text("01\n")
    handler = type("Service", (TimeStampingService,), {"folder": folder})
    server = http.server.HTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever)
    thread.start()
    yield {"url": "http://127.0.0.1:%d/" % server.server_address[1], "ca": folder / "tsa-ca.pem", "service": handler}
    server.shutdown()
    thread.join()
    server.server_close()


def verified(path, ca, tsa_ca=None, at=None):
    command = ["osslsigncode", "verify", "-CAfile", str(ca), "-in", str(path)]
    if tsa_ca is not None:
        command += ["-TSA-CAfile", str(tsa_ca)]
    if at is not None:
        command += ["-time", str(int(at))]
    done = subprocess.run(command, capture_output=True, text=True)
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


def signed_packages(release, out, certificate, *extra):
    return subprocess.run(["/usr/bin/python3", str(SOURCE / "tools/make-package"), "windows", "--release",
                           str(release), "--out", str(out), "--authenticode-cert", str(certificate["pfx"]),
                           "--authenticode-password-file", str(certificate["password_file"]), *extra],
                          capture_output=True, text=True)


def installed_uninstaller(installer, folder):
    """The uninstaller and its launcher that a silent install of `installer` into `folder` writes."""
    wine(installer, "/S", "/D=Z:" + str(folder).replace("/", "\\"))
    return [folder / "uninstall-core.exe", folder / "uninstall.exe"]


def test_the_package_tool_signs_the_installer_and_the_uninstaller_it_carries(build, stand_in, tmp_path, certificate):
    release = tmp_path / "release"
    assert signed_release(build, stand_in, release, certificate,
                          "--authenticode-password-file", certificate["password_file"]).returncode == 0
    made = signed_packages(release, tmp_path / "packages", certificate)
    assert made.returncode == 0, made.stderr
    [package_zip, installer] = [line for line in made.stdout.splitlines()]
    for signed in (installer, *installed_uninstaller(installer, tmp_path / "installed")):
        assert verified(signed, certificate["ca"]), signed
        assert not verified(signed, certificate["other_ca"]), signed
    with zipfile.ZipFile(package_zip) as archive:
        assert archive.read("tavi.exe") == (release / "tavi.exe").read_bytes()


def test_a_timestamped_signature_verifies_after_the_certificate_has_expired(
        build, stand_in, tmp_path, certificate, time_stamping):
    later = time.time() + AFTER_THE_CERTIFICATE_EXPIRED
    release = tmp_path / "release"
    made = signed_release(build, stand_in, release, certificate, "--authenticode-password-file",
                          certificate["password_file"], "--authenticode-timestamp", time_stamping["url"])
    assert made.returncode == 0, made.stderr
    made = signed_packages(release, tmp_path / "packages", certificate,
                           "--authenticode-timestamp", time_stamping["url"])
    assert made.returncode == 0, made.stderr
    installer = made.stdout.splitlines()[1]
    for signed in (release / "tavi.exe", installer, *installed_uninstaller(installer, tmp_path / "installed")):
        assert verified(signed, certificate["ca"], time_stamping["ca"], at=later), signed
        # The time is the service's: a verifier that does not trust it sees an expired certificate.
        assert not verified(signed, certificate["ca"], certificate["other_ca"], at=later), signed
    assert time_stamping["service"].replies == 4  # tavi.exe, the launcher, the uninstaller, the installer

    # Without a timestamp the same signature ends with its certificate.
    plain = tmp_path / "plain"
    assert signed_release(build, stand_in, plain, certificate,
                          "--authenticode-password-file", certificate["password_file"]).returncode == 0
    assert verified(plain / "tavi.exe", certificate["ca"], time_stamping["ca"])
    assert not verified(plain / "tavi.exe", certificate["ca"], time_stamping["ca"], at=later)


def test_a_time_stamping_service_that_does_not_answer_fails_the_signing(build, stand_in, tmp_path, certificate):
    with socket.socket() as closed:
        closed.bind(("127.0.0.1", 0))
        url = "http://127.0.0.1:%d/" % closed.getsockname()[1]
    refused = signed_release(build, stand_in, tmp_path / "release", certificate, "--authenticode-password-file",
                             certificate["password_file"], "--authenticode-timestamp", url)
    assert refused.returncode == 2
    assert refused.stderr.startswith("make-release: signing tavi.exe with %s failed (the timestamp could not be had "
                                     "from %s): " % (certificate["pfx"], url)), refused.stderr
    assert not (tmp_path / "release").exists()


def test_a_certificate_file_without_a_password_signs_without_asking_for_one(build, stand_in, tmp_path, certificate):
    folder = certificate["pfx"].parent
    openssl(folder, "pkcs12", "-export", "-out", "open.pfx", "-inkey", "signer.key", "-in", "signer.pem",
            "-passout", "pass:")
    made = signed_release(build, stand_in, tmp_path / "release", dict(certificate, pfx=folder / "open.pfx"))
    assert made.returncode == 0, made.stderr
    assert verified(tmp_path / "release" / "tavi.exe", certificate["ca"])
