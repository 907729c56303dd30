"""Authenticode signatures of the Windows binaries, made with osslsigncode (Debian package
osslsigncode) from a PKCS#12 file holding the code-signing certificate and its key.

The file's password is never a command-line argument (command lines show up in process lists and
logs): it is read from a file or from the environment variable TAVI_AUTHENTICODE_PASSWORD and
handed to osslsigncode in a file that only this user may read.

Without a timestamp a signature is trusted only while its certificate is valid. With a
time-stamping service's URL (RFC 3161), each signature carries that service's countersigned time
and outlives the certificate; signing then asks the service over the network. None is asked for
by default.

`python3 authenticode.py --authenticode-cert <pfx> [--authenticode-password-file <file>]
[--authenticode-timestamp <url>] <file>` signs one file in place: the command the installer's
build runs on the uninstaller it has just written (see Signer.command_signing).
"""

import argparse
import os
import pathlib
import shlex
import subprocess
import sys
import tempfile

if __package__ in (None, ""):
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
    from tavi_release.build_tree import ReleaseError
else:
    from .build_tree import ReleaseError

PASSWORD_VARIABLE = "TAVI_AUTHENTICODE_PASSWORD"
OSSLSIGNCODE = "osslsigncode"
DESCRIPTION = "Tavi"


class Signer:
    def __init__(self, certificate, password_file=None, timestamp_url=None):
        self.certificate = pathlib.Path(certificate).resolve()
        if not self.certificate.is_file():
            raise ReleaseError(f"Authenticode certificate {self.certificate}: no such file")
        self.password_file = pathlib.Path(password_file).resolve() if password_file is not None else None
        if timestamp_url is not None and not timestamp_url.lower().startswith(("http://", "https://")):
            raise ReleaseError(f"Authenticode timestamp {timestamp_url}: not an http:// or https:// URL")
        self.timestamp_url = timestamp_url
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
                       "-h", "sha256", "-n", DESCRIPTION,
                       *(["-ts", self.timestamp_url] if self.timestamp_url else []),
                       "-in", str(path), "-out", str(signed)]
            try:
                done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
            except FileNotFoundError:
                raise ReleaseError("osslsigncode is not installed (Debian package osslsigncode)")
            if done.returncode != 0:
                why = (done.stderr or done.stdout).strip().splitlines()
                cause = ("the timestamp could not be had from " + self.timestamp_url if self.timestamp_url and
                         any("timestamp" in line.lower() or "tsa" in line.lower() for line in why) else
                         "a wrong password or no code-signing certificate and key?")
                raise ReleaseError(f"signing {path.name} with {self.certificate} failed ({cause}): "
                                   f"{why[0] if why else 'osslsigncode failed'}")
            mode = path.stat().st_mode
            signed.replace(path)
            path.chmod(mode & 0o7777)

    def command_signing(self, placeholder):
        """The shell command that signs the file named `placeholder` in place as sign() does; the
        password stays where it was given (its file or the environment)."""
        command = [sys.executable, str(pathlib.Path(__file__).resolve()), "--authenticode-cert", str(self.certificate)]
        if self.password_file is not None:
            command += ["--authenticode-password-file", str(self.password_file)]
        if self.timestamp_url:
            command += ["--authenticode-timestamp", self.timestamp_url]
        return " ".join(shlex.quote(part) for part in command) + " " + placeholder


def main():
    parser = argparse.ArgumentParser(description="Signs one PE file in place with Authenticode.")
    parser.add_argument("--authenticode-cert", required=True, type=pathlib.Path)
    parser.add_argument("--authenticode-password-file", type=pathlib.Path)
    parser.add_argument("--authenticode-timestamp")
    parser.add_argument("file", type=pathlib.Path)
    args = parser.parse_args()
    try:
        Signer(args.authenticode_cert, args.authenticode_password_file, args.authenticode_timestamp).sign(args.file)
    except ReleaseError as e:
        print("authenticode: " + str(e), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
