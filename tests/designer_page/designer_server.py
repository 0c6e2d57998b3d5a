"""Starts `rxdesigner serve` on a free port of 127.0.0.1 for a test and talks to it.

    with DesignerServer(designer, package, folder) as server:
        status, body = server.request("GET", "/api/form")
"""
import argparse
import http.client
import json
import os
import re
import signal
import subprocess
import time


def tool_arguments(description):
    """The paths every designer page test is given by CTest."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--designer", required=True, help="the built rxdesigner")
    parser.add_argument("--package", required=True, help="the built package module")
    parser.add_argument("--rxsearch", required=True, help="the built rxsearch")
    parser.add_argument("--artefacts", help="folder for screenshots")
    return parser


class DesignerServer:
    """One `rxdesigner serve PACKAGE --port 0 --folder FOLDER` process, or one
    started with `arguments` (the words after "serve") in their place."""

    def __init__(self, designer, package, folder, arguments=None):
        if arguments is None:
            arguments = [package, "--port", "0", "--folder", folder]
        self.process = subprocess.Popen(
            [designer, "serve"] + arguments,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)", line)
        if not found:
            self.process.kill()
            raise RuntimeError("rxdesigner serve printed no address: %r %r"
                               % (line, self.process.stderr.read()))
        self.port = int(found.group(1))
        self.token = found.group(2)
        self.url = found.group(0)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()

    def stop(self, sig=signal.SIGINT, timeout=20):
        """Sends `sig` and returns the exit status and what was printed after the address."""
        self.process.send_signal(sig)
        out, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, out, err

    def request(self, method, path, body=None, headers=None, token=True):
        """Sends one request to 127.0.0.1; returns (status, decoded JSON or bytes, headers)."""
        sent = {"Host": "127.0.0.1:%d" % self.port}
        if token:
            sent["X-Designer-Token"] = self.token
        if body is not None:
            body = json.dumps(body)
            sent["Content-Type"] = "application/json"
            sent["Content-Length"] = str(len(body.encode()))
        sent.update(headers or {})
        sent = {k: v for k, v in sent.items() if v is not None}
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
            for key, value in sent.items():
                connection.putheader(key, value)
            connection.endheaders(body.encode() if body is not None else None)
            response = connection.getresponse()
            data = response.read()
            if response.getheader("Content-Type", "").startswith("application/json"):
                data = json.loads(data)
            return response.status, data, dict(response.getheaders())
        finally:
            connection.close()

    def api(self, method, path, body=None):
        """A request that must succeed; returns its JSON."""
        status, data, _ = self.request(method, path, body)
        if status != 200:
            raise AssertionError("%s %s: %d %r" % (method, path, status, data))
        return data

    def wait_search(self, timeout=60):
        """Polls the live search until it is no longer running; returns its status."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            status = self.api("GET", "/api/search")
            if status["state"] != "running":
                return status
            time.sleep(0.05)
        raise AssertionError("the search did not end")


def make_sparse(path, size):
    """A file of `size` zero bytes that takes no disk space."""
    with open(path, "wb") as f:
        f.truncate(size)
    os.utime(path)
