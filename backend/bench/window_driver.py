"""The window under its own Xvfb, driven by WebKitWebDriver over plain HTTP, on a home folder made
for the run (a folder of many children, a few others, empty caches and trash), so that the
start-up scan is short and nothing of the machine's own home is read. Shared by the bench's
window measurements (window_open.py, window_flood.py)."""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request


class Skip(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    """The few WebDriver commands the measurement needs."""

    def __init__(self, url):
        self.url = url
        self.session = None

    def call(self, method, path, body=None, timeout=120):
        data = None if body is None else json.dumps(body).encode()
        prefix = f"/session/{self.session}" if self.session else ""
        request = urllib.request.Request(f"{self.url}{prefix}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.load(response)["value"]
        except urllib.error.HTTPError as error:
            raise SystemExit(f"WebDriver {method} {path}: {error.read().decode()[:300]}")

    def start(self, binary):
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "cindral",
            "webkitgtk:browserOptions": {"binary": binary, "args": ["--automation"]}}}}
        self.session = self.call("POST", "/session", caps)["sessionId"]
        self.call("POST", "/timeouts", {"script": 90_000})

    def script(self, source, *args):
        return self.call("POST", "/execute/sync", {"script": source, "args": list(args)})

    def script_async(self, source, *args):
        return self.call("POST", "/execute/async", {"script": source, "args": list(args)})

    def wait(self, what, source, *args, limit=120):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            value = self.script(source, *args)
            if value:
                return value
            time.sleep(0.2)
        raise SystemExit(f"timed out waiting for {what}")

    def quit(self):
        if self.session:
            try:
                self.call("DELETE", "", timeout=20)
            except (Exception, SystemExit):  # the window may be gone already
                pass
            self.session = None


def make_home(root, children):
    home = os.path.join(root, "home")
    big = os.path.join(home, "big")
    os.makedirs(big)
    # Sizes spread over four decades, so that the order of the rows is real work.
    for i in range(children):
        with open(os.path.join(big, f"file {i:05d}.dat"), "wb") as f:
            f.write(b"x" * ((i * 7919) % 20000))
    for name in ("Documents", "Downloads", "Pictures", ".config", ".local/share/Trash/files",
                 ".local/share/Trash/info"):
        os.makedirs(os.path.join(home, name), exist_ok=True)
    for name in ("cache", "tmp", "run", "dpkg", "share"):
        os.makedirs(os.path.join(root, name))
    open(os.path.join(root, "dpkg", "status"), "w").close()
    os.chmod(os.path.join(root, "run"), 0o700)
    return home, big


def environment(root, home, display):
    env = dict(os.environ)
    # The system's data folders stay on the list: GTK reads its settings' schemas there.
    env.update(HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
               XDG_CACHE_HOME=f"{root}/cache", XDG_RUNTIME_DIR=f"{root}/run",
               XDG_DATA_DIRS=f"{root}/share:/usr/local/share:/usr/share", TMPDIR=f"{root}/tmp",
               DPKG_ADMINDIR=f"{root}/dpkg", FLATPAK_SYSTEM_DIR=f"{root}/flatpak",
               DISPLAY=display, NO_AT_BRIDGE="1", MESA_SHADER_CACHE_DISABLE="true")
    return env


def start_display(root, processes):
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    processes.append(xvfb)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read)
    return f":{number.decode().strip()}"


def start_driver(env, processes, log_path):
    """WebKitWebDriver, whose log also holds what the window writes on stderr."""
    port = free_port()
    with open(log_path, "wb") as log:
        driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}", "--host=127.0.0.1"],
                                  env=env, stdout=log, stderr=log)
    processes.append(driver)
    url = f"http://127.0.0.1:{port}"
    end = time.monotonic() + 15
    while time.monotonic() < end:
        try:
            urllib.request.urlopen(f"{url}/status", timeout=1).read()
            return Driver(url)
        except OSError:
            time.sleep(0.1)
    raise SystemExit("WebKitWebDriver did not answer")


class Window:
    """The window on a fresh home: `with Window(binary, children) as w:` gives w.driver, w.home,
    w.big (the folder of `children` files), w.processes() (the window's and its web process's
    ids) once the start-up scan has ended."""

    def __init__(self, binary, children):
        for tool in ("Xvfb", "WebKitWebDriver"):
            if not shutil.which(tool):
                raise Skip(f"{tool} is not installed")
        self.binary = os.path.abspath(binary)
        if not os.access(self.binary, os.X_OK):
            raise Skip(f"no window was built ({self.binary})")
        self.children = children
        self.started = []
        self.root = None
        self.driver = None

    def __enter__(self):
        try:
            self.root = tempfile.mkdtemp(prefix="cindral-bench-window-")
            self.home, self.big = make_home(self.root, self.children)
            display = start_display(self.root, self.started)
            env = environment(self.root, self.home, display)
            self.driver = start_driver(env, self.started, self.log_path())
            self.driver.start(self.binary)
            self.driver.wait("the start-up scan", """
return !document.querySelector('[data-testid="scan-screen"]') &&
  !!document.querySelector('[data-testid="content"]');""", limit=300)
            return self
        except BaseException as error:
            self.__exit__(type(error), error, None)
            raise

    def processes(self):
        """{"window": pid, "web": pid}: the driver started the window, the window its web
        process."""
        window = next(p for p in children_of(self.started[-1].pid) if comm(p) == "cindral")
        web = next(p for p in children_of(window) if comm(p).startswith("WebKitWebProc"))
        return {"window": window, "web": web}

    def log_path(self):
        return os.path.join(self.root, "driver.log")

    def __exit__(self, kind, error, trace):
        if self.driver:
            self.driver.quit()
        # The window is the driver's child: it goes first, in case the session never ended.
        for process in reversed(self.started):
            for child in children_of(process.pid):
                try:
                    os.kill(child, 15)
                except OSError:
                    pass
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        if self.root:
            if kind is not None and os.path.exists(self.log_path()):
                with open(self.log_path(), errors="replace") as log:
                    sys.stderr.write("the driver's and the window's last words:\n" +
                                     log.read()[-3000:])
            shutil.rmtree(self.root, ignore_errors=True)


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def status_field(pid, name):
    """A number of /proc/PID/status (kB for the memory fields), or 0 once the process is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(name + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def children_of(parent):
    return [int(p) for p in os.listdir("/proc")
            if p.isdigit() and status_field(int(p), "PPid") == parent]
