#!/usr/bin/env python3
"""Drives a headless Chromium through its DevTools protocol on a pipe, one command at a time.

Each line on standard input is a JSON object; each gets one JSON line back on standard output:

    {"open": URL}                 -> {"ok": true}            once the page has loaded
    {"eval": EXPRESSION}          -> {"value": ...}          its value, awaited when a promise
                                     {"exception": TEXT}     when it throws
    {"screenshot": FILE}          -> {"ok": true}            a PNG of the page as shown
    {"click": [X, Y]}             -> {"ok": true}            the left mouse button pressed and
                                                             released there, in CSS pixels of the
                                                             viewport, as a person's mouse does
    {"key": NAME}                 -> {"ok": true}            that key pressed and released, as a
                                                             person's keyboard does (see KEYS)
    {"errors": true}              -> {"errors": [TEXT...]}   console errors and uncaught exceptions
                                                             since the last page was opened

Usage: browserdriver.py CHROMIUM PROFILE_FOLDER
"""

import base64
import fcntl
import json
import os
import subprocess
import sys


# The keys that a command may press: their DOM key name, code and Windows key code.
KEYS = {
    "ArrowDown": ("ArrowDown", 40),
    "ArrowUp": ("ArrowUp", 38),
    "Enter": ("Enter", 13),
    "Space": (" ", 32),
}


def above_four(end):
    """Moves a pipe's end above 4, so that placing one end at 3 or 4 overwrites no other."""
    moved = fcntl.fcntl(end, fcntl.F_DUPFD_CLOEXEC, 10)
    os.close(end)
    return moved


class Browser:
    """Chromium reads commands from fd 3 and writes answers and events to fd 4, each NUL-ended."""

    def __init__(self, chromium, profile):
        to_browser_read, self.to_browser = (above_four(end) for end in os.pipe())
        self.from_browser, from_browser_write = (above_four(end) for end in os.pipe())

        def give_pipes():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self.process = subprocess.Popen(
            [chromium, "--headless=new", "--remote-debugging-pipe", "--no-sandbox",
             "--disable-gpu", "--no-first-run", "--no-default-browser-check",
             "--disable-extensions", "--disable-background-networking", "--disable-sync",
             "--window-size=1280,900", "--user-data-dir=" + profile, "about:blank"],
            pass_fds=(3, 4), preexec_fn=give_pipes,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.session = None
        self.errors = []
        self.loaded = False

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        return self.next_id

    def read_message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise EOFError("the browser has gone")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True):
        wanted = self.send(method, params, session)
        while True:
            message = self.read_message()
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError(method + ": " + json.dumps(message["error"]))
                return message.get("result", {})
            self.on_event(message)

    def on_event(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            texts = [str(arg.get("value", arg.get("description", ""))) for arg in params["args"]]
            self.errors.append("console: " + " ".join(texts))
        elif method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            exception = details.get("exception", {})
            self.errors.append("exception: " + exception.get("description", details["text"]))
        elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
            entry = params["entry"]
            self.errors.append("log: " + entry["text"] + " " + entry.get("url", ""))
        elif method == "Page.loadEventFired":
            self.loaded = True

    def attach(self):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.call("Target.attachToTarget",
                             {"targetId": target["targetId"], "flatten": True}, session=False)
        self.session = attached["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.call(domain + ".enable")

    def open(self, url):
        if not self.session:
            self.attach()
        self.errors = []
        self.loaded = False
        self.call("Page.navigate", {"url": url})
        while not self.loaded:
            self.on_event(self.read_message())
        return {"ok": True}

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True})
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            return {"exception": details.get("exception", {}).get("description", details["text"])}
        return {"value": result["result"].get("value")}

    def screenshot(self, path):
        shot = self.call("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True})
        with open(path, "wb") as file:
            file.write(base64.b64decode(shot["data"]))
        return {"ok": True}

    def click(self, x, y):
        # The pointer comes to the point first, as a hand's does, so that hover and focus follow.
        for kind, buttons in (("mouseMoved", 0), ("mousePressed", 1), ("mouseReleased", 0)):
            event = {"type": kind, "x": x, "y": y, "button": "left" if kind != "mouseMoved"
                     else "none", "buttons": buttons}
            if kind != "mouseMoved":
                event["clickCount"] = 1
            self.call("Input.dispatchMouseEvent", event)
        return {"ok": True}

    def key(self, name):
        if name not in KEYS:
            return {"exception": "no such key " + name}
        key, code = KEYS[name]
        for kind in ("keyDown", "keyUp"):
            event = {"type": kind, "key": key, "code": name if name != "Space" else "Space",
                     "windowsVirtualKeyCode": code, "nativeVirtualKeyCode": code}
            if kind == "keyDown" and len(key) == 1:
                event["text"] = key
            self.call("Input.dispatchKeyEvent", event)
        return {"ok": True}

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except (EOFError, OSError, RuntimeError):
            pass
        self.process.wait()


def main():
    browser = Browser(sys.argv[1], sys.argv[2])
    try:
        for line in sys.stdin:
            command = json.loads(line)
            if "open" in command:
                answer = browser.open(command["open"])
            elif "eval" in command:
                answer = browser.evaluate(command["eval"])
            elif "screenshot" in command:
                answer = browser.screenshot(command["screenshot"])
            elif "click" in command:
                answer = browser.click(*command["click"])
            elif "key" in command:
                answer = browser.key(command["key"])
            elif "errors" in command:
                browser.evaluate("0")  # takes in the events that came before its answer
                answer = {"errors": browser.errors}
            else:
                answer = {"exception": "unknown command " + line.strip()}
            print(json.dumps(answer), flush=True)
    finally:
        browser.close()


if __name__ == "__main__":
    main()
