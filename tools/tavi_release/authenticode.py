"""Authenticode signatures of the Windows binaries, made with osslsigncode (Debian package
osslsigncode) from a PKCS#12 file holding the code-signing certificate and its key.

The file's password is never a command-line argument (command lines show up in process lists and
logs): it is read from a file or from the environment variable TAVI_AUTHENTICODE_PASSWORD and
handed to osslsigncode in a file that only this user may read. No timestamp is asked for, so
signing needs no network (a timestamp from a time-stamping service belongs to a production
signing run, outside this tool).
"""

import os
import pathlib
import subprocess
import tempfile

from .build_tree import ReleaseError

PASSWORD_VARIABLE = "TAVI_AUTHENTICODE_PASSWORD"
OSSLSIGNCODE = "osslsigncode"
DESCRIPTION = "Tavi"


class Signer:
    def __init__(self, certificate, password_file=None):
        self.certificate = pathlib.Path(certificate)
        if not self.certificate.is_file():
            raise ReleaseError(f"Authenticode certificate {self.certificate}: no such file")
        if password_file is not None:
            try:
                self.password = pathlib.Path(password_file).read_bytes().rstrip(b"\r\n")
            except OSError as e:
                raise ReleaseError(f"Authenticode password file {password_file}: {e.strerror}")
        else:
            self.password = os.environ.get(PASSWORD_VARIABLE, "").encode()

    def sign(self, path):
        """Signs the PE file at `path` in place (SHA-256 digest)."""
        path = pathlib.Path(path)
        with tempfile.TemporaryDirectory() as scratch:
            password = pathlib.Path(scratch) / "password"
            fd = os.open(password, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
            with os.fdopen(fd, "wb") as out:
                out.write(self.password)
            signed = pathlib.Path(scratch) / path.name
            # An empty password is said as one (it is no secret, and osslsigncode reads no empty
            # password file): without either, osslsigncode may ask on the terminal and wait.
            command = [OSSLSIGNCODE, "sign", "-pkcs12", str(self.certificate),
                       *(["-readpass", str(password)] if self.password else ["-pass", ""]),
                       "-h", "sha256", "-n", DESCRIPTION, "-in", str(path), "-out", str(signed)]
            try:
                done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
            except FileNotFoundError:
                raise ReleaseError("osslsigncode is not installed (Debian package osslsigncode)")
            if done.returncode != 0:
                why = (done.stderr or done.stdout).strip().splitlines()
                raise ReleaseError(f"signing {path.name} with {self.certificate} failed (a wrong password or no "
                                   f"code-signing certificate and key?): {why[0] if why else 'osslsigncode failed'}")
            mode = path.stat().st_mode
            signed.replace(path)
            path.chmod(mode & 0o7777)
