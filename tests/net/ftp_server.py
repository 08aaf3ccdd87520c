"""A throwaway FTP server for the upload tests.

Usage: ftp_server.py ROOT USER PASSWORD [JOURNAL]

Serves ROOT on 127.0.0.1 at a port the system picks, with one user who may write there, and
prints that port on one line once it is listening. With JOURNAL, every command line received is
appended to that file, so a test can tell what reached the server. (Not the connections: the
test's own check that the server is up makes one.) Passive mode and ASCII mode are refused, so
an upload that is not active and binary fails. (The bytes alone would not show ASCII mode here:
the client turns LF into CR LF and the server turns it back.)
"""

import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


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

    def ftp_PASV(self, line):
        self.respond("502 Passive mode is not offered here.")

    def ftp_EPSV(self, line):
        self.respond("502 Passive mode is not offered here.")


def main():
    root, user, password = sys.argv[1:4]
    if len(sys.argv) > 4:
        ActiveBinaryOnlyHandler.journal = sys.argv[4]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    ActiveBinaryOnlyHandler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), ActiveBinaryOnlyHandler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
