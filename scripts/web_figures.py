#!/usr/bin/env python3
"""Figures of the web page, measured in headless Chromium on this machine:

    python3 scripts/web_figures.py SITE DEMO [weight|load|headless|cpu ...]

the page's weight (each part gzip-compressed), the time from loading the page
to its first frame, the headless page's whole-show time against the native
headless show's in the same session (both with the frame log and the music
recorded; the page's log and music must equal the native ones), and the
real-time page's CPU use over 20 s of the twirl, by the browser's processes
(three times: the machine's other work shows in it).
SITE is the directory scripts/web.sh builds, DEMO the native program; the
names after them pick figures (all four without).
"""
import gzip
import hashlib
import html.parser
import http.server
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

CHROMIUM = ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--autoplay-policy=no-user-gesture-required"]


def serve(site, reports):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=site, **kwargs)

        def log_message(self, *args):
            pass

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            reports.put(json.loads(body))
            self.send_response(204)
            self.end_headers()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


def weight(site):
    """What the page loads, each part gzip-compressed as a server would send it:
    its code, its page and the kit's default set as the bundle it fetches (the
    set's plain files beside it are for ?set=kit and the tests)."""
    groups = {"wasm": 0, "javascript": 0, "page": 0, "data": 0}
    raw = dict(groups)
    for where, _, names in os.walk(site):
        for name in names:
            path = os.path.join(where, name)
            rel = os.path.relpath(path, site)
            if rel.startswith("kit" + os.sep):
                continue
            with open(path, "rb") as f:
                data = f.read()
            group = ("data" if name == "kit.pack" else "wasm" if name.endswith(".wasm")
                     else "javascript" if name.endswith(".js") else "page")
            groups[group] += len(gzip.compress(data, 9))
            raw[group] += len(data)
    return groups, raw


def process_kind(pid):
    """The browser's name for a process's part: renderer, gpu-process, utility, ... (browser: the main one)."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            args = f.read().decode(errors="replace").replace("\0", " ").split()  # a child may rewrite its title
    except OSError:
        return "gone"
    kind = next((a.split("=", 1)[1] for a in args if a.startswith("--type=")), "browser")
    sub = next((a.split("=", 1)[1] for a in args if a.startswith("--utility-sub-type=")), "")
    return kind + ("(" + sub.split(".")[-1] + ")" if sub else "")


def tree_cpu_seconds(root):
    """User and system CPU time of a process and all its descendants, in all and by kind of process."""
    parents, times = {}, {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parents[int(pid)] = int(fields[1])
        times[int(pid)] = int(fields[11]) + int(fields[12])
    total, kinds, todo = 0, {}, [root]
    while todo:
        pid = todo.pop()
        total += times.get(pid, 0)
        kind = process_kind(pid)
        kinds[kind] = kinds.get(kind, 0) + times.get(pid, 0) / os.sysconf("SC_CLK_TCK")
        todo += [child for child, parent in parents.items() if parent == pid]
    return total / os.sysconf("SC_CLK_TCK"), kinds


def results_of(dom):
    """The results a headless page writes into its <pre> elements, by id."""
    found = {}

    class Reader(html.parser.HTMLParser):
        inside = None

        def handle_starttag(self, tag, attrs):
            attrs = dict(attrs)
            if tag == "pre" and "id" in attrs:
                self.inside = attrs["id"]
                found[self.inside] = ""

        def handle_endtag(self, tag):
            if tag == "pre":
                self.inside = None

        def handle_data(self, data):
            if self.inside:
                found[self.inside] += data

    Reader().feed(dom)
    return found


def median(values):
    return sorted(values)[len(values) // 2]


def real_time_page(base, query):
    """Starts the real-time page in a browser that stays open; returns it and its profile directory."""
    profile = tempfile.mkdtemp(prefix="demo-figures-")
    browser = subprocess.Popen(CHROMIUM + ["--user-data-dir=" + profile, "--remote-debugging-port=0",
                                           base + query], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    return browser, profile


def stop_browser(browser):
    """Ends the browser with every process it started (Chromium's headless
    browser outlives the process that started it)."""
    try:
        os.killpg(browser.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    browser.wait()


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    site, demo = sys.argv[1], os.path.abspath(sys.argv[2])
    parts = sys.argv[3:] or ["weight", "load", "headless", "cpu"]
    if set(parts) - {"weight", "load", "headless", "cpu"}:
        sys.exit(__doc__)
    if "weight" in parts:
        groups, raw = weight(site)
        print("page weight, gzip -9: " + ", ".join("%s %.0f KiB (%.0f KiB raw)" % (g, groups[g] / 1024, raw[g] / 1024)
                                                 for g in groups) + "; total %.0f KiB" % (sum(groups.values()) / 1024))

    # Other work on the machine slows both sides and raises the CPU figure.
    print("machine: %d cores, load average %.1f" % (os.cpu_count(), os.getloadavg()[0]))
    reports = queue.Queue()
    server, base = serve(site, reports)
    try:
        if "load" in parts:
            load_figure(base, reports)
        twirl = None
        if "headless" in parts or "cpu" in parts:
            twirl = headless_figure(site, demo, base, "headless" in parts)
        if "cpu" in parts:
            for _ in range(3):
                cpu_figure(base, reports, twirl)
    finally:
        server.shutdown()


def load_figure(base, reports):
    """Load to first frame, real time, no sound: the median of three loads."""
    firsts, readies = [], []
    for _ in range(3):
        browser, profile = real_time_page(base, "?muted&report")
        while True:
            report = reports.get(timeout=60)
            if report.get("firstFrameMs"):
                firsts.append(report["firstFrameMs"])
                readies.append(report["dataReadyMs"])
                break
        stop_browser(browser)
        shutil.rmtree(profile, ignore_errors=True)
        while not reports.empty():
            reports.get()
    print("load to first frame: %.0f ms (median of %s; the code and data ready after %s ms)"
          % (median(firsts), ", ".join("%.0f" % f for f in firsts), ", ".join("%.0f" % r for r in readies)))


def browser_run(base, query):
    """One headless browser run of the page on its virtual clock: its wall time and the DOM it left."""
    profile = tempfile.mkdtemp(prefix="demo-figures-")
    started = time.monotonic()
    done = subprocess.run(CHROMIUM + ["--user-data-dir=" + profile, "--virtual-time-budget=900000", "--dump-dom",
                                      base + query], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    seconds = time.monotonic() - started
    shutil.rmtree(profile, ignore_errors=True)
    return seconds, done.stdout.decode("utf-8")


def headless_figure(site, demo, base, measure):
    """The whole show headless, three times each way, alternating: the browser's
    run less a run that only loads the page (the page's own clock is virtual
    there), against the native show; both record the frame log and the music.
    Returns the twirl's first tick, from the native log."""
    out = tempfile.mkdtemp(prefix="demo-figures-")
    log_path, wav_path = os.path.join(out, "log.tsv"), os.path.join(out, "music.wav")
    pages, loads, natives, page_results = [], [], [], None
    try:
        for _ in range(3 if measure else 1):
            started = time.monotonic()
            subprocess.run([demo, "--headless", "-C", os.path.join(site, "kit"), "--frame-log", log_path,
                            "--audio-out", wav_path], stdout=subprocess.DEVNULL, check=True)
            natives.append(time.monotonic() - started)
            if not measure:
                break
            seconds, dom = browser_run(base, "?headless")
            pages.append(seconds)
            page_results = results_of(dom)
            loads.append(browser_run(base, "?")[0])
        with open(log_path) as f:
            native_log = f.read()
        with open(wav_path, "rb") as f:
            native_audio = hashlib.sha256(f.read()[44:]).hexdigest()
    finally:
        shutil.rmtree(out, ignore_errors=True)
    twirl = next(int(line.split("\t")[0]) for line in native_log.split("\n")[1:] if line.split("\t")[3] == "23")
    if measure:
        page_s = median([p - l for p, l in zip(pages, loads)])
        native_s = median(natives)
        same_log = page_results.get("frame-log") == native_log
        same_audio = page_results.get("audio-sha256") == native_audio
        print("whole show headless: page %.2f s (median of %s s with the browser's start and the page's load, less"
              " %s s for those alone), native %.2f s (median of %s), ratio %.2f; the page's frame log %s native's,"
              " its music's SHA-256 %s native's"
              % (page_s, ", ".join("%.2f" % p for p in pages), ", ".join("%.2f" % l for l in loads), native_s,
                 ", ".join("%.2f" % n for n in natives), page_s / native_s,
                 "equals" if same_log else "DIFFERS FROM", "equals" if same_audio else "DIFFERS FROM"))
        if not (same_log and same_audio):
            sys.exit("web figures: the headless page's results differ from the native show's")
    return twirl


def cpu_figure(base, reports, twirl):
    """CPU over 20 s of the twirl, real time, with sound: the page seeks to the
    twirl, then the browser's processes are measured from one second in."""
    browser, profile = real_time_page(base, "?autostart&from=twirl&report")
    begin = None
    try:
        while True:
            report = reports.get(timeout=400)
            if report.get("tick", 0) < twirl:
                continue
            if begin is None and report["tick"] >= twirl + 70:
                begin = (time.monotonic(), tree_cpu_seconds(browser.pid), report["tick"])
            elif begin and time.monotonic() - begin[0] >= 20:
                end = (time.monotonic(), tree_cpu_seconds(browser.pid), report["tick"])
                break
    finally:
        stop_browser(browser)
        shutil.rmtree(profile, ignore_errors=True)
    seconds = end[0] - begin[0]
    used = end[1][0] - begin[1][0]
    kinds = {kind: end[1][1][kind] - begin[1][1].get(kind, 0) for kind in end[1][1]}
    print("real-time page, twirl ticks %d..%d: %.1f s of CPU over %.1f s (%.0f%% of one core: %s), heard %s"
          % (begin[2], end[2], used, seconds, 100 * used / seconds,
             ", ".join("%s %.0f%%" % (kind, 100 * t / seconds) for kind, t in sorted(kinds.items(), key=lambda kv: -kv[1])
                       if t > 0), "yes" if report.get("heard") else "no"))


if __name__ == "__main__":
    main()
