"""A throwaway FTP server for the upload tests.

Usage: ftp_server.py [--host ADDRESS] [--late-data] ROOT USER PASSWORD [JOURNAL]

Serves ROOT on 127.0.0.1 at a port the system picks, with one user who may write there, and
prints that port on one line once it is listening. With JOURNAL, every command line received is
appended to that file, so a test can tell what reached the server. (Not the connections: the
test's own check that the server is up makes one.) Passive mode and ASCII mode are refused, so
an upload that is not active and binary fails. (The bytes alone would not show ASCII mode here:
the client turns LF into CR LF and the server turns it back.)

--host listens on ADDRESS instead (::1 for IPv6). --late-data answers PORT and EPRT at once but
connects back for the data only half a second after the STOR, as a slow server does.
"""

import argparse
import socket

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import ActiveDTP, FTPHandler
from pyftpdlib.servers import FTPServer

LATE_DATA_SECONDS = 0.5


class LateActiveDTP(ActiveDTP):
    """Takes the client's address at once and connects to it once the handler says so."""

    def __init__(self, ip, port, cmd_channel):
        self.cmd_channel = cmd_channel
        cmd_channel.respond("200 The data connection follows the transfer command.")
        cmd_channel.late_connect = lambda: ActiveDTP.__init__(self, ip, port, cmd_channel)

    def handle_connect(self):
        # As ActiveDTP's, less its reply: the PORT command was answered already.
        self.del_channel()
        if self._idler is not None and not self._idler.cancelled:
            self._idler.cancel()
        if not self.cmd_channel.connected:
            return self.close()
        if self.socket.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
            return self.close()
        handler = self.cmd_channel.dtp_handler(self.socket, self.cmd_channel)
        self.cmd_channel.data_channel = handler
        self.cmd_channel._on_dtp_connection()


class ActiveBinaryOnlyHandler(FTPHandler):
    # A wrong password is answered at once instead of after the usual pause.
    auth_failed_timeout = 0
    journal = None

    def note(self, text):
        if self.journal is not None:
            with open(self.journal, "a", encoding="utf-8", errors="backslashreplace") as out:
                out.write(text + "\n")

    def found_terminator(self):
        self.note("received " + repr(b"".join(self._in_buffer)))
        FTPHandler.found_terminator(self)

    def ftp_TYPE(self, line):
        if line.strip().upper() not in ("I", "L8", "L 8"):
            self.respond("504 Only binary transfers are taken here.")
            return
        FTPHandler.ftp_TYPE(self, line)

    def ftp_STOR(self, file, mode="w"):
        stored = FTPHandler.ftp_STOR(self, file, mode)
        late = getattr(self, "late_connect", None)
        if late is not None:
            self.late_connect = None
            self.ioloop.call_later(LATE_DATA_SECONDS, late)
        return stored

    def ftp_PASV(self, line):
        self.respond("502 Passive mode is not offered here.")

    def ftp_EPSV(self, line):
        self.respond("502 Passive mode is not offered here.")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--late-data", action="store_true")
    parser.add_argument("root")
    parser.add_argument("user")
    parser.add_argument("password")
    parser.add_argument("journal", nargs="?")
    args = parser.parse_args()
    ActiveBinaryOnlyHandler.journal = args.journal
    if args.late_data:
        ActiveBinaryOnlyHandler.active_dtp = LateActiveDTP
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    ActiveBinaryOnlyHandler.authorizer = authorizer
    server = FTPServer((args.host, 0), ActiveBinaryOnlyHandler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
