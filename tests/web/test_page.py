#!/usr/bin/env python3
"""The show's web page in a real browser: headless Chromium against a local
server on 127.0.0.1 that the tests start and stop, held against the native
build's own headless runs.

    python3 tests/web/test_page.py SITE DEMO [unittest options]

SITE is the directory scripts/web.sh builds, DEMO the native program.
"""
import gzip
import hashlib
import html.parser
import http.server
import json
import os
import queue
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile
import zlib

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GOLDEN = os.path.join(TOP, "tests", "golden", "show.golden")
SITE = DEMO = ""
# The page's own title, kept while the show runs; "done" or "failed: ..." replace it at the end.
PAGE_TITLE = "Lumen Drift: a mid-1990s PC demo in the browser"
FIREFOX = shutil.which("firefox-esr") or shutil.which("firefox")
FIREFOX_PREFS = """
user_pref("media.autoplay.default", 0);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("app.update.disabledForTesting", true);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.sessionstore.resume_from_crash", false);
"""


class Page:
    """What a page left in its DOM: the title and the text of each <pre>."""

    def __init__(self, dom):
        self.title = ""
        self.pre = {}

        page = self

        class Reader(html.parser.HTMLParser):
            def __init__(self):
                super().__init__(convert_charrefs=True)
                self.inside = None

            def handle_starttag(self, tag, attrs):
                attrs = dict(attrs)
                if tag == "title":
                    self.inside = "title"
                elif tag == "pre" and "id" in attrs:
                    self.inside = attrs["id"]
                    page.pre[self.inside] = ""

            def handle_endtag(self, tag):
                if tag in ("title", "pre"):
                    self.inside = None

            def handle_data(self, data):
                if self.inside == "title":
                    page.title += data
                elif self.inside:
                    page.pre[self.inside] += data

        Reader().feed(dom)


def stop_browser(browser):
    """Ends a browser started in a session of its own, with every process it
    started (Chromium's headless browser outlives the process that started it)."""
    try:
        os.killpg(browser.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    browser.wait()


def chromium(url, budget_ms, timeout_s=280):
    """Loads `url` in headless Chromium on a virtual clock of `budget_ms` and returns the final DOM."""
    profile = tempfile.mkdtemp(prefix="demo-chromium-")
    try:
        done = subprocess.run(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--user-data-dir=" + profile, "--window-size=1024,768", "--force-device-scale-factor=1",
             "--virtual-time-budget=%d" % budget_ms, "--dump-dom", url],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout_s, check=True)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    return Page(done.stdout.decode("utf-8"))


class DevTools:
    """Headless Chromium on a page, driven through its DevTools protocol on a
    pipe (the browser reads fd 3 and writes fd 4, a NUL after each message)."""

    def __init__(self, url):
        to_browser, self.commands = os.pipe()
        self.replies, from_browser = os.pipe()

        def pipes():
            ours = os.dup(to_browser), os.dup(from_browser)
            os.dup2(ours[0], 3)
            os.dup2(ours[1], 4)

        self.profile = tempfile.mkdtemp(prefix="demo-chromium-")
        self.browser = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--autoplay-policy=no-user-gesture-required", "--user-data-dir=" + self.profile,
             "--remote-debugging-pipe", url],
            preexec_fn=pipes, close_fds=False, start_new_session=True,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser)
        os.close(from_browser)
        self.pending, self.last, self.session = b"", 0, None
        page = next(t for t in self.call("Target.getTargets")["targetInfos"] if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]

    def open(self, url):
        """Loads another page in the same browser and waits until its script has run."""
        self.call("Page.navigate", url=url)
        time.sleep(0.2)
        self.wait_for("document.readyState === 'complete' && typeof $ === 'function'")

    def close(self):
        stop_browser(self.browser)
        os.close(self.commands)
        os.close(self.replies)
        shutil.rmtree(self.profile, ignore_errors=True)

    def call(self, method, **params):
        self.last += 1
        message = {"id": self.last, "method": method, "params": params}
        if self.session:
            message["sessionId"] = self.session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        while True:  # events in between are dropped
            while b"\0" not in self.pending:
                chunk = os.read(self.replies, 1 << 16)
                if not chunk:
                    raise RuntimeError("the browser went away")
                self.pending += chunk
            line, self.pending = self.pending.split(b"\0", 1)
            reply = json.loads(line)
            if reply.get("id") == self.last:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply["result"]

    def eval(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(result["exceptionDetails"])
        return result["result"].get("value")

    def wait_for(self, expression, timeout_s=60):
        """Polls `expression` until it is true; returns its last value."""
        deadline = time.monotonic() + timeout_s
        while True:
            value = self.eval(expression)
            if value or time.monotonic() > deadline:
                return value
            time.sleep(0.05)

    def set_files(self, selector, paths):
        """Chooses files (or a folder) on a file input, and waits until the page has them."""
        self.eval("window.chosenFiles = false; document.querySelector(%s).addEventListener('change',"
                  " () => { window.chosenFiles = true; }, { once: true })" % json.dumps(selector))
        root = self.call("DOM.getDocument")["root"]["nodeId"]
        node = self.call("DOM.querySelector", nodeId=root, selector=selector)["nodeId"]
        self.call("DOM.setFileInputFiles", nodeId=node, files=paths)
        self.wait_for("window.chosenFiles", timeout_s=3)  # a folder's files come in after the call

    def press(self, key, code, keycode, modifiers=0, text=""):
        """A key pressed and released on the page, as the keyboard sends it."""
        for kind in ("keyDown" if text else "rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=key, code=code, windowsVirtualKeyCode=keycode,
                      modifiers=modifiers, text=text if kind == "keyDown" else "")


def firefox(url, server, done, timeout_s=240):
    """Loads `url` in headless Firefox and returns the first report the page
    posts to `server` for which `done(report)` holds."""
    profile = tempfile.mkdtemp(prefix="demo-firefox-")
    with open(os.path.join(profile, "user.js"), "w") as f:
        f.write(FIREFOX_PREFS)
    while not server.reports.empty():
        server.reports.get()
    browser = subprocess.Popen([FIREFOX, "--headless", "--no-remote", "--profile", profile, url],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        deadline = time.monotonic() + timeout_s
        while True:
            report = server.reports.get(timeout=max(1, deadline - time.monotonic()))
            if done(report):
                return report
    finally:
        stop_browser(browser)
        shutil.rmtree(profile, ignore_errors=True)


def native(data_dir, *extra):
    """Runs the native show headless; returns (exit code, stdout + stderr)."""
    done = subprocess.run([DEMO, "--headless", "-C", data_dir, *extra], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=280)
    return done.returncode, (done.stdout + done.stderr).decode("latin-1")


def native_recording(data_dir):
    """Runs the native show headless recording its music, as the headless page does."""
    out = tempfile.mkdtemp(prefix="demo-native-")
    try:
        return native(data_dir, "--audio-out", os.path.join(out, "music.wav"))
    finally:
        shutil.rmtree(out, ignore_errors=True)


def golden():
    with open(GOLDEN) as f:
        fields = f.readline().split("\t")
    return fields[1], int(fields[3])


def log_lines(text):
    return [line.split("\t") for line in text.strip("\n").split("\n")[1:]]


def first_tick_of_step(lines, step):
    return next(int(line[0]) for line in lines if int(line[3]) == step)


def read_indexed_png(path):
    """The RGB colour of every pixel of an 8-bit indexed PNG, as the show's capture writes it."""
    with open(path, "rb") as f:
        data = f.read()
    at, chunks = 8, {}
    idat = b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
        at += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert depth == 8 and colour == 3, "not an 8-bit indexed picture"
    palette = chunks[b"PLTE"]
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(width)
    for y in range(height):
        kind, line = raw[y * (width + 1)], bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
        for x in range(width):
            left = line[x - 1] if x else 0
            up, corner = previous[x], previous[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    pixels = ["%02x%02x%02x" % tuple(palette[3 * i:3 * i + 3]) for row in rows for i in row]
    return width, height, pixels


def histogram(pixels):
    counts = {}
    for rgb in pixels:
        counts[rgb] = counts.get(rgb, 0) + 1
    return counts


def overlap(a, b):
    """The share of pixels whose colour the two pictures have in common (1.0: the same colour counts)."""
    return sum(min(n, b.get(rgb, 0)) for rgb, n in a.items()) / max(1, sum(a.values()))


class Snapshot:
    """One line of the real-time page's <pre id="snapshots">: the canvas at a tick."""

    def __init__(self, line):
        tick, area, box, shown, canvas, rendering, colours, mixed = line.split("\t")
        self.tick = int(tick)
        self.area = tuple(int(n) for n in area.split("x"))
        self.box = tuple(int(n) for n in box.split(","))  # the plan's box on the area
        self.shown = tuple(int(n) for n in shown.split(","))  # where the canvas is laid out
        self.canvas = tuple(int(n) for n in canvas.split("x"))
        self.rendering = rendering
        self.colours = dict((rgb, int(n)) for rgb, n in (item.split(":") for item in colours.split()))
        # the canvas's columns and rows holding a pixel unlike its cell's colour
        self.mixed = tuple(int(n) for n in mixed.split(","))


def snapshots(page):
    return [Snapshot(line) for line in page.pre["snapshots"].strip().split("\n") if line]


class Server:
    """A static server on 127.0.0.1 for the tests' own copy of the site; what
    a page posts to `report` lands in `reports`."""

    def __init__(self, root):
        reports = self.reports = queue.Queue()

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args):
                super().__init__(*args, directory=root)

            def log_message(self, *args):
                pass

            def do_POST(self):
                reports.put(json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0)))))
                self.send_response(204)
                self.end_headers()

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.base = "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def write_index(set_dir):
    files = []
    for where, _, names in os.walk(set_dir):
        files += [os.path.relpath(os.path.join(where, name), set_dir) for name in names if name != "index.json"]
    with open(os.path.join(set_dir, "index.json"), "w", encoding="utf-8") as f:
        f.write('{"files": [%s]}' % ",".join('"%s"' % name for name in sorted(files)))


class WebPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="demo-web-")
        for name in os.listdir(SITE):
            os.symlink(os.path.join(os.path.abspath(SITE), name), os.path.join(cls.root, name))
        cls.kit = os.path.join(cls.root, "kit")
        cls.server = Server(cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    def damaged_set(self, name, damage):
        """A copy of the kit's set under the served root, damaged by `damage(set_dir)`."""
        set_dir = os.path.join(self.root, name)
        shutil.copytree(self.kit, set_dir, symlinks=False)
        damage(set_dir)
        write_index(set_dir)
        return set_dir

    # The headless page gives the native show's frames and music bit for bit.
    def test_headless_page_matches_the_golden_frame_log_and_the_native_audio(self):
        page = chromium(self.server.base + "?headless", 900000)
        self.assertEqual(page.title, "done", page.pre.get("console"))
        digest, ticks = golden()
        log = page.pre["frame-log"]
        self.assertEqual(len(log_lines(log)), ticks)
        self.assertEqual("%08x" % zlib.crc32(log.encode()), digest)

        out = tempfile.mkdtemp(prefix="demo-native-")
        try:
            code, console = native(self.kit, "--audio-out", os.path.join(out, "music.wav"))
            with open(os.path.join(out, "music.wav"), "rb") as f:
                wav = f.read()
        finally:
            shutil.rmtree(out, ignore_errors=True)
        self.assertEqual(code, 0)
        self.assertEqual(page.pre["audio-sha256"], hashlib.sha256(wav[44:]).hexdigest())
        self.assertEqual(page.pre["console"], console)

    # The kit's set comes to the page as one bundle, packed smaller than its
    # files: the page unpacks it to the very bytes of every file.
    def test_bundle_unpacks_to_the_kits_own_files(self):
        expected, compressed = {}, 0
        for where, _, names in os.walk(self.kit):
            for name in names:
                if name != "index.json":
                    path = os.path.join(where, name)
                    with open(path, "rb") as f:
                        data = f.read()
                    expected[os.path.relpath(path, self.kit)] = hashlib.sha256(data).hexdigest()
                    compressed += len(gzip.compress(data, 9))
        page = DevTools(self.server.base)
        try:
            page.wait_for("document.readyState === 'complete' && typeof fetchBundle === 'function'")
            unpacked = page.eval("""(async () => {
                const digests = {};
                for (const file of await fetchBundle('kit.pack')) {
                  digests[file.path] = hex(await crypto.subtle.digest('SHA-256', file.bytes));
                }
                return digests; })()""")
        finally:
            page.close()
        self.assertEqual(unpacked, expected)
        self.assertLess(os.path.getsize(os.path.join(self.root, "kit.pack")), 0.85 * compressed,
                        "the bundle is not smaller than the set's files compressed one by one")

    # A key scheduled for a check ends the headless page's show where it ends the native one.
    def test_headless_page_takes_scheduled_keys_as_the_native_show_does(self):
        out = tempfile.mkdtemp(prefix="demo-native-")
        try:
            native(self.kit, "--frame-log", os.path.join(out, "plain.tsv"))
            with open(os.path.join(out, "plain.tsv")) as f:
                keys = "%d:esc" % first_tick_of_step(log_lines(f.read()), 15)
            code, _ = native(self.kit, "--frame-log", os.path.join(out, "keyed.tsv"), "--keys", keys)
            with open(os.path.join(out, "keyed.tsv")) as f:
                expected = f.read()
        finally:
            shutil.rmtree(out, ignore_errors=True)
        page = chromium(self.server.base + "?headless&keys=" + keys, 900000)
        self.assertEqual(page.title, "done")
        self.assertEqual(page.pre["frame-log"], expected)
        self.assertEqual(int(log_lines(expected)[-1][3]), 15)

    # A data set chosen as a zip, its names in capitals as on a DOS disk, is
    # found by the same case-insensitive matching and plays as the kit's own.
    def test_zip_of_capitalised_names_plays_as_the_kit(self):
        with zipfile.ZipFile(os.path.join(self.root, "upper.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
            for where, _, names in os.walk(self.kit):
                for name in names:
                    if name != "index.json":
                        path = os.path.join(where, name)
                        archive.write(path, "SET/" + os.path.relpath(path, self.kit).upper())
        keys = "%d:x" % 2000
        out = tempfile.mkdtemp(prefix="demo-native-")
        try:
            native(self.kit, "--frame-log", os.path.join(out, "log.tsv"), "--keys", keys)
            with open(os.path.join(out, "log.tsv")) as f:
                expected = f.read()
        finally:
            shutil.rmtree(out, ignore_errors=True)
        page = chromium(self.server.base + "?headless&set=upper.zip&keys=" + keys, 900000)
        self.assertEqual(page.title, "done", page.pre.get("console"))
        self.assertEqual(page.pre["frame-log"], expected)

    # A damaged data set prints the same start-up messages in the page's
    # console as natively; a show that stops at its own failure before it
    # began (exit code 0 all the same) is not "done": the title names the file.
    def test_damaged_sets_show_the_native_console_and_name_the_file(self):
        def remove(name):
            return lambda set_dir: os.remove(os.path.join(set_dir, name))

        def truncate(name, size):
            def damage(set_dir):
                with open(os.path.join(set_dir, name), "r+b") as f:
                    f.truncate(size)
            return damage

        cases = [
            ("numbered picture missing", "pic-gone", remove("data/pic00007.pcx"), "data/pic00007.pcx"),
            ("first picture missing", "pal-gone", remove("data/pal1.pcx"), "data/pal1.pcx"),
            ("mesh empty", "mesh-empty", truncate("data/kugle.asc", 0), "data/kugle.asc"),
            ("music damaged", "xm-cut", truncate("SAD.XM", 10), None),
        ]
        for what, name, damage, file in cases:
            with self.subTest(what):
                set_dir = self.damaged_set(name, damage)
                code, console = native_recording(set_dir)
                page = chromium(self.server.base + "?headless&set=" + name, 120000)
                if file is None:
                    self.assertEqual(page.title, "failed: exit code 255")
                else:
                    self.assertTrue(page.title.startswith("failed: the show stopped at %s " % file), page.title)
                self.assertEqual(page.pre["exit"], str(code))
                # The page's file system holds the set at /set.
                self.assertEqual(page.pre["console"], console.replace(set_dir, "/set"))

    # A picture error on the real-time page waits in text mode for a key from
    # the page, then ends as natively.
    def test_real_time_picture_error_waits_for_a_key_from_the_page(self):
        set_dir = self.damaged_set("pal-gone-live", lambda d: os.remove(os.path.join(d, "data", "pal1.pcx")))
        _, console = native(set_dir)
        waiting = chromium(self.server.base + "?muted&set=pal-gone-live", 8000)
        self.assertEqual(waiting.title, PAGE_TITLE, "the page did not wait for a key")
        self.assertEqual(waiting.pre["exit"], "")
        ended = chromium(self.server.base + "?muted&set=pal-gone-live&keys=200:x", 8000)
        self.assertTrue(ended.title.startswith("failed: the show stopped at data/pal1.pcx "), ended.title)
        code, end_tick = ended.pre["exit"].split()
        self.assertEqual(code, "0")
        self.assertGreaterEqual(int(end_tick), 200)
        # The text screen was cleared before the message, as the mode switch clears it.
        self.assertEqual(ended.pre["console"], console[console.rindex("..\n") + 3:].replace(set_dir, "/set"))

    def native_frames(self, ticks):
        """The native headless show's frame log and its pictures at `ticks` (multiples of 150)."""
        out = tempfile.mkdtemp(prefix="demo-native-")
        try:
            native(self.kit, "--frame-log", os.path.join(out, "log.tsv"), "--frames", out, "--frame-every", "150")
            with open(os.path.join(out, "log.tsv")) as f:
                lines = log_lines(f.read())
            frames = {tick: read_indexed_png(os.path.join(out, "tick-%06d.png" % tick)) for tick in ticks}
        finally:
            shutil.rmtree(out, ignore_errors=True)
        return lines, frames

    def assert_shows_the_native_frame(self, shot, frame):
        """The canvas holds the picture in the native frame's colours, laid out
        at the plan's box: its pixels are their 320x200 cells' colours but
        at the edges where two cells meet, at most two columns or rows each."""
        width, height, pixels = frame
        self.assertEqual((width, height), (320, 200))
        x, y, w, h = shot.box
        area_w, area_h = shot.area
        self.assertTrue(0 <= x and x + w <= area_w and 0 <= y and y + h <= area_h, shot.box)
        self.assertEqual(shot.shown, shot.box, "the canvas is not laid out at the picture's box")
        self.assertEqual(sum(shot.colours.values()), 320 * 200)
        columns, rows = shot.mixed
        self.assertTrue(columns <= 2 * 319 and rows <= 2 * 199, "blended beyond the cells' edges: %d columns, %d rows"
                        % shot.mixed)
        self.assertGreater(overlap(shot.colours, histogram(pixels)), 0.9, "tick %d" % shot.tick)

    # The set-up form starts the show on a folder or a zip of the user's own,
    # its names in capitals as on a DOS disk, at the chosen mixing rate; the
    # window's own keys (F11, Alt+Enter) never reach the show's key wait,
    # and a key typed on the page ends it as natively.
    def test_form_starts_a_folder_or_zip_of_the_users_own(self):
        work = tempfile.mkdtemp(prefix="demo-own-")
        self.addCleanup(shutil.rmtree, work, True)
        own = os.path.join(work, "MYSET")
        for where, _, names in os.walk(self.kit):
            for name in names:
                path = os.path.relpath(os.path.join(where, name), self.kit)
                if name not in ("index.json", "pal1.pcx"):  # without its first picture, it waits for a key
                    os.makedirs(os.path.dirname(os.path.join(own, path.upper())), exist_ok=True)
                    shutil.copy(os.path.join(where, name), os.path.join(own, path.upper()))
        with zipfile.ZipFile(os.path.join(work, "myset.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
            for where, _, names in os.walk(own):
                for name in names:
                    archive.write(os.path.join(where, name), os.path.relpath(os.path.join(where, name), work))
        _, console = native(own)
        # The page keeps what the user chose under /set.
        message = console[console.rindex("..\n") + 3:].replace(work, "/set")

        for choice, paths in (("folder", [own]), ("zip", [os.path.join(work, "myset.zip")])):
            with self.subTest(choice):
                page = DevTools(self.server.base)
                try:
                    page.wait_for("document.readyState === 'complete' && typeof $ === 'function'")
                    page.eval("$('settings-link').click()")
                    self.assertFalse(page.eval("$('setup').hidden"), "the settings link did not open the form")
                    page.eval("""$('rate').value = '22050'; $('mode').value = '0';
                                 $('data').value = '%s'; $('data').dispatchEvent(new Event('change'));""" % choice)
                    page.set_files("#" + choice, paths)
                    page.eval("$('setup-start').click()")
                    shown = page.wait_for("(document.title !== %s || $('console').textContent === %s)"
                                          " && $('console').textContent" % (json.dumps(PAGE_TITLE), json.dumps(message)))
                    self.assertEqual(shown, message, "%s: %r" % (page.eval("document.title"),
                                                                 page.eval("$('console').textContent")))
                    self.assertEqual(page.eval("run.web.audio && run.web.audio.rate()"), 22050)
                    page.press("F11", "F11", 122)
                    page.press("Enter", "Enter", 13, modifiers=1, text="\r")
                    time.sleep(1)
                    self.assertEqual(page.eval("$('exit').textContent"), "", "a window key reached the show")
                    page.press("x", "KeyX", 88, text="x")
                    title = page.wait_for("document.title !== %s && document.title" % json.dumps(PAGE_TITLE))
                    self.assertIn("pal1.pcx", title.lower())
                    self.assertEqual(page.eval("$('exit').textContent").split()[0], "0")
                finally:
                    page.close()

    # The real-time page shows moving frames in the native colours, scaled
    # sharply into the 4:3 box that fills the area, and a key at a check
    # ends its show there.
    def test_real_time_page_shows_frames_and_ends_on_a_key_at_a_check(self):
        lines, frames = self.native_frames((150, 600))
        press = first_tick_of_step(lines, 5)  # the any-key check follows this step
        resume = first_tick_of_step(lines, 7)
        page = chromium(self.server.base + "?muted&snap=150,600&keys=%d:x" % press, (resume + 700) * 1000 // 70)
        self.assertEqual(page.title, "done", page.pre.get("console"))
        code, end_tick = page.pre["exit"].split()
        self.assertEqual(code, "0")
        self.assertGreaterEqual(int(end_tick), press)
        self.assertLess(int(end_tick), resume + 70)

        shots = snapshots(page)
        self.assertEqual([shot.tick for shot in shots], [150, 600])
        self.assertNotEqual(shots[0].colours, shots[1].colours, "the canvas did not change")
        for shot in shots:
            self.assert_shows_the_native_frame(shot, frames[shot.tick])
            x, y, w, h = shot.box
            area_w, area_h = shot.area
            self.assertLessEqual(abs(3 * w - 4 * h), 4, "the box is not 4:3")
            self.assertTrue(w == area_w or h == area_h, "the box does not fill the area")
            self.assertGreater(w, 2 * 320, "the picture was not scaled up")
            # sharp: drawn at the box's own size, which the browser copies
            # as it is; only the cells' edges are blended
            self.assertEqual(shot.canvas, (w, h), "the canvas is not the box's size")
            self.assertGreater(max(shot.mixed), 0, "no edge between cells was blended")
            self.assertNotEqual(shot.rendering, "pixelated")

    # ?scale=pixel draws every pixel a crisp block of whole factors, the
    # largest that fit, centred, at the box's own size; ?scale=smooth hands
    # over the 320x200 picture for one smooth scaling to the 4:3 box.
    def test_real_time_page_scales_by_whole_factors_or_smoothly(self):
        _, frames = self.native_frames((150,))
        for mode in ("pixel", "smooth"):
            with self.subTest(mode):
                page = chromium(self.server.base + "?muted&scale=%s&snap=150" % mode, 200 * 1000 // 70 + 2000)
                [shot] = snapshots(page)
                self.assert_shows_the_native_frame(shot, frames[150])
                x, y, w, h = shot.box
                self.assertEqual(shot.canvas, (w, h) if mode == "pixel" else (320, 200))
                area_w, area_h = shot.area
                if mode == "pixel":
                    # Blocks of whole factors within 5 % of the pixel's 5:6
                    # shape where such fit, else the largest 4:3 box of a
                    # whole multiple of 320 columns, nearest sampled.
                    self.assertEqual(shot.rendering, "pixelated")
                    self.assertEqual(shot.mixed, (0, 0), "a pixel mixes two cells")
                    self.assertEqual((x, y), ((area_w - w) // 2, (area_h - h) // 2), "not centred")
                    self.assertEqual(w % 320, 0)
                    if h % 200 == 0:
                        a, b = w // 320, h // 200
                        self.assertLessEqual(abs(6 * a - 5 * b) * 100, 5 * b * 5, "blocks %dx%d" % (a, b))
                    else:
                        self.assertEqual(h, w * 3 // 4, "the box is not 4:3")
                        self.assertTrue(w + 320 > area_w or (w + 320) * 3 // 4 > area_h, "a larger box fits")
                else:
                    self.assertNotEqual(shot.rendering, "pixelated")
                    self.assertLessEqual(abs(3 * w - 4 * h), 4, "the box is not 4:3")
                    self.assertTrue(w == area_w or h == area_h, "the box does not fill the area")

    # The page as a visitor finds it: the show named with its length and what
    # it is, one start button and a link to the settings, the text screen
    # labelled, the keys listed, and every scene a link to where the native
    # show's --from lands; no developer counters unless ?debug asks for them.
    def test_page_names_the_show_and_offers_start_scenes_and_keys(self):
        page = DevTools(self.server.base)
        try:
            page.wait_for("document.readyState === 'complete' && typeof $ === 'function' && $('scenes').children.length")
            self.assertEqual(page.eval("document.title"), PAGE_TITLE)
            self.assertEqual(page.eval("$('name').textContent"), "Lumen Drift")
            _, ticks = golden()
            seconds = ticks // 70
            self.assertIn("It lasts %d minutes %d seconds." % (seconds // 60, seconds % 60),
                          page.eval("$('about').textContent"))
            self.assertIn("PC demo", page.eval("$('about').textContent"))
            buttons = page.eval("Array.from(document.querySelectorAll('button')).filter(b => b.offsetParent)"
                                ".map(b => b.textContent)")
            self.assertEqual(buttons, ["Start (with sound)"])
            self.assertTrue(page.eval("$('setup').hidden"), "the settings are not behind their link")
            self.assertEqual(page.eval("$('console').getAttribute('aria-labelledby')"), "console-label")
            self.assertEqual(page.eval("$('console-label').textContent"), "Text screen")
            keys = page.eval("$('keys').textContent")
            for key in ("Esc", "F11", "Alt+Enter", "any key"):
                self.assertIn(key, keys)
            links = page.eval("Array.from($('scenes').querySelectorAll('a'), a => [a.textContent, a.getAttribute('href')])")
            usage = subprocess.run([DEMO, "--help"], stdout=subprocess.PIPE, check=True).stdout.decode()
            names = usage.split("in the order of the show:", 1)[1].split()
            self.assertEqual(links, [[name, "#from=" + name] for name in names])

            for query, counters in (("?muted", False), ("?muted&debug", True)):
                with self.subTest(query):
                    page.open(self.server.base + query)
                    page.wait_for("run && run.module && run.module._WEB_FrameCount() > 140")
                    time.sleep(0.5)
                    text = page.eval("document.body.innerText")
                    self.assertEqual(bool(re.search(r"tick \d+", text)), counters, text)
                    self.assertEqual(page.eval("$('intro').hidden"), True, "the start button stays up while it plays")
        finally:
            page.close()

    def native_landing(self, point):
        """The tick where the native headless show's --from POINT lands."""
        out = tempfile.mkdtemp(prefix="demo-native-")
        try:
            native(self.kit, "--from", point, "--to", str(int(point) + 2) if point.isdigit() else "credits",
                   "--frame-log", os.path.join(out, "log.tsv"))
            with open(os.path.join(out, "log.tsv")) as f:
                return int(log_lines(f.read())[0][0])
        finally:
            shutil.rmtree(out, ignore_errors=True)

    # The page's seeks are the show's own --from: a link to a scene, a scene
    # clicked in the list and the position bar each start the show afresh at
    # the tick where the native seek lands, and headless, the recorded window
    # is the native one.
    def test_seeks_land_where_the_native_seeks_land(self):
        out = tempfile.mkdtemp(prefix="demo-native-")
        try:
            native(self.kit, "--from", "ball-slide", "--to", "zoom1", "--frame-log", os.path.join(out, "log.tsv"))
            with open(os.path.join(out, "log.tsv")) as f:
                expected = f.read()
        finally:
            shutil.rmtree(out, ignore_errors=True)
        page = chromium(self.server.base + "?headless&from=ball-slide&to=zoom1", 300000)
        self.assertEqual(page.title, "done")
        self.assertEqual(page.pre["frame-log"], expected)

        page = DevTools(self.server.base + "?muted#from=ball-fade")
        try:
            arrival = "typeof $ === 'function' && +$('seek-arrival').textContent"
            self.assertEqual(page.wait_for(arrival), self.native_landing("ball-fade"), "a link to a scene")
            page.eval("document.querySelector('#scenes a[href=\"#from=flip-book\"]').click()")
            self.assertEqual(page.wait_for("location.hash === '#from=flip-book' && " + arrival),
                             self.native_landing("flip-book"), "a scene in the list")
            page.eval("$('position').value = '3000'; $('position').dispatchEvent(new Event('change'))")
            self.assertEqual(page.wait_for("location.hash === '#from=3000' && " + arrival),
                             self.native_landing("3000"), "the position bar")
            self.assertEqual(page.eval("document.title"), PAGE_TITLE, "a seek ended the page's show")
            # The run a seek replaced ends behind it without touching the page.
            time.sleep(1)
            self.assertFalse(page.eval("$('stage').hidden"), "the canvas was hidden by the run a seek replaced")
            self.assertEqual(page.eval("$('console').textContent.split('Loading music').length"), 2,
                             "the console holds more than one run's lines")
        finally:
            page.close()

    # Firefox runs the same page: the headless page gives the native frame
    # log and music, and a seek lands where the native seek lands.
    @unittest.skipUnless(FIREFOX, "Firefox is not installed")
    def test_firefox_gives_the_native_frame_log_and_seek(self):
        report = firefox(self.server.base + "?headless&report", self.server, lambda r: "title" in r)
        self.assertEqual(report["title"], "done", report.get("console"))
        digest, ticks = golden()
        self.assertEqual(len(log_lines(report["frame-log"])), ticks)
        self.assertEqual("%08x" % zlib.crc32(report["frame-log"].encode()), digest)
        arrived = firefox(self.server.base + "?muted&report#from=ball-fade", self.server, lambda r: r.get("arrival"))
        self.assertEqual(arrived["arrival"], self.native_landing("ball-fade"))

    # What the page says when a chosen data set cannot be used: one sentence
    # naming the file and what to do, and the show not started.
    def test_unusable_data_sets_are_refused_with_a_sentence_naming_the_file(self):
        work = tempfile.mkdtemp(prefix="demo-bad-")
        self.addCleanup(shutil.rmtree, work, True)

        def zipped(name, entries):
            path = os.path.join(work, name)
            with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
                for entry, data in entries:
                    archive.writestr(entry, data)
            return path

        def damaged_zip(name, change):
            path = zipped(name, [("SAD.XM", b"x" * 4000), ("data/pal1.pcx", b"y" * 4000)])
            with open(path, "r+b") as f:
                data = bytearray(f.read())
                change(data)
                f.seek(0)
                f.write(data)
            return path

        def central(data):
            return data.index(b"PK\x01\x02")

        def wrong_crc(data):
            data[central(data) + 16] ^= 0xFF  # the first entry's CRC in the central directory

        def wrong_size(data):
            data[central(data) + 24] ^= 0x01  # its size, one more or less than it inflates to

        empty = os.path.join(work, "empty")
        os.makedirs(empty)
        huge = os.path.join(work, "huge")
        os.makedirs(os.path.join(huge, "data"))
        shutil.copy(os.path.join(self.kit, "SAD.XM"), huge)
        with open(os.path.join(huge, "data", "big.raw"), "wb") as f:
            f.truncate(3 << 30)  # sparse: 3 GiB that take no room
        cases = [
            ("zip chosen without a file", "zip", [], "No zip file was chosen"),
            ("data both a file and a folder", "zip",
             [zipped("both.zip", [("SAD.XM", b"x"), ("data", b"a file"), ("data/pal1.pcx", b"y")])],
             "data in both.zip is both a file and a folder"),
            ("entry failing its CRC", "zip", [damaged_zip("crc.zip", wrong_crc)], "SAD.XM in crc.zip is damaged"),
            ("entry lying about its size", "zip", [damaged_zip("size.zip", wrong_size)],
             "SAD.XM in size.zip is not the size the zip says"),
            ("empty folder", "folder", [empty], "the chosen folder is empty"),
            ("3 GiB file in the folder", "folder", [huge], "huge/data/big.raw is 3.0 GiB"),
        ]
        page = DevTools(self.server.base)
        try:
            for what, choice, paths, sentence in cases:
                with self.subTest(what):
                    page.open(self.server.base)
                    page.eval("$('settings-link').click(); $('data').value = '%s';"
                              " $('data').dispatchEvent(new Event('change'))" % choice)
                    if paths:
                        page.set_files("#" + choice, paths)
                    page.eval("$('setup-start').click()")
                    message = page.wait_for("$('message').textContent", timeout_s=30)
                    self.assertIn(sentence, message)
                    self.assertRegex(message, r": [a-z].*\.$", "no sentence saying what to do")
                    self.assertTrue(page.eval("document.title").startswith("failed: "))
                    self.assertFalse(page.eval("$('intro').hidden"), "the start button is gone")
        finally:
            page.close()

    # The real-time page with sound: the music goes through the AudioWorklet,
    # and the sample heard follows the output's clock while the ticks follow
    # the page's, so the two stay in step.
    def test_real_time_page_plays_the_music_in_step_with_the_ticks(self):
        profile = tempfile.mkdtemp(prefix="demo-chromium-")
        browser = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--autoplay-policy=no-user-gesture-required", "--user-data-dir=" + profile,
             "--remote-debugging-port=0", self.server.base + "?autostart&report"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            reports = [self.server.reports.get(timeout=60) for _ in range(6)]
        finally:
            stop_browser(browser)
            shutil.rmtree(profile, ignore_errors=True)
        first, last = reports[1], reports[-1]
        self.assertEqual(last["rate"], 44100)
        self.assertGreater(first["heard"], 0, "no music was heard")
        seconds = (last["ms"] - first["ms"]) / 1000
        heard = (last["heard"] - first["heard"]) / last["rate"]
        ticks = (last["tick"] - first["tick"]) / 70
        self.assertGreater(seconds, 3)
        # Loose bounds: this checks that both clocks run together, not how fast the machine is.
        self.assertAlmostEqual(heard / ticks, 1, delta=0.15)
        self.assertAlmostEqual(ticks / seconds, 1, delta=0.25)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    SITE, DEMO = sys.argv[1], os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
