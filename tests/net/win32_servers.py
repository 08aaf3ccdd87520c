#!/usr/bin/env python3
"""Runs the servers that the Windows transfers' tests talk to under Wine.

Usage: win32_servers.py start FOLDER
       win32_servers.py stop FOLDER

start starts them on the build machine's loopback, in the background, and returns once each is
listening; stop ends them. FOLDER gets:

  ports          one NAME=PORT line per server: ftp (ftp_server.py over ftp-root, user
                 "sensor", password "s3cret-Pa55", its commands in ftp-journal), ftp-ipv6 (the
                 same on ::1), ftp-late (the same, connecting for the data half a second late),
                 http (http.server over served), http-ipv6 (the same on ::1), the slow servers
                 trickle-http, trickle-ftp, silent and redirect-file (slow_server.py), and
                 closed, a port where nobody listens
  ftp-root       what the FTP server stores
  served         what the HTTP server serves: payload.bin, and moved/index.html behind the
                 redirect of "/moved"
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
START_TIMEOUT = 60
PIDS = "pids"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def free_ipv6_port():
    with socket.socket(socket.AF_INET6) as probe:
        probe.bind(("::1", 0))
        return probe.getsockname()[1]


def accepting(host, port):
    try:
        with socket.create_connection((host, port), timeout=1):
            return True
    except OSError:
        return False


def reported_port(process):
    line = process.stdout.readline()
    return int(line)


def payload():
    # Bytes that a text-mode transfer would change, and every other byte value.
    one = b"line one\r\nline two\nlone\rcarriage\0nul\r\n\n\r" + bytes(range(256))
    return one * 1000


def start(folder):
    stop(folder)
    shutil.rmtree(folder, ignore_errors=True)
    root = os.path.join(folder, "ftp-root")
    served = os.path.join(folder, "served")
    os.makedirs(root)
    os.makedirs(os.path.join(served, "moved"))
    with open(os.path.join(served, "payload.bin"), "wb") as out:
        out.write(payload())
    with open(os.path.join(served, "moved", "index.html"), "wb") as out:
        out.write(b"<p>moved here</p>")

    detached = dict(stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                    start_new_session=True)
    processes = []
    ports = {}
    ftp = subprocess.Popen([PYTHON, os.path.join(HERE, "ftp_server.py"), root, "sensor",
                            "s3cret-Pa55", os.path.join(folder, "ftp-journal")],
                           stdout=subprocess.PIPE, **detached)
    processes.append(ftp)
    ports["ftp"] = reported_port(ftp)
    for name, options in (("ftp-ipv6", ["--host", "::1"]), ("ftp-late", ["--late-data"])):
        other = subprocess.Popen([PYTHON, os.path.join(HERE, "ftp_server.py")] + options +
                                 [root, "sensor", "s3cret-Pa55"], stdout=subprocess.PIPE,
                                 **detached)
        processes.append(other)
        ports[name] = reported_port(other)
    for mode in ("trickle-http", "trickle-ftp", "silent", "redirect-file"):
        slow = subprocess.Popen([PYTHON, os.path.join(HERE, "slow_server.py"), mode],
                                stdout=subprocess.PIPE, **detached)
        processes.append(slow)
        ports[mode] = reported_port(slow)
    ports["http"] = free_port()
    processes.append(subprocess.Popen(
        [PYTHON, "-m", "http.server", "--bind", "127.0.0.1", str(ports["http"]), "--directory",
         served], stdout=subprocess.DEVNULL, **detached))
    ports["http-ipv6"] = free_ipv6_port()
    processes.append(subprocess.Popen(
        [PYTHON, "-m", "http.server", "--bind", "::1", str(ports["http-ipv6"]), "--directory",
         served], stdout=subprocess.DEVNULL, **detached))
    ports["closed"] = free_port()
    with open(os.path.join(folder, PIDS), "w") as out:
        out.write("".join(f"{process.pid}\n" for process in processes))

    deadline = time.monotonic() + START_TIMEOUT
    waiting = [("127.0.0.1", ports[name])
               for name in ("ftp", "ftp-late", "http", "trickle-http", "trickle-ftp", "silent",
                            "redirect-file")]
    waiting += [("::1", ports["ftp-ipv6"]), ("::1", ports["http-ipv6"])]
    while waiting and time.monotonic() < deadline:
        waiting = [server for server in waiting if not accepting(*server)]
        time.sleep(0.05)
    if waiting:
        sys.exit(f"servers on {waiting} did not start")
    # The readiness checks above made commands nobody sent; the tests start from an empty log.
    journal = os.path.join(folder, "ftp-journal")
    if os.path.exists(journal):
        os.remove(journal)
    with open(os.path.join(folder, "ports"), "w") as out:
        out.write("".join(f"{name}={port}\n" for name, port in ports.items()))


def stop(folder):
    try:
        with open(os.path.join(folder, PIDS)) as pids:
            for line in pids:
                try:
                    os.kill(int(line), signal.SIGKILL)
                except (OSError, ValueError):
                    pass
        os.remove(os.path.join(folder, PIDS))
    except OSError:
        pass


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        sys.exit(__doc__)
    if sys.argv[1] == "start":
        start(sys.argv[2])
    else:
        stop(sys.argv[2])


if __name__ == "__main__":
    main()
