#!/usr/bin/env python3
"""The show's web page in a real browser: headless Chromium against a local
server on 127.0.0.1 that the tests start and stop, held against the native
build's own headless runs.

    python3 tests/web/test_page.py SITE DEMO [unittest options]

SITE is the directory scripts/web.sh builds, DEMO the native program.
"""
import hashlib
import html.parser
import http.server
import json
import os
import queue
import shutil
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
            preexec_fn=pipes, close_fds=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser)
        os.close(from_browser)
        self.pending, self.last, self.session = b"", 0, None
        page = next(t for t in self.call("Target.getTargets")["targetInfos"] if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]

    def close(self):
        self.browser.kill()
        self.browser.wait()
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
        root = self.call("DOM.getDocument")["root"]["nodeId"]
        node = self.call("DOM.querySelector", nodeId=root, selector=selector)["nodeId"]
        self.call("DOM.setFileInputFiles", nodeId=node, files=paths)

    def press(self, key, code, keycode, modifiers=0, text=""):
        """A key pressed and released on the page, as the keyboard sends it."""
        for kind in ("keyDown" if text else "rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=key, code=code, windowsVirtualKeyCode=keycode,
                      modifiers=modifiers, text=text if kind == "keyDown" else "")


def native(data_dir, *extra):
    """Runs the native show headless; returns (exit code, stdout + stderr)."""
    done = subprocess.run([DEMO, "--headless", "-C", data_dir, *extra], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=280)
    return done.returncode, (done.stdout + done.stderr).decode("latin-1")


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
    """One line of the real-time page's <pre id="snapshots">: the shown canvas at a tick."""

    def __init__(self, line):
        tick, canvas, box, colours, off_cell, around_lit = line.split("\t")
        self.tick = int(tick)
        self.canvas = tuple(int(n) for n in canvas.split("x"))
        self.box = tuple(int(n) for n in box.split(","))
        self.colours = dict((rgb, int(n)) for rgb, n in (item.split(":") for item in colours.split()))
        self.off_cell, self.around_lit = int(off_cell), int(around_lit)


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

    # A damaged data set prints the same start-up messages in the page's console as natively.
    def test_damaged_sets_show_the_native_console(self):
        def remove(name):
            return lambda set_dir: os.remove(os.path.join(set_dir, name))

        def truncate(name, size):
            def damage(set_dir):
                with open(os.path.join(set_dir, name), "r+b") as f:
                    f.truncate(size)
            return damage

        cases = [
            ("numbered picture missing", "pic-gone", remove("data/pic00007.pcx"), "done"),
            ("first picture missing", "pal-gone", remove("data/pal1.pcx"), "done"),
            ("music damaged", "xm-cut", truncate("SAD.XM", 10), "failed: exit code 255"),
        ]
        for what, name, damage, title in cases:
            with self.subTest(what):
                set_dir = self.damaged_set(name, damage)
                code, console = native(set_dir)
                page = chromium(self.server.base + "?headless&set=" + name, 120000)
                self.assertEqual(page.title, title)
                self.assertEqual(page.pre["exit"], str(code))
                self.assertEqual(page.pre["console"], console)

    # A picture error on the real-time page waits in text mode for a key from
    # the page, then ends as natively.
    def test_real_time_picture_error_waits_for_a_key_from_the_page(self):
        set_dir = self.damaged_set("pal-gone-live", lambda d: os.remove(os.path.join(d, "data", "pal1.pcx")))
        _, console = native(set_dir)
        waiting = chromium(self.server.base + "?muted&set=pal-gone-live", 8000)
        self.assertEqual(waiting.title, "demo", "the page did not wait for a key")
        self.assertEqual(waiting.pre["exit"], "")
        ended = chromium(self.server.base + "?muted&set=pal-gone-live&keys=200:x", 8000)
        self.assertEqual(ended.title, "done")
        code, end_tick = ended.pre["exit"].split()
        self.assertEqual(code, "0")
        self.assertGreaterEqual(int(end_tick), 200)
        # The text screen was cleared before the message, as the mode switch clears it.
        self.assertEqual(ended.pre["console"], console[console.rindex("..\n") + 3:])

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
        """The canvas holds the picture in a 4:3 box, black around it, in the native frame's colours."""
        width, height, pixels = frame
        self.assertEqual((width, height), (320, 200))
        x, y, w, h = shot.box
        canvas_w, canvas_h = shot.canvas
        self.assertTrue(0 <= x and x + w <= canvas_w and 0 <= y and y + h <= canvas_h, shot.box)
        self.assertEqual(shot.around_lit, 0, "pixels lit around the picture's box")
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
        message = console[console.rindex("..\n") + 3:]

        for choice, paths in (("folder", [own]), ("zip", [os.path.join(work, "myset.zip")])):
            with self.subTest(choice):
                page = DevTools(self.server.base)
                try:
                    page.wait_for("document.readyState === 'complete' && typeof $ === 'function' && !$('setup').hidden")
                    page.eval("""$('rate').value = '22050'; $('mode').value = '0';
                                 $('data').value = '%s'; $('data').dispatchEvent(new Event('change'));""" % choice)
                    page.set_files("#" + choice, paths)
                    page.eval("$('start').click()")
                    shown = page.wait_for("(document.title !== 'demo' || $('console').textContent === %s)"
                                          " && $('console').textContent" % json.dumps(message))
                    self.assertEqual(shown, message, page.eval("document.title"))
                    self.assertEqual(page.eval("demo.web.audio && demo.web.audio.rate()"), 22050)
                    page.press("F11", "F11", 122)
                    page.press("Enter", "Enter", 13, modifiers=1, text="\r")
                    time.sleep(1)
                    self.assertEqual(page.eval("$('exit').textContent"), "", "a window key reached the show")
                    page.press("x", "KeyX", 88, text="x")
                    self.assertEqual(page.wait_for("document.title !== 'demo' && document.title"), "done")
                    self.assertEqual(page.eval("$('exit').textContent").split()[0], "0")
                finally:
                    page.close()

    # The real-time page shows moving frames in the native colours, scaled
    # sharply into the 4:3 box that fills the canvas, and a key at a check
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
            canvas_w, canvas_h = shot.canvas
            self.assertLessEqual(abs(3 * w - 4 * h), 4, "the box is not 4:3")
            self.assertTrue(w == canvas_w or h == canvas_h, "the box does not fill the canvas")
            self.assertGreater(w, 2 * 320, "the canvas was not scaled up")

    # ?scale=pixel: every pixel of the picture a crisp block of whole
    # factors, the largest that fit, centred on black.
    def test_real_time_page_scales_by_whole_factors_in_pixel_mode(self):
        _, frames = self.native_frames((150,))
        page = chromium(self.server.base + "?muted&scale=pixel&snap=150", 200 * 1000 // 70 + 2000)
        [shot] = snapshots(page)
        self.assert_shows_the_native_frame(shot, frames[150])
        x, y, w, h = shot.box
        canvas_w, canvas_h = shot.canvas
        self.assertEqual((w % 320, h % 200), (0, 0), "not whole factors")
        self.assertEqual((x, y), ((canvas_w - w) // 2, (canvas_h - h) // 2), "not centred")
        self.assertTrue(canvas_w - w < 320 or canvas_h - h < 200, "a larger whole factor fits")
        self.assertEqual(shot.off_cell, 0, "pixels of the box differ from their block")

    # The real-time page with sound: the music goes through the AudioWorklet,
    # and the sample heard follows the output's clock while the ticks follow
    # the page's, so the two stay in step.
    def test_real_time_page_plays_the_music_in_step_with_the_ticks(self):
        profile = tempfile.mkdtemp(prefix="demo-chromium-")
        browser = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--autoplay-policy=no-user-gesture-required", "--user-data-dir=" + profile,
             "--remote-debugging-port=0", self.server.base + "?autostart&report"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            reports = [self.server.reports.get(timeout=60) for _ in range(6)]
        finally:
            browser.kill()
            browser.wait()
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
