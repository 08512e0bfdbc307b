#!/usr/bin/env python3
"""Figures of the web page, measured in headless Chromium on this machine:

    python3 scripts/web_figures.py SITE DEMO

the page's weight (each part gzip-compressed), the time from loading the page
to its first frame, the headless page's whole-show time against the native
headless show's, and the real-time page's CPU use over 20 s of the twirl.
SITE is the directory scripts/web.sh builds, DEMO the native program.
"""
import gzip
import http.server
import json
import os
import queue
import shutil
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


def tree_cpu_seconds(root):
    """User and system CPU time of a process and all its descendants."""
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
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        total += times.get(pid, 0)
        todo += [child for child, parent in parents.items() if parent == pid]
    return total / os.sysconf("SC_CLK_TCK")


def real_time_page(base, query):
    """Starts the real-time page in a browser that stays open; returns it and its profile directory."""
    profile = tempfile.mkdtemp(prefix="demo-figures-")
    browser = subprocess.Popen(CHROMIUM + ["--user-data-dir=" + profile, "--remote-debugging-port=0",
                                           base + query], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return browser, profile


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    site, demo = sys.argv[1], os.path.abspath(sys.argv[2])
    groups, raw = weight(site)
    print("page weight, gzip -9: " + ", ".join("%s %.0f KiB (%.0f KiB raw)" % (g, groups[g] / 1024, raw[g] / 1024)
                                             for g in groups) + "; total %.0f KiB" % (sum(groups.values()) / 1024))

    reports = queue.Queue()
    server, base = serve(site, reports)

    # Load to first frame, real time, no sound: the median of three loads.
    firsts, readies = [], []
    for _ in range(3):
        browser, profile = real_time_page(base, "?muted&report")
        while True:
            report = reports.get(timeout=60)
            if report.get("firstFrameMs"):
                firsts.append(report["firstFrameMs"])
                readies.append(report["dataReadyMs"])
                break
        browser.kill()
        browser.wait()
        shutil.rmtree(profile, ignore_errors=True)
        while not reports.empty():
            reports.get()
    print("load to first frame: %.0f ms (median of %s; the code and data ready after %s ms)"
          % (sorted(firsts)[1], ", ".join("%.0f" % f for f in firsts), ", ".join("%.0f" % r for r in readies)))

    # The whole show headless: the browser's run less a run that only loads
    # the page (the page's own clock is virtual there), against the native show.
    def browser_seconds(query):
        profile = tempfile.mkdtemp(prefix="demo-figures-")
        started = time.monotonic()
        subprocess.run(CHROMIUM + ["--user-data-dir=" + profile, "--virtual-time-budget=900000", "--dump-dom",
                                   base + query], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        shutil.rmtree(profile, ignore_errors=True)
        return time.monotonic() - started

    browser_s = browser_seconds("?headless")
    load_s = browser_seconds("?")
    page_s = browser_s - load_s
    out = tempfile.mkdtemp(prefix="demo-figures-")
    started = time.monotonic()
    subprocess.run([demo, "--headless", "-C", os.path.join(site, "kit"), "--frame-log", os.path.join(out, "log.tsv"),
                    "--audio-out", os.path.join(out, "music.wav")], stdout=subprocess.DEVNULL, check=True)
    native_s = time.monotonic() - started
    with open(os.path.join(out, "log.tsv")) as f:
        twirl = next(int(line.split("\t")[0]) for line in f.read().split("\n")[1:] if line.split("\t")[3] == "23")
    shutil.rmtree(out, ignore_errors=True)
    print("whole show headless: page %.2f s (%.2f s with the browser's start and the page's load), native %.2f s,"
          " ratio %.2f" % (page_s, browser_s, native_s, page_s / native_s))

    # CPU over 20 s of the twirl, real time, with sound: the page seeks to
    # the twirl, then the browser's processes are measured from one second in.
    browser, profile = real_time_page(base, "?autostart&from=twirl&report")
    begin = None
    while True:
        report = reports.get(timeout=400)
        if report["tick"] < twirl:
            continue
        if begin is None and report["tick"] >= twirl + 70:
            begin = (time.monotonic(), tree_cpu_seconds(browser.pid), report["tick"])
        elif begin and time.monotonic() - begin[0] >= 20:
            end = (time.monotonic(), tree_cpu_seconds(browser.pid), report["tick"])
            break
    browser.kill()
    browser.wait()
    shutil.rmtree(profile, ignore_errors=True)
    server.shutdown()
    seconds = end[0] - begin[0]
    print("real-time page, twirl ticks %d..%d: %.1f s of CPU over %.1f s (%.0f%% of one core), heard %s"
          % (begin[2], end[2], end[1] - begin[1], seconds, 100 * (end[1] - begin[1]) / seconds,
             "yes" if report.get("heard") else "no"))


if __name__ == "__main__":
    main()
