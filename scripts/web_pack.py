#!/usr/bin/env python3
"""Packs a data set into one compressed bundle for the web page:

    python3 scripts/web_pack.py SET_DIR BUNDLE

The bundle is one zlib stream: a 4-byte little-endian length, an index in
JSON (each file's path, size and how it is stored), the pictures' headers
and palettes together (alike from one picture to the next, they compress
best side by side), then each file's bytes in turn.  Two kinds of file are stored in a form that compresses better and
is turned back into the very same bytes by the page (page.js, unpackBundle):

- "pcx": an 8-bit picture's run-length scan lines decoded to plain pixels
  (header, pixels, then the rest of the file: the palette), each pixel kept
  as itself, as its difference from the one to its left ("sub") or from the
  one above ("up"), whichever compresses best; the page encodes them again
  as the file did.  Only a file that encodes back to its own bytes is
  stored so.
- "xm": the module's 16-bit sample data, which the format keeps as
  differences of neighbouring samples, as differences of those differences,
  the low bytes of a sample's words before the high bytes.

Every other file, and any that would not come back whole, is stored as it is.
The packer unpacks the bundle itself before it keeps it and fails if any
file differs.
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def pcx_decode(data):
    """(header, pixels, tail) of an 8-bit one-plane PCX, or None."""
    if len(data) < 128 or data[0] != 10 or data[2] != 1 or data[3] != 8 or data[65] != 1:
        return None
    xmin, ymin, xmax, ymax = struct.unpack("<4H", data[4:12])
    line = struct.unpack("<H", data[66:68])[0]
    rows = ymax - ymin + 1
    want, at, pixels = line * rows, 128, bytearray()
    while len(pixels) < want:
        if at >= len(data):
            return None
        byte = data[at]
        at += 1
        if byte >= 0xC0:
            if at >= len(data):
                return None
            pixels += bytes([data[at]]) * (byte & 0x3F)
            at += 1
        else:
            pixels.append(byte)
    if len(pixels) != want:
        return None  # a run across the end
    return data[:128], bytes(pixels), data[at:]


def pcx_encode(header, pixels):
    """The run-length scan lines as the page writes them: runs of up to 63
    within a line, a single byte below 0xC0 as itself."""
    line = struct.unpack("<H", header[66:68])[0]
    out = bytearray(header)
    for start in range(0, len(pixels), line):
        row, x = pixels[start:start + line], 0
        while x < len(row):
            value, count = row[x], 1
            while x + count < len(row) and row[x + count] == value and count < 63:
                count += 1
            if count > 1 or value >= 0xC0:
                out += bytes([0xC0 | count, value])
            else:
                out.append(value)
            x += count
    return bytes(out)


def pcx_filter(pixels, line, kind):
    if kind == "sub":
        return bytes((pixels[i] - (pixels[i - 1] if i % line else 0)) & 0xFF for i in range(len(pixels)))
    if kind == "up":
        return bytes((pixels[i] - (pixels[i - line] if i >= line else 0)) & 0xFF for i in range(len(pixels)))
    return pixels


def pcx_unfilter(filtered, line, kind):
    pixels = bytearray(filtered)
    for i in range(len(pixels)):
        if kind == "sub" and i % line:
            pixels[i] = (pixels[i] + pixels[i - 1]) & 0xFF
        elif kind == "up" and i >= line:
            pixels[i] = (pixels[i] + pixels[i - line]) & 0xFF
    return bytes(pixels)


def xm_samples(data):
    """[(offset, length)] of the module's 16-bit sample data, or None."""
    try:
        if not data.startswith(b"Extended Module: "):
            return None
        header = struct.unpack("<I", data[60:64])[0]
        patterns, instruments = struct.unpack("<HH", data[70:74])
        at = 60 + header
        for _ in range(patterns):
            length = struct.unpack("<I", data[at:at + 4])[0]
            packed = struct.unpack("<H", data[at + 7:at + 9])[0]
            at += length + packed
        ranges = []
        for _ in range(instruments):
            size = struct.unpack("<I", data[at:at + 4])[0]
            count = struct.unpack("<H", data[at + 27:at + 29])[0]
            if count == 0:
                at += size
                continue
            sample_header = struct.unpack("<I", data[at + 29:at + 33])[0]
            at += size
            kinds = []
            for _ in range(count):
                length = struct.unpack("<I", data[at:at + 4])[0]
                kinds.append((length, data[at + 14]))
                at += sample_header
            for length, kind in kinds:
                if kind & 0x10 and length >= 4:
                    ranges.append((at, length - length % 2))
                at += length
        return ranges if at <= len(data) else None
    except struct.error:
        return None


def xm_pack(data, ranges):
    out, at = bytearray(), 0
    for offset, length in ranges:
        out += data[at:offset]
        words = struct.unpack("<%dH" % (length // 2), data[offset:offset + length])
        second = [words[0]] + [(words[i] - words[i - 1]) & 0xFFFF for i in range(1, len(words))]
        out += bytes(w & 0xFF for w in second) + bytes(w >> 8 for w in second)
        at = offset + length
    return bytes(out + data[at:])


def xm_unpack(data, ranges):
    out = bytearray(data)
    for offset, length in ranges:
        count = length // 2
        low, high = data[offset:offset + count], data[offset + count:offset + length]
        word = 0
        for i in range(count):
            word = (word + (low[i] | high[i] << 8)) & 0xFFFF if i else low[0] | high[0] << 8
            out[offset + 2 * i] = word & 0xFF
            out[offset + 2 * i + 1] = word >> 8
    return bytes(out)


def stored(path, data):
    """The entry for the index, the bytes kept in the bundle and those kept with the pictures' palettes."""
    name = path.lower()
    if name.endswith(".pcx"):
        parts = pcx_decode(data)
        if parts and pcx_encode(parts[0], parts[1]) + parts[2] == data:
            header, pixels, tail = parts
            line = struct.unpack("<H", header[66:68])[0]
            kind = min(("none", "sub", "up"), key=lambda k: len(zlib.compress(pcx_filter(pixels, line, k), 9)))
            entry = {"path": path, "size": len(data), "as": "pcx", "pixels": len(pixels), "tail": len(tail),
                     "filter": kind}
            return entry, pcx_filter(pixels, line, kind), header + tail
    if name.endswith(".xm"):
        ranges = xm_samples(data)
        if ranges:
            packed = xm_pack(data, ranges)
            if xm_unpack(packed, ranges) == data:
                return {"path": path, "size": len(data), "as": "xm", "samples": ranges}, packed, b""
    return {"path": path, "size": len(data), "as": "plain"}, data, b""


def compress(payload):
    """zlib's format, by zopfli where it is installed (smaller, and read by
    the same inflate), else by zlib itself."""
    if shutil.which("zopfli"):
        with tempfile.TemporaryDirectory(prefix="demo-pack-") as work:
            with open(os.path.join(work, "payload"), "wb") as f:
                f.write(payload)
            subprocess.run(["zopfli", "--zlib", "--i5", os.path.join(work, "payload")], check=True)
            with open(os.path.join(work, "payload.zlib"), "rb") as f:
                return f.read()
    return zlib.compress(payload, 9)


def unpack(bundle):
    payload = zlib.decompress(bundle)
    length = struct.unpack("<I", payload[:4])[0]
    index = json.loads(payload[4:4 + length])
    meta = 4 + length
    at = meta + sum(128 + entry["tail"] for entry in index["files"] if entry["as"] == "pcx")
    files = {}
    for entry in index["files"]:
        if entry["as"] == "pcx":
            header, tail = payload[meta:meta + 128], payload[meta + 128:meta + 128 + entry["tail"]]
            meta += 128 + entry["tail"]
            pixels = pcx_unfilter(payload[at:at + entry["pixels"]], struct.unpack("<H", header[66:68])[0],
                                  entry["filter"])
            files[entry["path"]] = pcx_encode(header, pixels) + tail
            at += entry["pixels"]
        elif entry["as"] == "xm":
            files[entry["path"]] = xm_unpack(payload[at:at + entry["size"]], entry["samples"])
            at += entry["size"]
        else:
            files[entry["path"]] = payload[at:at + entry["size"]]
            at += entry["size"]
    return files


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, target = sys.argv[1], sys.argv[2]
    paths = sorted(os.path.relpath(os.path.join(where, name), root).replace(os.sep, "/")
                   for where, _, names in os.walk(root) for name in names if name != "index.json")
    entries, parts, metas, originals = [], [], [], {}
    for path in paths:
        with open(os.path.join(root, path), "rb") as f:
            data = f.read()
        originals[path] = data
        entry, body, meta = stored(path, data)
        entries.append(entry)
        parts.append(body)
        metas.append(meta)
    index = json.dumps({"files": entries}, separators=(",", ":")).encode()
    bundle = compress(struct.pack("<I", len(index)) + index + b"".join(metas) + b"".join(parts))
    if unpack(bundle) != originals:
        sys.exit("web_pack: the bundle does not unpack to the set's own files")
    with open(target + ".tmp", "wb") as f:
        f.write(bundle)
    os.replace(target + ".tmp", target)


if __name__ == "__main__":
    main()
