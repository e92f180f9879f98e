#!/usr/bin/env python3
"""Drives Debian's chromium, headless, over the Chrome DevTools protocol (python3-websocket):
loads the site from a local server, takes a picture of an 800x600 window at each moment given
(?t=T&seed=1&still), checks the console stays free of errors and the music plays (the audio
context's time advances after a click), that a WebGL context lost under the playing demo is
said on the page, and prints one JSON report on stdout.

    scripts/test-web.py SITE OUTDIR T [T ...]

Used by scripts/test-web.sh, which compares the pictures with the Linux build's frames."""
import base64
import http.server
import json
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import functools
import urllib.request

import websocket  # python3-websocket

STILL_TIMEOUT = 600  # seconds for one moment: the seek replays every frame before it
WIDTH, HEIGHT = 800, 600


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript"}

    def log_message(self, *args):
        pass


class Page:
    """One page target: commands with replies, events kept for the checks."""

    def __init__(self, url):
        self.socket = websocket.create_connection(url, timeout=STILL_TIMEOUT)
        self.next_id = 0
        self.errors = []
        self.console = []

    def _event(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console.append(f"{params.get('type')}: {text}")
            if params.get("type") in ("error", "assert"):
                self.errors.append(text)
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            self.errors.append(details.get("exception", {}).get("description", details.get("text", "")))
        elif method == "Log.entryAdded":
            entry = params.get("entry", {})
            if entry.get("level") == "error":
                self.errors.append(f"{entry.get('source')}: {entry.get('text')} {entry.get('url', '')}")

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self._event(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        return result.get("result", {}).get("value")

    def goto(self, url):
        """Navigates and returns once the new document's script has run (the old page's
        state must not answer for the new one)."""
        self.call("Page.navigate", url=url)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self.evaluate(f"location.href === {json.dumps(url)} && !!window.kivera"):
                return
            time.sleep(0.05)
        raise RuntimeError(f"{url} did not load")

    def wait_for_state(self, states, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            state = self.evaluate("window.kivera ? window.kivera.state : 'none'")
            if state in states:
                return state
            time.sleep(0.1)
        return "timeout"


def start_browser(profile):
    chromium = shutil.which("chromium")
    if not chromium:
        sys.exit("test-web: no chromium (apt-get install chromium)")
    process = subprocess.Popen(
        [chromium, "--headless=new", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
         "--remote-debugging-port=0", f"--user-data-dir={profile}", f"--window-size={WIDTH},{HEIGHT}",
         "--autoplay-policy=no-user-gesture-required", "--no-first-run", "--no-default-browser-check",
         "--disable-background-timer-throttling", "--disable-renderer-backgrounding", "about:blank"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port_file = os.path.join(profile, "DevToolsActivePort")
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if os.path.exists(port_file):
            lines = open(port_file).read().split()
            if lines:
                return process, int(lines[0])
        time.sleep(0.1)
    process.kill()
    sys.exit("test-web: chromium did not open its DevTools port")


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    site, outdir, moments = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(outdir, exist_ok=True)
    handler = functools.partial(QuietHandler, directory=site)
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    profile = tempfile.mkdtemp(prefix="kivera-chromium-")
    browser, port = start_browser(profile)
    report = {"moments": {}, "errors": []}
    try:
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
        page = Page(next(t for t in targets if t.get("type") == "page")["webSocketDebuggerUrl"])
        for domain in ("Runtime", "Log", "Page"):
            page.call(f"{domain}.enable")
        page.call("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT, deviceScaleFactor=1,
                  mobile=False)

        for t in moments:
            # A still that fails once (the browser's GPU process ending under a loaded run, which
            # pages that kept their WebGL contexts used to cause) gets one more try; the report
            # keeps the failed attempt's output.
            attempts = []
            for attempt in range(2):
                began = time.monotonic()
                seen = len(page.console)
                page.goto(f"{base}?t={t}&seed=1&still")
                state = page.wait_for_state(("still", "failed"), STILL_TIMEOUT)
                seconds = round(time.monotonic() - began, 2)
                attempts.append({"state": state, "seconds": seconds, "console": page.console[seen:][-10:]})
                if state == "still":
                    break
            picture = os.path.join(outdir, f"web-{t}.png")
            shot = page.call("Page.captureScreenshot", format="png")
            with open(picture, "wb") as f:
                f.write(base64.b64decode(shot["data"]))
            report["moments"][t] = {"state": state, "seconds": seconds, "picture": picture, "attempts": attempts}
            print(f"test-web: T={t} {state} after {seconds} s"
                  + (f" (attempt {len(attempts)}: {attempts[0]['console']})" if len(attempts) > 1 else ""),
                  file=sys.stderr)

        # Load to first frame: the page's own start to the first frame standing still.
        began = time.monotonic()
        page.goto(f"{base}?t=0&seed=1&still")
        page.wait_for_state(("still", "failed"), STILL_TIMEOUT)
        report["load_to_first_frame_s"] = round(time.monotonic() - began, 2)
        report["load_to_ready_ms"] = page.evaluate("Math.round(window.kivera.readyAt)")

        # The music: a click starts the demo; the audio context must run and its clock advance.
        page.goto(f"{base}?seed=1")
        page.wait_for_state(("ready", "failed"), 120)
        for kind in ("mousePressed", "mouseReleased"):
            page.call("Input.dispatchMouseEvent", type=kind, x=WIDTH // 2, y=HEIGHT // 2, button="left",
                      clickCount=1)
        time.sleep(3)
        clock = "(Module.SDL2 && Module.SDL2.audioContext) ? [Module.SDL2.audioContext.state, " \
                "Module.SDL2.audioContext.currentTime] : ['none', 0]"
        first = page.evaluate(clock)
        time.sleep(3)
        second = page.evaluate(clock)
        report["audio"] = {"state": second[0], "time_before": first[1], "time_after": second[1],
                           "page_state": page.evaluate("window.kivera.state")}
        report["errors"] = list(page.errors)
        report["console_tail"] = page.console[-20:]

        # Graphics that stop under the playing demo are said on the page, not left black.
        page.evaluate("document.getElementById('canvas').getContext('webgl')"
                      ".getExtension('WEBGL_lose_context').loseContext(), true")
        time.sleep(1)
        report["context_lost"] = {"page_state": page.evaluate("window.kivera.state"),
                                  "page_errors": page.evaluate("window.kivera.errors")}
    finally:
        browser.terminate()
        browser.wait(timeout=30)
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
    json.dump(report, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
