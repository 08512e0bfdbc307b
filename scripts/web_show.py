#!/usr/bin/env python3
"""Writes the page's show.json: the show's length in ticks and each scene's
name with the tick where the native show's own --from lands on it.

    python3 scripts/web_show.py DEMO DATA_DIR OUT_JSON

Every scene is sought once, headless, recording only up to the next scene.
"""
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile


def scene_names(demo):
    usage = subprocess.run([demo, "--help"], stdout=subprocess.PIPE, check=True).stdout.decode()
    return usage.split("Scenes for --from and --to, in the order of the show:", 1)[1].split()


def landing(demo, data, out, name, following):
    log = os.path.join(out, name + ".tsv")
    args = [demo, "--headless", "-C", data, "--from", name, "--frame-log", log]
    if following:
        args += ["--to", following]
    subprocess.run(args, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL, check=True)
    with open(log) as f:
        lines = f.read().strip("\n").split("\n")[1:]
    return int(lines[0].split("\t")[0]), int(lines[-1].split("\t")[0])


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    demo, data, target = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    names = scene_names(demo)
    with tempfile.TemporaryDirectory(prefix="demo-show-") as out, \
            concurrent.futures.ThreadPoolExecutor(max_workers=min(6, os.cpu_count() or 1)) as pool:
        found = list(pool.map(lambda i: landing(demo, data, out, names[i], names[i + 1] if i + 1 < len(names) else None),
                              range(len(names))))
    show = {"ticks": found[-1][1], "scenes": [{"name": name, "tick": first} for name, (first, _) in zip(names, found)]}
    with open(target, "w", encoding="utf-8") as f:
        json.dump(show, f)
        f.write("\n")


if __name__ == "__main__":
    main()
