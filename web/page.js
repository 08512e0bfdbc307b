// The page around the show: names the show, starts it with one button (the
// sound set-up form behind a link), loads a data set into the show's file
// system, draws the pictures the show hands over on the canvas, hands keys
// in, plays the music through an AudioWorklet, seeks with the scene list and
// the position bar (each seek starts the show afresh with --from), and, with
// ?headless, runs the show on its virtual clock and writes its results into
// the page for tests to read.
"use strict";

const params = new URLSearchParams(location.search);
const $ = (id) => document.getElementById(id);
const debug = params.has("debug");
const pageTitle = document.title;
const kRefreshesPerSecond = 70;
const kLargestDataFile = 64 << 20; // far beyond any file of a data set

// The show's scenes and length as the native build's seeks find them
// (show.json); without it the page plays on, without the length and the list.
let show = { ticks: 0, scenes: [] };
let run = null; // the show running now, or the last one
let firstFrameMs = null; // the first picture the show handed over, once it is on the canvas
let dataReadyMs = null; // the wasm compiled and the data set in the show's file system
let chosen = null; // what the viewer chose at the start: sound, data set, scaling
let loadedSet = null; // the data set's files, kept for the seeks
let compiled = null; // the compiled wasm, shared by every run

// --- messages: one plain sentence for each failure, naming what failed and what to do ---

class PageError extends Error {}

function say(sentence) {
  $("message").textContent = sentence;
}

function fail(reason) {
  if (!run || run.finished) return;
  run.finished = true;
  document.title = "failed: " + reason;
  say(reason);
  $("status").textContent = "";
}

function sizeText(bytes) {
  if (bytes >= 1 << 30) return (bytes / (1 << 30)).toFixed(1) + " GiB";
  if (bytes >= 1 << 20) return (bytes / (1 << 20)).toFixed(1) + " MiB";
  return Math.round(bytes / 1024) + " KiB";
}

// --- the console panel: every byte the show writes, as a text screen shows it ---

function writeConsole(state, byte) {
  if (byte === null || byte === undefined || state !== run) return;
  state.console.push(byte & 0xff);
  if (!state.consolePending) {
    state.consolePending = true;
    setTimeout(showConsole, 0);
  }
}

function showConsole() {
  if (!run) return;
  run.consolePending = false;
  const bytes = run.console.slice(run.consoleShown);
  for (let at = 0; at < bytes.length; at += 8192) {
    $("console").textContent += String.fromCharCode(...bytes.slice(at, at + 8192));
  }
  run.consoleShown = run.console.length;
}

function lastConsoleLine() {
  const lines = String.fromCharCode(...run.console).split("\n").filter((line) => line.trim());
  return lines.length ? lines[lines.length - 1].trim() : "";
}

// --- data sets: the kit's default set, a folder or a zip of the user's own ---

function checkedSetName(name) {
  if (!/^[A-Za-z0-9_-]+(\/[A-Za-z0-9_-]+)*$/.test(name)) throw new PageError("There is no data set called " + name + ".");
  return name;
}

async function fetchSet(name) {
  const index = await fetch(name + "/index.json");
  if (!index.ok) throw new PageError("The page could not load its data set (" + name + "/index.json): reload the page.");
  const list = (await index.json()).files;
  const files = [];
  await Promise.all(list.map(async (path) => {
    const reply = await fetch(name + "/" + path.split("/").map(encodeURIComponent).join("/"));
    if (!reply.ok) throw new PageError("The page could not load " + name + "/" + path + ": reload the page.");
    files.push({ path, bytes: new Uint8Array(await reply.arrayBuffer()) });
  }));
  return files;
}

// The kit's default set as one bundle (scripts/web_pack.py): one zlib
// stream holding an index, the pictures' headers and palettes, and each
// file in turn; pictures come as filtered pixels and are encoded again as
// their files were, the music's 16-bit samples as second differences, low
// bytes before high.
async function fetchBundle(name) {
  const reply = await fetch(name);
  if (!reply.ok) throw new PageError("The page could not load its data set (" + name + "): reload the page.");
  const stream = reply.body.pipeThrough(new DecompressionStream("deflate"));
  const payload = new Uint8Array(await new Response(stream).arrayBuffer());
  return unpackBundle(payload);
}

function unpackBundle(payload) {
  const view = new DataView(payload.buffer, payload.byteOffset, payload.byteLength);
  const length = view.getUint32(0, true);
  const index = JSON.parse(new TextDecoder().decode(payload.subarray(4, 4 + length)));
  let meta = 4 + length;
  let at = meta;
  for (const entry of index.files) if (entry.as === "pcx") at += 128 + entry.tail;
  const files = [];
  for (const entry of index.files) {
    let bytes;
    if (entry.as === "pcx") {
      const header = payload.subarray(meta, meta + 128), tail = payload.subarray(meta + 128, meta + 128 + entry.tail);
      meta += 128 + entry.tail;
      bytes = encodePcx(header, unfilter(payload.subarray(at, at + entry.pixels), header[66] | (header[67] << 8),
                                         entry.filter), tail, entry.size);
      at += entry.pixels;
    } else if (entry.as === "xm") {
      bytes = payload.slice(at, at + entry.size);
      for (const [offset, range] of entry.samples) {
        const count = range >> 1, packed = payload.subarray(at + offset, at + offset + range);
        let word = 0;
        for (let i = 0; i < count; ++i) {
          word = (word + (packed[i] | (packed[count + i] << 8))) & 0xffff;
          bytes[offset + 2 * i] = word & 0xff;
          bytes[offset + 2 * i + 1] = word >> 8;
        }
      }
      at += entry.size;
    } else {
      bytes = payload.subarray(at, at + entry.size);
      at += entry.size;
    }
    if (bytes.length !== entry.size) throw new PageError("The page's data set is damaged: reload the page.");
    files.push({ path: entry.path, bytes });
  }
  return files;
}

function unfilter(filtered, line, kind) {
  const pixels = filtered.slice();
  if (kind === "sub") {
    for (let i = 0; i < pixels.length; ++i) if (i % line) pixels[i] = (pixels[i] + pixels[i - 1]) & 0xff;
  } else if (kind === "up") {
    for (let i = line; i < pixels.length; ++i) pixels[i] = (pixels[i] + pixels[i - line]) & 0xff;
  }
  return pixels;
}

// Runs of up to 63 within each scan line; a single byte below 0xC0 as itself.
function encodePcx(header, pixels, tail, size) {
  const out = new Uint8Array(size);
  out.set(header);
  const line = header[66] | (header[67] << 8);
  let o = 128;
  for (let start = 0; start < pixels.length; start += line) {
    const end = start + line;
    for (let x = start; x < end;) {
      const value = pixels[x];
      let count = 1;
      while (x + count < end && pixels[x + count] === value && count < 63) ++count;
      if (count > 1 || value >= 0xc0) {
        out[o++] = 0xc0 | count;
        out[o++] = value;
      } else {
        out[o++] = value;
      }
      x += count;
    }
  }
  out.set(tail, o);
  return out;
}

// The folder of the set within a list of paths: the one holding SAD.XM (any case).
function homeOf(paths, where) {
  const homes = paths.map((path) => path.split("/")).filter((parts) => parts[parts.length - 1].toLowerCase() === "sad.xm")
    .map((parts) => parts.slice(0, -1).join("/")).sort((a, b) => a.length - b.length);
  if (homes.length === 0) {
    throw new PageError(where + " holds no SAD.XM: choose the folder or zip of a data set (SAD.XM and its data" +
                        " folder), or start with the kit's default set.");
  }
  return homes[0];
}

// Only what the show reads is kept: SAD.XM and the data folder beside it.
function partOfSet(path, home) {
  const inside = home === "" ? path : path.startsWith(home + "/") ? path.slice(home.length + 1) : null;
  if (inside === null) return false;
  const lower = inside.toLowerCase();
  return lower === "sad.xm" || lower.startsWith("data/");
}

async function readFolder(input) {
  if (input.files.length === 0) {
    throw new PageError("No folder was chosen, or the chosen folder is empty: choose the folder of a data set" +
                        " (SAD.XM and its data folder).");
  }
  const all = Array.from(input.files, (file) => ({ file, path: file.webkitRelativePath || file.name }));
  checkNames(all.map((entry) => entry.path), "the chosen folder");
  const home = homeOf(all.map((entry) => entry.path), "The chosen folder");
  const files = [];
  for (const { file, path } of all) {
    if (!partOfSet(path, home)) continue;
    if (file.size > kLargestDataFile) {
      throw new PageError(path + " is " + sizeText(file.size) + ", far larger than any file of a data set: remove it" +
                          " from the folder, or choose the folder that holds only the data set.");
    }
    try {
      files.push({ path, bytes: new Uint8Array(await file.arrayBuffer()) });
    } catch (error) {
      throw new PageError("The browser could not read " + path + " from the chosen folder: check that the file can be" +
                          " read, then choose the folder again.");
    }
  }
  return files;
}

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

async function inflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// A zip's entries through its central directory; stored and deflated
// entries are read, each checked against its size and CRC.
async function readZip(file) {
  if (!file) {
    throw new PageError("No zip file was chosen: choose the zip of a data set, or start with the kit's default set.");
  }
  let data;
  try {
    data = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    throw new PageError("The browser could not read " + file.name + ": check that the file can be read, then choose it" +
                        " again.");
  }
  const damaged = (what) => new PageError(what + ": make the zip again from the data set's folder.");
  const view = new DataView(data.buffer);
  let end = -1;
  for (let at = data.length - 22; at >= Math.max(0, data.length - 65557); --at) {
    if (view.getUint32(at, true) === 0x06054b50) { end = at; break; }
  }
  if (end < 0) throw new PageError(file.name + " is not a zip file: choose the zip of a data set.");
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const entries = [];
  for (let i = 0; i < count; ++i) {
    if (at + 46 > data.length || view.getUint32(at, true) !== 0x02014b50) throw damaged(file.name + " is damaged");
    const method = view.getUint16(at + 10, true);
    const crc = view.getUint32(at + 16, true);
    const packed = view.getUint32(at + 20, true), size = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const extra = view.getUint16(at + 30, true), comment = view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    const name = new TextDecoder().decode(data.subarray(at + 46, at + 46 + nameLength));
    at += 46 + nameLength + extra + comment;
    if (!name.endsWith("/")) entries.push({ name, method, crc, packed, size, local });
  }
  checkNames(entries.map((entry) => entry.name), file.name);
  const home = homeOf(entries.map((entry) => entry.name), file.name);
  const files = [];
  for (const { name, method, crc, packed, size, local } of entries) {
    if (!partOfSet(name, home)) continue;
    const where = name + " in " + file.name;
    if (local + 30 > data.length || view.getUint32(local, true) !== 0x04034b50) throw damaged(where + " is damaged");
    const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    if (start + packed > data.length) throw damaged(where + " is cut short");
    if (size > kLargestDataFile) {
      throw new PageError(where + " is " + sizeText(size) + ", far larger than any file of a data set: make the zip" +
                          " again from the data set's folder alone.");
    }
    const stored = data.subarray(start, start + packed);
    let bytes;
    if (method === 0) {
      bytes = stored;
    } else if (method === 8) {
      try {
        bytes = await inflate(stored);
      } catch (error) {
        throw damaged(where + " is damaged");
      }
    } else {
      throw new PageError(where + " is packed in a way this page cannot read (method " + method + "): make the zip" +
                          " again with plain deflate.");
    }
    if (bytes.length !== size) throw damaged(where + " is not the size the zip says");
    if (crc32(bytes) !== crc) throw damaged(where + " is damaged (its CRC does not match)");
    files.push({ path: name, bytes });
  }
  return files;
}

// A zip of a data set beside the page (?set=NAME.zip), read as a chosen one would be.
async function fetchZip(name) {
  checkedSetName(name.slice(0, -4));
  const reply = await fetch(name);
  if (!reply.ok) throw new PageError("The page could not load " + name + ": reload the page.");
  return readZip(new File([await reply.blob()], name));
}

// A name that is both a file and a folder cannot be a data set.
function checkNames(paths, where) {
  const kinds = new Map(); // path: "file" or "folder"
  const claim = (path, kind, name) => {
    const had = kinds.get(path);
    if (had && had !== kind) {
      throw new PageError(path + " in " + where + " is both a file and a folder (" + name + "): make the set again" +
                          " so that each name is one or the other.");
    }
    kinds.set(path, kind);
  };
  for (const path of paths) {
    const parts = path.split("/").filter((part) => part && part !== "." && part !== "..");
    for (let i = 1; i < parts.length; ++i) claim(parts.slice(0, i).join("/"), "folder", path);
    if (parts.length) claim(parts.join("/"), "file", path);
  }
}

// Writes the files below `root` and returns the directory that holds the
// music (any case), so that a set packed inside a folder of its own is found.
function installSet(FS, root, files, where) {
  checkNames(files.map((file) => file.path), where);
  let home = root;
  for (const { path, bytes } of files) {
    const parts = path.split("/").filter((part) => part && part !== "." && part !== "..");
    if (parts.length === 0) continue;
    let dir = root;
    for (const part of parts.slice(0, -1)) {
      dir += "/" + part;
      try { FS.mkdir(dir); } catch (e) { /* already there */ }
    }
    FS.writeFile(dir + "/" + parts[parts.length - 1], bytes);
    if (parts[parts.length - 1].toLowerCase() === "sad.xm" && home === root) home = dir;
  }
  return home;
}

// The files the show writes (its frame log and music, tens of megabytes)
// grow in the page's memory file system, which adds only an eighth to a
// file's room each time it fills beyond a megabyte, copying the whole file:
// here the room is doubled instead.
function growFilesByDoubling(FS) {
  FS.writeFile("/out/.room", "");
  const ops = FS.lookupPath("/out/.room").node.stream_ops; // shared by every file
  FS.unlink("/out/.room");
  if (ops.grownByDoubling) return;
  const write = ops.write;
  ops.write = function (stream, buffer, offset, length, position, canOwn) {
    const file = stream.node;
    const needed = position + length;
    if (file.contents instanceof Uint8Array && file.usedBytes > 0 && file.contents.length < needed) {
      const room = new Uint8Array(Math.max(needed, 2 * file.contents.length));
      room.set(file.contents.subarray(0, file.usedBytes));
      file.contents = room;
    }
    return write.call(this, stream, buffer, offset, length, position, canOwn);
  };
  ops.grownByDoubling = true;
}

// The data file the show last looked for: the last one it opened, or a
// later one it found missing.  A show that stops at its own failure names it.
function watchFiles(FS, state) {
  const open = FS.open, stat = FS.stat;
  const note = (path) => {
    if (typeof path !== "string") return;
    if (!path.startsWith("/")) path = FS.cwd().replace(/\/$/, "") + "/" + path;
    if (path.startsWith(state.home + "/")) state.lastFile = path;
  };
  FS.open = function (path, ...rest) {
    const stream = open.call(this, path, ...rest);
    if (stream && stream.node && !FS.isDir(stream.node.mode)) note(stream.path);
    return stream;
  };
  FS.stat = function (path, ...rest) {
    try {
      return stat.call(this, path, ...rest);
    } catch (error) {
      note(path);
      throw error;
    }
  };
}

// --- the canvas: the show's picture in one step, laid out by the window's plan ---

const scaleModes = ["sharp", "pixel", "smooth"];
// The picture's place on the area, in the area's device pixels (the show's
// WEB_ScaleLayout, for its --scale mode).  Sharp and pixel: the show draws
// the picture at the box's size by the window's plan, with the scaler of
// the screenshots and the video frames, and the browser copies it as it is;
// smooth: the browser scales the 320x200 picture to the box.
let layout = null;
let areaSize = null;
let pictureData = null;

function relayout() {
  const module = run && run.module;
  if (!module || !areaSize || run.finished) return;
  const [w, h] = areaSize;
  const at = module._malloc(5 * 4);
  module._WEB_ScaleLayout(w, h, at);
  const [x, y, boxW, boxH, mode] = module.HEAP32.subarray(at >> 2, (at >> 2) + 5);
  module._free(at);
  layout = { x, y, w: boxW, h: boxH, mode: scaleModes[mode] };
  pendingPicture = null; // drawn for the old layout; the show hands the picture over again
  const screen = $("screen");
  screen.className = layout.mode;
  const ratio = devicePixelRatio || 1;
  Object.assign(screen.style, { left: x / ratio + "px", top: y / ratio + "px", width: boxW / ratio + "px",
                                height: boxH / ratio + "px" });
}

new ResizeObserver((entries) => {
  const entry = entries[entries.length - 1];
  const device = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
  const w = device ? device.inlineSize : Math.round(entry.contentRect.width * devicePixelRatio);
  const h = device ? device.blockSize : Math.round(entry.contentRect.height * devicePixelRatio);
  if (w < 1 || h < 1) return;
  areaSize = [w, h];
  relayout();
}).observe($("area"));

// The picture straight from the show's memory: one putImageData into an
// opaque canvas, at most once for each frame the browser shows.
let pendingPicture = null;
function blit(rgba, width, height) {
  if (!pendingPicture) requestAnimationFrame(drawPicture);
  pendingPicture = { rgba, width, height };
}

// Opaque, and desynchronized: the browser shows the canvas's pictures
// without copying each one through its compositor first (where it can).
let context2d = null;
function screenContext() {
  if (!context2d) context2d = $("screen").getContext("2d", { alpha: false, desynchronized: true });
  return context2d;
}

function drawPicture() {
  if (!pendingPicture) return; // drawn already, for a snapshot
  const { rgba, width, height } = pendingPicture;
  pendingPicture = null;
  if (rgba.byteLength !== 4 * width * height) return; // the show's memory grew since: its next picture comes soon
  const screen = $("screen");
  if (screen.width !== width || screen.height !== height) {
    screen.width = width;
    screen.height = height;
  }
  if (!pictureData || pictureData.data.buffer !== rgba.buffer || pictureData.data.byteOffset !== rgba.byteOffset ||
      pictureData.width !== width || pictureData.height !== height) {
    pictureData = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), width, height);
  }
  screenContext().putImageData(pictureData, 0, 0);
  if (firstFrameMs === null) {
    firstFrameMs = performance.now();
    $("timing").textContent = "first-frame-ms\t" + firstFrameMs.toFixed(0) + "\n";
  }
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else $("stage").requestFullscreen().catch(() => {});
}

// --- keys: the character code of a press, as the show reads it ---

const modifierKeys = new Set(["Shift", "Control", "Alt", "Meta", "CapsLock", "NumLock", "ScrollLock", "AltGraph",
                              "OS", "Fn", "Hyper", "Super"]);

function characterOf(event) {
  switch (event.key) {
    case "Escape": return 27;
    case "Enter": return 13;
    case "Backspace": return 8;
    case "Tab": return 9;
  }
  if (event.key.length === 1) {
    const code = event.key.charCodeAt(0);
    return code >= 32 && code < 127 ? code : 0;
  }
  return 0;
}

function onKey(event) {
  if (!run || run.finished || !run.module) return;
  if (event.target && ["INPUT", "SELECT", "BUTTON"].includes(event.target.tagName) && event.isTrusted) return;
  if (event.key === "F11" || (event.key === "Enter" && event.altKey)) {
    event.preventDefault();
    toggleFullscreen();
    return;
  }
  if (modifierKeys.has(event.key) || event.ctrlKey || event.metaKey) return;
  event.preventDefault();
  run.module._WEB_Key(characterOf(event));
}

// --- the music: an AudioWorklet fed with the blocks the show renders ---

async function openAudio(rate) {
  // "playback": the output asks for larger blocks, fewer wake-ups a second;
  // the show follows the sample heard, latency included, so it stays in step.
  const context = new AudioContext({ sampleRate: rate, latencyHint: "playback" });
  await context.audioWorklet.addModule("audio-worklet.js");
  const node = new AudioWorkletNode(context, "demo-output", { outputChannelCount: [2] });
  node.connect(context.destination);
  await context.resume();
  let start = null, missed = 0, stopping = false;
  node.port.onmessage = (event) => {
    if (event.data.start !== undefined) start = event.data.start;
    if (event.data.missed !== undefined) missed = event.data.missed;
  };
  return {
    rate: () => context.sampleRate,
    // The sample leaving the speaker now: the output's own timestamp
    // already counts the device's latency.
    heard() {
      if (start === null) return 0;
      const stamp = context.getOutputTimestamp();
      let now = stamp.contextTime;
      if (now > 0) now += (performance.now() - stamp.performanceTime) / 1000;
      else now = context.currentTime - (context.outputLatency || 0) - context.baseLatency;
      return Math.max(0, (now - start) * context.sampleRate - missed);
    },
    // The show's floats, each channel taken from its memory in one copy and handed over.
    post(left, right) {
      const l = left.slice(), r = right.slice();
      node.port.postMessage({ left: l, right: r }, [l.buffer, r.buffer]);
    },
    stop() {
      if (context.state === "closed" || stopping) return;
      stopping = true;
      node.port.postMessage({ stop: true });
      context.close().catch(() => {});
    },
  };
}

// --- the show's length, scenes and position ---

function clockText(ticks) {
  const seconds = Math.floor(Math.max(0, ticks) / kRefreshesPerSecond);
  return Math.floor(seconds / 60) + ":" + String(seconds % 60).padStart(2, "0");
}

function lengthText(ticks) {
  const seconds = Math.round(ticks / kRefreshesPerSecond);
  const minutes = Math.floor(seconds / 60), rest = seconds % 60;
  return "It lasts " + minutes + (minutes === 1 ? " minute " : " minutes ") + rest + (rest === 1 ? " second." : " seconds.");
}

async function loadShowInfo() {
  try {
    const reply = await fetch("show.json");
    if (reply.ok) show = await reply.json();
  } catch (error) {
    // without it the page still plays; the scene list stays empty
  }
  $("length").textContent = show.ticks ? lengthText(show.ticks) : "";
  $("position").max = String(Math.max(1, show.ticks));
  $("clock").textContent = clockText(0) + " / " + clockText(show.ticks);
  const list = $("scenes");
  list.textContent = "";
  shownScene = null;
  for (const scene of show.scenes) {
    const item = document.createElement("li");
    const link = document.createElement("a");
    link.href = "#from=" + scene.name;
    link.textContent = scene.name;
    link.title = "from " + clockText(scene.tick);
    item.append(link);
    list.append(item);
  }
}

// The module's own title (its bytes 17 to 36), once a data set is loaded.
function showMusicTitle(files) {
  const music = files.find((file) => file.path.split("/").pop().toLowerCase() === "sad.xm");
  if (!music || music.bytes.length < 37) return;
  const title = String.fromCharCode(...music.bytes.subarray(17, 37)).replace(/[^\x20-\x7e]/g, "").trim();
  $("music").textContent = title ? "The music: “" + title + "”." : "";
}

// The point in the address's fragment (#from=twirl or #from=TICK), if any.
function hashPoint() {
  const match = /^#from=([A-Za-z0-9-]+)$/.exec(location.hash);
  return match ? match[1] : null;
}

function tickOfPoint(point) {
  if (/^[0-9]+$/.test(point)) return Number(point);
  const scene = show.scenes.find((s) => s.name === point);
  return scene ? scene.tick : 1;
}

let dragging = false;

// The position bar, the clock and the scene list follow the show once a
// second: each change repaints part of the page, which costs the browser more
// than the show's own frame does; nothing is written that has not changed.
function setText(id, text) {
  if ($(id).textContent !== text) $(id).textContent = text;
}

let shownScene = null;
function showPosition(tick) {
  const second = Math.floor(Math.max(0, tick) / kRefreshesPerSecond) * kRefreshesPerSecond;
  if (!dragging && $("position").value !== String(Math.max(1, second))) $("position").value = String(Math.max(1, second));
  setText("clock", clockText(tick) + " / " + clockText(show.ticks));
  let now = -1;
  show.scenes.forEach((scene, i) => { if (tick >= scene.tick) now = i; });
  if (now === shownScene) return;
  shownScene = now;
  Array.from($("scenes").children).forEach((item, i) => item.classList.toggle("now", i === now));
}

// --- running the show ---

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, "0")).join("");
}

// How a run ended, as the title says it: "done" for a show that played and
// ended with 0; a show that stopped before it began names the file it was
// reading when it stopped.
function outcome(state, code) {
  if (code !== 0) return "failed: exit code " + code;
  if (state.musicStarted || state.stopAsked) return "done";
  const file = state.lastFile ? state.lastFile.slice(state.home.length + 1) : "its data";
  const printed = lastConsoleLine();
  return "failed: the show stopped at " + file + (printed ? " (“" + printed + "”)" : "") + ": put a good copy of " +
    file + " in the data set, or start with the kit's default set";
}

async function finishHeadless(state, code) {
  showConsole();
  const FS = state.module.FS;
  try {
    $("frame-log").textContent = new TextDecoder().decode(FS.readFile("/out/frame-log.tsv"));
    const wav = FS.readFile("/out/music.wav");
    $("audio-sha256").textContent = hex(await crypto.subtle.digest("SHA-256", wav.subarray(44)));
  } catch (error) {
    // a show that ended before its music or its graphics leaves less behind
  }
  $("seek-arrival").textContent = state.module._WEB_SeekArrival() ? String(state.module._WEB_SeekArrival()) : "";
  $("exit").textContent = String(code);
  state.finished = true;
  document.title = outcome(state, code);
  if (document.title !== "done") say(document.title.replace(/^failed: /, ""));
  // ?report: the results posted to the server too, for a browser that cannot hand its page back.
  if (params.has("report")) {
    const results = { title: document.title };
    for (const id of ["frame-log", "audio-sha256", "console", "exit", "seek-arrival"]) results[id] = $(id).textContent;
    fetch("report", { method: "POST", body: JSON.stringify(results) }).catch(() => {});
  }
}

function finishRealTime(state, code) {
  showConsole();
  state.finished = true;
  if (state.replaced) return; // a seek: the next run takes over
  $("exit").textContent = code + "\t" + state.module._WEB_FrameCount() + "\n";
  $("status").textContent = "ended";
  $("start").textContent = "Start again (with sound)";
  $("intro").hidden = false;
  document.title = outcome(state, code);
  if (document.title !== "done") say(document.title.replace(/^failed: /, ""));
}

// Snapshots of the canvas at given ticks (?snap=T1,T2), for tests to hold
// against a headless frame: the area's size and the picture's box on it
// (device pixels, as laid out), the canvas's own size and scaling, the
// colours of its 320x200 cells with their counts (a cell's colour is its
// middle pixel's; each canvas pixel belongs to the cell under its centre),
// and how many of its columns hold a pixel unlike the one in its row at
// its cell's middle column (and rows likewise, by the middle row).
function snapshot(tick) {
  if (pendingPicture) drawPicture(); // the latest picture, not the one the browser showed last
  const screen = $("screen");
  const { x, y, w, h } = layout;
  const width = screen.width, height = screen.height;
  const pixels = screenContext().getImageData(0, 0, width, height).data;
  const rgbAt = (px, py) => {
    const i = 4 * (py * width + px);
    return (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2];
  };
  const cellOf = (p, size, cells) => Math.floor(((2 * p + 1) * cells) / (2 * size));
  const middleOf = (cell, size, cells) => Math.floor(((2 * cell + 1) * size) / (2 * cells));
  const cellX = Array.from({ length: width }, (_, px) => cellOf(px, width, 320));
  const cellY = Array.from({ length: height }, (_, py) => cellOf(py, height, 200));
  const counts = new Map();
  const mixedColumns = new Set(), mixedRows = new Set();
  for (let cy = 0; cy < 200; ++cy) {
    for (let cx = 0; cx < 320; ++cx) {
      const cell = rgbAt(middleOf(cx, width, 320), middleOf(cy, height, 200));
      counts.set(cell, (counts.get(cell) || 0) + 1);
    }
  }
  const middleX = cellX.map((cx) => middleOf(cx, width, 320)), middleY = cellY.map((cy) => middleOf(cy, height, 200));
  for (let py = 0; py < height; ++py) {
    for (let px = 0; px < width; ++px) {
      const rgb = rgbAt(px, py);
      if (rgb !== rgbAt(middleX[px], py)) mixedColumns.add(px);
      if (rgb !== rgbAt(px, middleY[py])) mixedRows.add(py);
    }
  }
  const rect = screen.getBoundingClientRect(), area = $("area").getBoundingClientRect();
  const ratio = devicePixelRatio || 1;
  const shown = [rect.left - area.left, rect.top - area.top, rect.width, rect.height].map((v) => Math.round(v * ratio));
  const colours = Array.from(counts, ([rgb, n]) => rgb.toString(16).padStart(6, "0") + ":" + n).sort().join(" ");
  $("snapshots").textContent += [tick, areaSize.join("x"), [x, y, w, h].join(","), shown.join(","),
                                 screen.width + "x" + screen.height, getComputedStyle(screen).imageRendering,
                                 colours, mixedColumns.size + "," + mixedRows.size].join("\t") + "\n";
}

// Scheduled key presses for the real-time page (?keys=TICK:KEY,...), sent
// through the page's own key handling as a viewer's would be.
function scheduledKeys(list) {
  const names = { esc: "Escape", enter: "Enter", space: " " };
  return (list || "").split(",").filter(Boolean).map((item) => {
    const [tick, key] = item.split(":");
    return { tick: Number(tick), key: names[key] || key };
  });
}

function watchRealTime(state) {
  const snaps = (params.get("snap") || "").split(",").filter(Boolean).map(Number);
  const presses = scheduledKeys(params.get("keys"));
  let reported = 0, shown = 0;
  // Scheduled keys and snapshots are taken within a few milliseconds of
  // their tick; otherwise the page looks five times a second.
  const period = snaps.length || presses.length ? 5 : 200;
  const timer = setInterval(() => {
    if (state.finished) { clearInterval(timer); return; }
    const tick = state.module._WEB_FrameCount();
    const arrival = state.module._WEB_SeekArrival();
    if (arrival) $("seek-arrival").textContent = String(arrival);
    if (performance.now() - shown >= 190) {
      shown = performance.now();
      const seeking = state.seeking && !arrival;
      showPosition(seeking ? tickOfPoint(state.from) : tick);
      setText("status", seeking ? "going to " + state.from + "…" : debug ? "tick " + tick : "");
    }
    // ?report: the page's state once a second, posted to the server it came from.
    if (params.has("report") && performance.now() - reported >= 990) {
      reported = performance.now();
      const audio = state.web.audio;
      const report = { ms: Math.round(reported), tick, firstFrameMs, dataReadyMs, arrival,
                       heard: audio ? audio.heard() : null, rate: audio ? audio.rate() : null };
      fetch("report", { method: "POST", body: JSON.stringify(report) }).catch(() => {});
    }
    while (snaps.length && tick >= snaps[0]) snapshot(snaps.shift());
    while (presses.length && tick >= presses[0].tick) {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: presses.shift().key }));
    }
  }, period);
}

function compileShow() {
  if (!compiled) {
    compiled = (WebAssembly.compileStreaming ? WebAssembly.compileStreaming(fetch("demo.wasm"))
      : Promise.reject(new Error("no streaming"))).catch(async () => {
      const reply = await fetch("demo.wasm");
      return WebAssembly.compile(await reply.arrayBuffer());
    });
  }
  return compiled;
}

async function loadSet(dataChoice) {
  if (dataChoice === "folder") return { files: await readFolder($("folder")), where: "the chosen folder" };
  if (dataChoice === "zip") return { files: await readZip($("zip").files[0]), where: $("zip").files[0].name };
  const set = params.get("set");
  if (set === null) return { files: await fetchBundle("kit.pack"), where: "the kit's default set" };
  if (set.endsWith(".zip")) return { files: await fetchZip(set), where: set };
  return { files: await fetchSet(checkedSetName(set)), where: "the data set " + set };
}

// One run of the show: a fresh instance of the compiled wasm, the data set
// in its file system, and main called with the run's options.
async function startRun(headless, from) {
  const state = { headless, from, seeking: from !== null, finished: false, replaced: false, stopAsked: false,
                  musicStarted: false, lastFile: null, home: "/set", console: [], consoleShown: 0,
                  consolePending: false, module: null };
  // A run that a seek replaced may still be ending: it no longer reaches the page.
  const current = () => run === state;
  state.web = {
    blit(rgba, width, height) { if (current()) blit(rgba, width, height); },
    showCanvas(shown) {
      if (!current()) return;
      $("stage").hidden = !shown;
      $("bar").hidden = headless;
      if (shown) relayout();
    },
    clearConsole() {
      if (!current()) return;
      showConsole();
      $("console").textContent = "";
    },
    musicStarted() { state.musicStarted = true; },
    setup: chosen.setup,
    audio: null,
  };
  run = state;
  $("console").textContent = "";
  $("exit").textContent = "";
  $("seek-arrival").textContent = "";
  say("");
  document.title = pageTitle;
  const setup = chosen.setup;
  const wasm = compileShow();
  const data = loadedSet || loadSet(chosen.dataChoice);
  if (!headless && setup && setup.device === "auto") {
    try { state.web.audio = await openAudio(setup.rate); } catch (error) { state.web.audio = null; }
  }
  const module = await createDemo({
    web: state.web,
    noInitialRun: true,
    print: () => {}, printErr: () => {},
    preRun: [(m) => m.FS.init(null, (byte) => writeConsole(state, byte), (byte) => writeConsole(state, byte))],
    onExit: (code) => { headless ? finishHeadless(state, code) : finishRealTime(state, code); },
    onAbort: (what) => fail("the show stopped with an error inside the page (" + what + "): reload the page"),
    locateFile: (path) => path,
    instantiateWasm(imports, done) {
      wasm.then((compiledModule) => WebAssembly.instantiate(compiledModule, imports))
        .then((instance) => done(instance), (error) => fail("the page could not start the show: " + error.message));
      return {};
    },
  });
  state.module = module;
  if (run !== state) return; // replaced while it loaded
  const FS = module.FS;
  loadedSet = await data;
  showMusicTitle(loadedSet.files);
  FS.mkdir("/set");
  FS.mkdir("/out");
  growFilesByDoubling(FS);
  state.home = installSet(FS, "/set", loadedSet.files, loadedSet.where);
  watchFiles(FS, state);
  dataReadyMs = performance.now();
  const args = ["-C", state.home];
  if (!headless) args.push("--scale", chosen.view);
  // ?from=POINT (or #from=POINT), ?to=POINT: where the show begins and
  // (headless) ends, as --from and --to.
  if (from !== null) args.push("--from", from);
  const to = params.get("to");
  if (to !== null && headless) {
    if (!/^[A-Za-z0-9-]+$/.test(to)) throw new PageError("There is no point called " + to + " in the show.");
    args.push("--to", to);
  }
  if (headless) {
    args.unshift("--headless");
    args.push("--frame-log", "/out/frame-log.tsv", "--audio-out", "/out/music.wav");
    if (params.get("keys")) args.push("--keys", params.get("keys"));
  } else {
    $("intro").hidden = true;
    watchRealTime(state);
  }
  try {
    module.callMain(args);
  } catch (error) {
    if (!(error && error.name === "ExitStatus")) fail(String(error));
  }
}

function failedToStart(error) {
  if (error instanceof PageError) {
    if (run) run.finished = true;
    document.title = "failed: " + error.message;
    say(error.message);
    $("intro").hidden = false;
    return;
  }
  fail("the page could not start the show (" + (error.message || String(error)) + "): reload the page");
}

// A seek while the show runs: this run ends, and the show starts afresh at the point.
function seek(point) {
  if (!run || run.finished || run.headless || !run.module) {
    if (!run || run.finished) $("start").textContent = "Start at " + point + " (with sound)";
    return;
  }
  const old = run;
  old.replaced = true;
  if (old.web.audio) old.web.audio.stop();
  old.module._WEB_RequestQuit(0);
  startRun(false, point).catch(failedToStart);
}

function startPoint() {
  const point = hashPoint() || params.get("from");
  if (point !== null && !/^[A-Za-z0-9-]+$/.test(point)) return null;
  return point;
}

function chosenSetup() {
  return { device: $("device").value, rate: Number($("rate").value), mode: Number($("mode").value) };
}

// The scaling: the form's choice, or ?scale=sharp|pixel|smooth for a page started without it.
function chosenView() {
  const asked = params.get("scale");
  return scaleModes.includes(asked) ? asked : $("view").value;
}

function start(setup, dataChoice) {
  $("setup").hidden = true;
  chosen = { setup, dataChoice, view: chosenView() };
  if (dataChoice !== "kit") loadedSet = null;
  startRun(false, startPoint()).catch(failedToStart);
}

window.addEventListener("error", (event) => fail(event.message));
window.addEventListener("keydown", onKey);
window.addEventListener("hashchange", () => {
  const point = hashPoint();
  if (point) seek(point);
});
$("fullscreen").addEventListener("click", toggleFullscreen);
$("stop").addEventListener("click", () => {
  if (run && !run.finished && run.module) {
    run.stopAsked = true;
    run.module._WEB_RequestQuit(0);
  }
});
$("position").addEventListener("input", () => {
  dragging = true;
  $("clock").textContent = clockText(Number($("position").value)) + " / " + clockText(show.ticks);
});
$("position").addEventListener("change", () => {
  dragging = false;
  location.hash = "from=" + Math.max(1, Number($("position").value));
});
$("data").addEventListener("change", () => {
  $("folder").hidden = $("data").value !== "folder";
  $("zip").hidden = $("data").value !== "zip";
});
$("settings-link").addEventListener("click", (event) => {
  event.preventDefault();
  $("setup").hidden = !$("setup").hidden;
});
$("setup").addEventListener("submit", (event) => {
  event.preventDefault();
  start(chosenSetup(), $("data").value);
});
$("start").addEventListener("click", () => start({ device: "auto", rate: 44100, mode: 3 }, "kit"));
$("stage").hidden = true;
$("seek-arrival").textContent = "";
if (debug) document.body.classList.add("debug");
const info = loadShowInfo();

if (params.has("headless")) {
  chosen = { setup: null, dataChoice: "kit", view: "sharp" };
  $("intro").hidden = true;
  info.then(() => startRun(true, startPoint())).catch(failedToStart);
} else {
  compileShow();
  if (params.has("autostart")) {
    // The defaults at once; the browser may refuse the sound without a click.
    start({ device: "auto", rate: 44100, mode: 3 }, "kit");
  } else if (params.has("muted")) {
    // A page started without a click plays no sound: the show runs at once
    // with its defaults on no sound device.
    start({ device: "none", rate: 44100, mode: 3 }, "kit");
  } else {
    const point = startPoint();
    if (point) $("start").textContent = "Start at " + point + " (with sound)";
  }
}
