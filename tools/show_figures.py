#!/usr/bin/python3
"""Figures of the show as a viewer sees and hears it, from one headless run.

Usage: show_figures.py DATA_DIR FRAME_LOG FRAMES_DIR AUDIO.wav

Make the run with
    build/demo --headless -C DATA_DIR --frame-log LOG --frames FRAMES \
        --frame-every 1 --audio-out AUDIO.wav
(every tick's frame is needed; about 300 MB).  The script reads the frame
log, the frames, the music as rendered and, from DATA_DIR, SAD.XM and the
credits picture.  It prints one line per figure: the pacing of the first
minute, objects and shadows against the frame's bands and the horizon, the
credits' names under the wireframes, the still holds, and the music's
spectrum, loudness, accents and chords.  Needs numpy, PIL and ffmpeg.

Colour ranges are the data kit's (tools/datakit/palettes.h): object texels
32..159, the flat shadow 160, the backdrop's sky 176..207, the credits' names
128..191, the totem's fire 64..127.
"""
import csv
import os
import re
import struct
import subprocess
import sys
import wave

import numpy as np
from PIL import Image

TICK_RATE = 70
STEP_NAMES = {2: "ball", 3: "ball fade", 4: "ball slide", 5: "flip-book", 9: "zoom 1", 10: "object scene 1",
              11: "zoom 2", 12: "object scene 2", 14: "zoom 3", 15: "object scene 3", 17: "zoom 4",
              19: "object scene 4", 21: "totem", 23: "twirl", 24: "credits entry", 25: "credits"}
OBJECT_STEPS = [10, 12, 15, 19]
OBJECT_ZOOM_STEPS = [11, 14, 17]


def say(name, value):
    print("%-58s %s" % (name, value))


class Run:
    def __init__(self, data, log, frames, audio):
        self.data, self.frames_dir = data, frames
        self.rows = [{k: (int(v) if k in ("tick", "position", "row", "step") else v) for k, v in r.items()}
                     for r in csv.DictReader(open(log), delimiter="\t")]
        self.by_tick = {r["tick"]: r for r in self.rows}
        self.steps = {}
        for r in self.rows:
            self.steps.setdefault(r["step"], []).append(r["tick"])
        self._cache = {}
        with wave.open(audio) as w:
            self.rate = w.getframerate()
            raw = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, w.getnchannels())
        self.audio_path = audio
        self.samples = raw.astype(np.float64) / 32768.0

    def frame(self, tick):
        """Palette indices and the RGB palette of a tick's frame."""
        if tick not in self._cache:
            if len(self._cache) > 64:
                self._cache.clear()
            im = Image.open(os.path.join(self.frames_dir, "tick-%06d.png" % tick))
            pal = np.array(im.getpalette()[:768], dtype=np.float64).reshape(-1, 3)
            if len(pal) < 256:
                pal = np.vstack([pal, np.zeros((256 - len(pal), 3))])
            self._cache[tick] = (np.array(im), pal)
        return self._cache[tick]

    def luma(self, tick):
        idx, pal = self.frame(tick)
        y = pal @ np.array([0.2126, 0.7152, 0.0722])
        return float(y[idx].mean())

    def first_tick(self, step):
        return self.steps[step][0]

    def seconds(self, tick):
        return tick / TICK_RATE


def pacing(run):
    say("(5, 50) reached, tick", run.first_tick(4))
    say("flip-book begins, tick", run.first_tick(5))
    # The ball loop: the period whose repeats explain most frames of the
    # flat-field and fade steps, and how many times the loop comes round.
    for step in (2, 3):
        ticks = run.steps[step]
        key = [(run.by_tick[t]["frame_crc"], run.by_tick[t]["dac_crc"]) for t in ticks]
        best = (0, 0)
        for period in range(2, 400):
            same = sum(1 for i in range(period, len(key)) if key[i] == key[i - period])
            if same > best[0]:
                best = (same, period)
        same, period = best
        repeats = same / period if period else 0
        say("%s: loop of %d ticks, frames equal to one a loop earlier" % (STEP_NAMES[step], period),
            "%d of %d (%.1f repeats)" % (same, max(0, len(key) - period), repeats))
    ticks = run.steps[3]
    longest, start = 0, ticks[0]
    for t in ticks[1:]:
        if run.by_tick[t]["dac_crc"] != run.by_tick[t - 1]["dac_crc"]:
            start = t
        longest = max(longest, t - start + 1)
    last_change = max([t for t in ticks[1:] if run.by_tick[t]["dac_crc"] != run.by_tick[t - 1]["dac_crc"]],
                      default=ticks[0])
    say("ball fade: palette last changes at tick", last_change)
    say("ball fade: longest hold of one palette, s", "%.2f" % (longest / TICK_RATE))


def objects(run):
    backdrop = read_pcx_indices(os.path.join(run.data, "data", "baggrund.pcx"))
    sky_mask = (backdrop >= 176) & (backdrop <= 207)
    sky_mask[:20] = sky_mask[180:] = False
    for step in OBJECT_STEPS + OBJECT_ZOOM_STEPS:
        ticks = run.steps.get(step, [])
        sample = ticks[::3]
        cut = sky = 0
        for t in sample:
            idx, _ = run.frame(t)
            drawn = ((idx >= 32) & (idx <= 160))
            if drawn[20].any() or drawn[179].any():
                cut += 1
            if ((idx == 160) & sky_mask).any():
                sky += 1
        n = max(1, len(sample))
        say("%s: frames cut at rows 20/179, shadow on the sky" % STEP_NAMES[step],
            "%.1f %%, %.1f %% of %d" % (100.0 * cut / n, 100.0 * sky / n, len(sample)))


def read_pcx_indices(path):
    return np.array(Image.open(path))


def credits(run):
    picture = read_pcx_indices(os.path.join(run.data, "data", "credz.pcx"))
    names = (picture >= 128) & (picture <= 191)
    grown = names.copy()
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            grown |= np.roll(np.roll(names, dy, axis=0), dx, axis=1)
    grown[0] = grown[199] = False
    ticks = run.steps.get(25, [])
    covered_frames, share = 0, []
    for t in ticks:
        idx, _ = run.frame(t)
        over = grown & (idx != picture)
        if over.any():
            covered_frames += 1
        share.append(over.sum() / max(1, grown.sum()))
    n = max(1, len(ticks))
    say("credits: frames with a wireframe over a name", "%.1f %% of %d" % (100.0 * covered_frames / n, len(ticks)))
    say("credits: share of the names' pixels covered, mean", "%.1f %%" % (100.0 * float(np.mean(share or [0]))))


def holds(run):
    def report(name, ticks):
        if not ticks:
            say(name, "none")
            return
        lumas = [run.luma(t) for t in ticks[::7]]
        say(name + ": length s, mean luma", "%.2f, %.1f" % (len(ticks) / TICK_RATE, float(np.mean(lumas))))

    twirl = run.steps.get(23, [])
    report("twirl's opening still", [t for t in twirl if run.by_tick[t]["position"] == 21 and run.by_tick[t]["row"] < 40])
    report("credits' entry still", run.steps.get(24, []))
    totem = run.steps.get(21, [])
    if totem:
        # The ring's empty ends: the frames that show the background alone,
        # as the scene's first frame does.
        empty = run.by_tick[totem[0]]["frame_crc"]
        opening = [t for t in totem if all(run.by_tick[u]["frame_crc"] == empty for u in range(totem[0], t + 1))]
        closing = [t for t in totem if all(run.by_tick[u]["frame_crc"] == empty for u in range(t, totem[-1] + 1))]
        report("totem: opening still", opening)
        report("totem: closing still", closing)
        fire = []
        for t in totem[::7]:
            idx, _ = run.frame(t)
            if ((idx >= 64) & (idx <= 127)).sum() > 2000:  # more than the fire pit's embers
                fire.append(t)
        if fire:
            say("totem: fire visible from, to (s)", "%.1f, %.1f" % (run.seconds(fire[0]), run.seconds(fire[-1])))
    # Luma of every still of more than 2 s anywhere in the show.
    run_start, longest = run.rows[0]["tick"], (0, 0)
    for prev, r in zip(run.rows, run.rows[1:]):
        if (r["frame_crc"], r["dac_crc"]) != (prev["frame_crc"], prev["dac_crc"]):
            run_start = r["tick"]
        if r["tick"] - run_start > longest[0]:
            longest = (r["tick"] - run_start, run_start)
    say("longest still, s (from tick)", "%.2f (%d)" % (longest[0] / TICK_RATE, longest[1]))


def ffmpeg_loudness(path, start=None, length=None):
    cmd = ["ffmpeg", "-hide_banner", "-nostats"]
    if start is not None:
        cmd += ["-ss", "%.3f" % start, "-t", "%.3f" % length]
    cmd += ["-i", path, "-af", "ebur128=peak=true", "-f", "null", "-"]
    err = subprocess.run(cmd, capture_output=True, text=True).stderr
    summary = err[err.rfind("Summary:"):]

    def field(name):
        m = re.search(name + r":\s+(-?[\d.]+|-inf)", summary)
        return float(m.group(1)) if m and m.group(1) != "-inf" else float("-inf")

    return field("I"), field("LRA"), field("Peak")


def spectrum(run):
    mono = run.samples.mean(axis=1)
    size = 4096
    frames = len(mono) // size
    window = np.hanning(size)
    power = np.zeros(size // 2 + 1)
    for i in range(frames):
        power += np.abs(np.fft.rfft(mono[i * size:(i + 1) * size] * window)) ** 2
    freqs = np.fft.rfftfreq(size, 1.0 / run.rate)
    total = power.sum()
    centroid = float((freqs * power).sum() / total)
    median = float(freqs[np.searchsorted(np.cumsum(power), total / 2)])
    band = power[(freqs >= 2000) & (freqs < 6000)].sum()
    say("spectral centroid, Hz", "%.0f" % centroid)
    say("half the energy lies below, Hz", "%.0f" % median)
    say("2-6 kHz against the whole, dB", "%.1f" % (10 * np.log10(band / total)))


def loudness(run):
    integrated, lra, peak = ffmpeg_loudness(run.audio_path)
    say("integrated loudness, LUFS", "%.1f" % integrated)
    say("loudness range, LU", "%.1f" % lra)
    say("true peak, dBFS", "%.1f" % peak)
    levels = {}
    for step in sorted(run.steps):
        ticks = run.steps[step]
        if len(ticks) < 2 * TICK_RATE:
            continue
        level, _, _ = ffmpeg_loudness(run.audio_path, ticks[0] / TICK_RATE, len(ticks) / TICK_RATE)
        levels[step] = level
        say("loudness of step %d (%s), LUFS" % (step, STEP_NAMES.get(step, "")), "%.1f" % level)
    if 10 in levels:
        for step in (23, 25):
            if step in levels:
                say("%s against object scene 1, LU" % STEP_NAMES[step], "%+.1f" % (levels[step] - levels[10]))


def onsets(run):
    """Spectral flux per tick (a 2048-sample window ending at the tick)."""
    mono = run.samples.mean(axis=1)
    hop = run.rate // TICK_RATE
    size = 2048
    window = np.hanning(size)
    ticks = len(mono) // hop
    mags = np.zeros((ticks, size // 2 + 1))
    for t in range(ticks):
        end = t * hop + hop
        seg = mono[max(0, end - size):end]
        if len(seg) < size:
            seg = np.concatenate([np.zeros(size - len(seg)), seg])
        mags[t] = np.log1p(100 * np.abs(np.fft.rfft(seg * window)))
    flux = np.zeros(ticks)
    flux[1:] = np.maximum(mags[1:] - mags[:-1], 0).sum(axis=1)
    return flux


def accents(run):
    flux = onsets(run)
    start = run.first_tick(5)
    # The strongest onset of the three ticks up to the flip-book's first.
    at = float(flux[max(0, start - 3):start + 1].max())
    rank = 100.0 * (flux < at).mean()
    say("onset at the flip-book's first tick, percentile", "%.1f" % rank)
    strong = np.where(flux >= np.percentile(flux, 95))[0]
    after = strong[strong >= start - 3]
    if len(after):
        say("next strong onset after the flip-book begins, s", "%.2f" % ((after[0] - start) / TICK_RATE))


def read_xm_chords(path):
    """Per order position, its chords in order: three or more notes of one
    instrument struck on one row, as sets of pitch classes."""
    data = open(path, "rb").read()
    header = struct.unpack_from("<I", data, 60)[0]
    length, _, channels, patterns = struct.unpack_from("<HHHH", data, 64)
    order = list(data[80:80 + length])
    offset = 60 + header
    pattern_chords = []
    for _ in range(patterns):
        head, _, rows, size = struct.unpack_from("<IBHH", data, offset)
        pos, end = offset + head, offset + head + size
        chords = []
        for _ in range(rows if size else 0):
            struck = {}
            for _ in range(channels):
                b = data[pos]
                if b & 0x80:
                    pos += 1
                    note = data[pos] if b & 1 else 0
                    pos += 1 if b & 1 else 0
                    ins = data[pos] if b & 2 else 0
                    pos += (1 if b & 2 else 0) + (1 if b & 4 else 0) + (1 if b & 8 else 0) + (1 if b & 16 else 0)
                else:
                    note, ins = b, data[pos + 1]
                    pos += 5
                if 0 < note < 97 and ins:
                    struck.setdefault(ins, set()).add((note - 1) % 12)
            for notes in struck.values():
                if len(notes) >= 3:
                    chord = frozenset(notes)
                    if not chords or chords[-1] != chord:
                        chords.append(chord)
        assert pos == end or not size
        pattern_chords.append(tuple(chords))
        offset = end
    return [pattern_chords[p] for p in order]


def chords(run):
    per_position = read_xm_chords(os.path.join(run.data, "SAD.XM"))
    names = "C C# D D# E F F# G G# A A# B".split()

    def name(chord):
        for root in chord:
            if (root + 7) % 12 in chord:
                minor = (root + 3) % 12 in chord
                return names[root] + ("m" if minor else "")
        return "?"

    # A chord loop: a progression of four chords or more; a position lies
    # under it when its chords, read in a circle, contain it.
    loops = {}
    for chords_here in per_position:
        if len(chords_here) < 4:
            continue
        for i in range(len(chords_here) - 3):
            loop = chords_here[i:i + 4]
            loops.setdefault(loop, 0)
    for loop in loops:
        for chords_here in per_position:
            text = chords_here + chords_here
            if any(text[i:i + 4] == loop for i in range(len(chords_here))):
                loops[loop] += 1
    if loops:
        loop, count = max(loops.items(), key=lambda item: item[1])
        say("most used chord loop, positions under it",
            "%s: %d of %d" % ("-".join(name(c) for c in loop), count, len(per_position)))


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    run = Run(*sys.argv[1:5])
    pacing(run)
    objects(run)
    credits(run)
    holds(run)
    spectrum(run)
    loudness(run)
    accents(run)
    chords(run)


if __name__ == "__main__":
    main()
