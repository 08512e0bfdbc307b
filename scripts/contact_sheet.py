#!/usr/bin/python3
"""A contact sheet of a headless run: a few pictures of every timeline step.

Usage: contact_sheet.py FRAME_LOG FRAMES_DIR OUT.png [PER_STEP]
FRAMES_DIR holds the tick-NNNNNN.png files of `demo --headless --frames`
(every tick, or every Nth with --frame-every; the nearest one is taken).
"""
import csv
import os
import sys

from PIL import Image, ImageDraw


def main():
    log, frames, out = sys.argv[1:4]
    per_step = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    rows = list(csv.DictReader(open(log), delimiter="\t"))
    steps = {}
    for row in rows:
        steps.setdefault(int(row["step"]), []).append(int(row["tick"]))
    available = sorted(int(name[5:11]) for name in os.listdir(frames) if name.startswith("tick-"))
    picks = []
    for step, ticks in sorted(steps.items()):
        for k in range(per_step):
            want = ticks[min(len(ticks) - 1, (2 * k + 1) * len(ticks) // (2 * per_step))]
            nearest = min((t for t in available if ticks[0] <= t <= ticks[-1]), key=lambda t: abs(t - want),
                          default=None)
            if nearest is not None:
                picks.append((step, nearest))
    columns = per_step * 2
    sheet = Image.new("RGB", (columns * 324, ((len(picks) + columns - 1) // columns) * 216), "white")
    draw = ImageDraw.Draw(sheet)
    for i, (step, tick) in enumerate(picks):
        x, y = (i % columns) * 324, (i // columns) * 216
        sheet.paste(Image.open(os.path.join(frames, "tick-%06d.png" % tick)).convert("RGB"), (x + 2, y + 14))
        draw.text((x + 4, y + 1), "step %d  tick %d" % (step, tick), fill="black")
    sheet.save(out)


if __name__ == "__main__":
    main()
