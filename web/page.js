// The page around the show: loads a data set into the show's file system,
// offers the sound set-up form and the start button, draws the pictures the
// show hands over on the canvas, hands keys in, plays the music through an
// AudioWorklet and, with ?headless, runs the show on its virtual clock and
// writes its results into the page for tests to read.
"use strict";

const params = new URLSearchParams(location.search);
const $ = (id) => document.getElementById(id);
const consoleBytes = [];
let consoleShown = 0;
let firstFrameMs = null; // the first picture the show handed over, once it is on the canvas
let pictureShown = false;
let dataReadyMs = null; // the wasm compiled and the data set in the show's file system
let demo = null;
let finished = false;

function fail(reason) {
  if (finished) return;
  finished = true;
  document.title = "failed: " + reason;
  $("status").textContent = "failed: " + reason;
}

// --- the console panel: every byte the show writes, as a text screen shows it ---

function writeConsole(byte) {
  if (byte === null || byte === undefined) return;
  consoleBytes.push(byte & 0xff);
  if (!$("console").dataset.pending) {
    $("console").dataset.pending = "1";
    setTimeout(showConsole, 0);
  }
}

function showConsole() {
  delete $("console").dataset.pending;
  const bytes = consoleBytes.slice(consoleShown);
  $("console").textContent += String.fromCharCode(...bytes);
  consoleShown = consoleBytes.length;
}

// --- data sets: the kit's default set, a folder or a zip of the user's own ---

function checkedSetName(name) {
  if (!/^[A-Za-z0-9_-]+(\/[A-Za-z0-9_-]+)*$/.test(name)) throw new Error("bad data set name " + name);
  return name;
}

async function fetchSet(name) {
  const index = await fetch(name + "/index.json");
  if (!index.ok) throw new Error("cannot load " + name + "/index.json");
  const list = (await index.json()).files;
  const files = [];
  await Promise.all(list.map(async (path) => {
    const reply = await fetch(name + "/" + path.split("/").map(encodeURIComponent).join("/"));
    if (!reply.ok) throw new Error("cannot load " + name + "/" + path);
    files.push({ path, bytes: new Uint8Array(await reply.arrayBuffer()) });
  }));
  return files;
}

async function readFolder(input) {
  const files = [];
  for (const file of input.files) {
    const path = file.webkitRelativePath || file.name;
    files.push({ path, bytes: new Uint8Array(await file.arrayBuffer()) });
  }
  return files;
}

// A zip's entries through its central directory; stored and deflated
// entries are read, anything else is refused with its name.
async function readZip(file) {
  const data = new Uint8Array(await file.arrayBuffer());
  const view = new DataView(data.buffer);
  let end = -1;
  for (let at = data.length - 22; at >= Math.max(0, data.length - 65557); --at) {
    if (view.getUint32(at, true) === 0x06054b50) { end = at; break; }
  }
  if (end < 0) throw new Error(file.name + " is not a zip file");
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const files = [];
  for (let i = 0; i < count; ++i) {
    if (at + 46 > data.length || view.getUint32(at, true) !== 0x02014b50) throw new Error(file.name + " is damaged");
    const method = view.getUint16(at + 10, true);
    const packed = view.getUint32(at + 20, true);
    const nameLength = view.getUint16(at + 28, true);
    const extra = view.getUint16(at + 30, true), comment = view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    const name = new TextDecoder().decode(data.subarray(at + 46, at + 46 + nameLength));
    at += 46 + nameLength + extra + comment;
    if (name.endsWith("/")) continue;
    if (local + 30 > data.length) throw new Error(file.name + " is damaged");
    const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    const bytes = data.subarray(start, start + packed);
    if (method === 0) {
      files.push({ path: name, bytes });
    } else if (method === 8) {
      const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
      files.push({ path: name, bytes: new Uint8Array(await new Response(stream).arrayBuffer()) });
    } else {
      throw new Error(name + " in " + file.name + " is packed in a way this page cannot read");
    }
  }
  return files;
}

// A zip of a data set beside the page (?set=NAME.zip), read as a chosen one would be.
async function fetchZip(name) {
  checkedSetName(name.slice(0, -4));
  const reply = await fetch(name);
  if (!reply.ok) throw new Error("cannot load " + name);
  return readZip(new File([await reply.blob()], name));
}

// Writes the files below `root` and returns the directory that holds the
// music (any case), so that a set packed inside a folder of its own is found.
function installSet(FS, root, files) {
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

// --- the canvas: 320x200 pictures, shown 4:3 ---

// The show's picture, drawn by the wasm side through the DAC.
const picture = document.createElement("canvas");
picture.width = 320;
picture.height = 200;
const pictureContext = picture.getContext("2d");
const pictureData = pictureContext.createImageData(320, 200);
// The picture scaled up by whole factors, each pixel a crisp block.
const prescaled = document.createElement("canvas");
const scaleModes = ["sharp", "pixel", "smooth"];
// The shown canvas has one pixel per device pixel, laid out as the window
// lays out its own (the show's WEB_ScaleLayout, for its --scale mode): the
// picture's box and pre-scale; black around the box.
let layout = null;
let outputSize = null;

function relayout() {
  if (!demo || !outputSize) return;
  const screen = $("screen");
  const [w, h] = outputSize;
  if (screen.width !== w) screen.width = w;
  if (screen.height !== h) screen.height = h;
  const at = demo._malloc(7 * 4);
  demo._WEB_ScaleLayout(w, h, at);
  const [x, y, boxW, boxH, factorX, factorY, mode] = demo.HEAP32.subarray(at >> 2, (at >> 2) + 7);
  demo._free(at);
  layout = { x, y, w: boxW, h: boxH, factorX, factorY, mode: scaleModes[mode] };
  prescaled.width = 320 * factorX;
  prescaled.height = 200 * factorY;
  const context = screen.getContext("2d");
  context.fillStyle = "#000";
  context.fillRect(0, 0, w, h);
  drawScreen();
}

new ResizeObserver((entries) => {
  const entry = entries[entries.length - 1];
  const device = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
  const w = device ? device.inlineSize : Math.round(entry.contentRect.width * devicePixelRatio);
  const h = device ? device.blockSize : Math.round(entry.contentRect.height * devicePixelRatio);
  if (w < 1 || h < 1) return;
  outputSize = [w, h];
  relayout();
}).observe($("screen"));

// sharp: the whole-factor copy, then smoothly to the box; pixel: the
// whole-factor copy is the box; smooth: one smooth pass.
function drawScreen() {
  if (!layout) return;
  const context = $("screen").getContext("2d");
  let source = picture;
  if (layout.factorX > 1 || layout.factorY > 1) {
    const scaling = prescaled.getContext("2d");
    scaling.imageSmoothingEnabled = false;
    scaling.drawImage(picture, 0, 0, prescaled.width, prescaled.height);
    source = prescaled;
  }
  context.imageSmoothingEnabled = layout.mode !== "pixel";
  context.drawImage(source, layout.x, layout.y, layout.w, layout.h);
  if (firstFrameMs === null && pictureShown) {
    firstFrameMs = performance.now();
    $("timing").textContent = "first-frame-ms\t" + firstFrameMs.toFixed(0) + "\n";
  }
}

function blit(rgba) {
  pictureData.data.set(rgba);
  pictureContext.putImageData(pictureData, 0, 0);
  pictureShown = true;
  drawScreen();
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
  if (!demo || finished) return;
  if (event.key === "F11" || (event.key === "Enter" && event.altKey)) {
    event.preventDefault();
    toggleFullscreen();
    return;
  }
  if (modifierKeys.has(event.key) || event.ctrlKey || event.metaKey) return;
  event.preventDefault();
  demo._WEB_Key(characterOf(event));
}

// --- the music: an AudioWorklet fed with the blocks the show renders ---

async function openAudio(rate) {
  const context = new AudioContext({ sampleRate: rate, latencyHint: "interactive" });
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
    post(bytes, stereo, bits16) {
      const channels = stereo ? 2 : 1, width = bits16 ? 2 : 1;
      const samples = bytes.length / (channels * width);
      const left = new Float32Array(samples), right = new Float32Array(samples);
      const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
      for (let i = 0; i < samples; ++i) {
        const at = i * channels * width;
        const l = bits16 ? view.getInt16(at, true) / 32768 : view.getInt8(at) / 128;
        const r = stereo ? (bits16 ? view.getInt16(at + 2, true) / 32768 : view.getInt8(at + 1) / 128) : l;
        left[i] = l;
        right[i] = r;
      }
      node.port.postMessage({ left, right }, [left.buffer, right.buffer]);
    },
    stop() {
      if (context.state === "closed" || stopping) return;
      stopping = true;
      node.port.postMessage({ stop: true });
      context.close().catch(() => {});
    },
  };
}

// --- running the show ---

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, "0")).join("");
}

async function finishHeadless(module, code) {
  showConsole();
  const FS = module.FS;
  try {
    $("frame-log").textContent = new TextDecoder().decode(FS.readFile("/out/frame-log.tsv"));
    const wav = FS.readFile("/out/music.wav");
    $("audio-sha256").textContent = hex(await crypto.subtle.digest("SHA-256", wav.subarray(44)));
  } catch (error) {
    // a show that ended before its music or its graphics leaves less behind
  }
  $("exit").textContent = String(code);
  finished = true;
  document.title = code === 0 ? "done" : "failed: exit code " + code;
}

function finishRealTime(code) {
  showConsole();
  $("exit").textContent = code + "\t" + (demo ? demo._WEB_FrameCount() : 0) + "\n";
  $("status").textContent = "ended (exit code " + code + ")";
  finished = true;
  document.title = code === 0 ? "done" : "failed: exit code " + code;
}

// Snapshots of the shown canvas at given ticks (?snap=T1,T2), for tests to
// hold against a headless frame: the canvas's size and the picture's box on
// it, the colours at the centres of the box's 320x200 cells with their
// counts, the box's pixels that differ from their cell's centre, and the
// pixels around the box that are not black.
function snapshot(tick) {
  const screen = $("screen");
  const { x, y, w, h } = layout;
  const pixels = screen.getContext("2d").getImageData(0, 0, screen.width, screen.height).data;
  const rgbAt = (px, py) => {
    const i = 4 * (py * screen.width + px);
    return (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2];
  };
  const counts = new Map();
  const cellX = (px) => x + Math.floor(((2 * px + 1) * w) / 640);
  const cellY = (py) => y + Math.floor(((2 * py + 1) * h) / 400);
  for (let py = 0; py < 200; ++py) {
    for (let px = 0; px < 320; ++px) {
      const rgb = rgbAt(cellX(px), cellY(py));
      counts.set(rgb, (counts.get(rgb) || 0) + 1);
    }
  }
  let offCell = 0, aroundLit = 0;
  for (let py = 0; py < screen.height; ++py) {
    for (let px = 0; px < screen.width; ++px) {
      const inside = px >= x && px < x + w && py >= y && py < y + h;
      if (!inside) {
        if (rgbAt(px, py) !== 0) ++aroundLit;
      } else if (rgbAt(px, py) !== rgbAt(cellX(Math.floor(((px - x) * 320) / w)), cellY(Math.floor(((py - y) * 200) / h)))) {
        ++offCell;
      }
    }
  }
  const colours = Array.from(counts, ([rgb, n]) => rgb.toString(16).padStart(6, "0") + ":" + n).sort().join(" ");
  $("snapshots").textContent += [tick, screen.width + "x" + screen.height, [x, y, w, h].join(","),
                                 colours, offCell, aroundLit].join("\t") + "\n";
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

function watchRealTime() {
  const snaps = (params.get("snap") || "").split(",").filter(Boolean).map(Number);
  const presses = scheduledKeys(params.get("keys"));
  let reported = 0;
  const timer = setInterval(() => {
    if (finished) { clearInterval(timer); return; }
    const tick = demo._WEB_FrameCount();
    $("status").textContent = "tick " + tick;
    // ?report: the page's state once a second, posted to the server it came from.
    if (params.has("report") && performance.now() - reported >= 1000) {
      reported = performance.now();
      const audio = demo.web.audio;
      const state = { ms: Math.round(reported), tick, firstFrameMs, dataReadyMs,
                      heard: audio ? audio.heard() : null, rate: audio ? audio.rate() : null };
      fetch("report", { method: "POST", body: JSON.stringify(state) }).catch(() => {});
    }
    while (snaps.length && tick >= snaps[0]) snapshot(snaps.shift());
    while (presses.length && tick >= presses[0].tick) {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: presses.shift().key }));
    }
  }, 5);
}

async function run(headless, setup, dataChoice, view) {
  const web = {
    blit,
    showCanvas(shown) {
      $("stage").hidden = !shown;
      $("bar").hidden = false;
      if (shown) relayout();
    },
    clearConsole() {
      showConsole();
      $("console").textContent = "";
    },
    setup,
    audio: null,
  };
  if (!headless && setup && setup.device === "auto") {
    try { web.audio = await openAudio(setup.rate); } catch (error) { web.audio = null; }
  }
  const module = await createDemo({
    web,
    noInitialRun: true,
    print: () => {}, printErr: () => {},
    preRun: [(m) => m.FS.init(null, writeConsole, writeConsole)],
    onExit: (code) => { headless ? finishHeadless(module, code) : finishRealTime(code); },
    onAbort: (what) => fail("aborted: " + what),
    locateFile: (path) => path,
  });
  demo = module;
  const FS = module.FS;
  let files;
  if (dataChoice === "folder") files = await readFolder($("folder"));
  else if (dataChoice === "zip") files = await readZip($("zip").files[0]);
  else if ((params.get("set") || "").endsWith(".zip")) files = await fetchZip(params.get("set"));
  else files = await fetchSet(checkedSetName(params.get("set") || "kit"));
  FS.mkdir("/set");
  FS.mkdir("/out");
  const home = installSet(FS, "/set", files);
  dataReadyMs = performance.now();
  const args = ["-C", home];
  if (!headless) args.push("--scale", view);
  // ?from=POINT, ?to=POINT: where the show begins and (headless) ends, as --from and --to.
  for (const name of ["from", "to"]) {
    const point = params.get(name);
    if (point === null) continue;
    if (!/^[A-Za-z0-9-]+$/.test(point)) throw new Error("bad " + name + " point " + point);
    if (name === "from" || headless) args.push("--" + name, point);
  }
  if (headless) {
    args.unshift("--headless");
    args.push("--frame-log", "/out/frame-log.tsv", "--audio-out", "/out/music.wav");
    if (params.get("keys")) args.push("--keys", params.get("keys"));
  } else {
    watchRealTime();
  }
  window.addEventListener("keydown", onKey);
  try {
    module.callMain(args);
  } catch (error) {
    if (!(error && error.name === "ExitStatus")) fail(String(error));
  }
}

function chosenSetup() {
  return { device: $("device").value, rate: Number($("rate").value), mode: Number($("mode").value) };
}

// The scaling: the form's choice, or ?scale=sharp|pixel|smooth for a page started without it.
function chosenView() {
  const asked = params.get("scale");
  return scaleModes.includes(asked) ? asked : $("view").value;
}

function start(setup) {
  $("setup").hidden = true;
  run(false, setup, $("data").value, chosenView()).catch((error) => fail(error.message || String(error)));
}

window.addEventListener("error", (event) => fail(event.message));
$("fullscreen").addEventListener("click", toggleFullscreen);
$("stop").addEventListener("click", () => { if (demo && !finished) demo._WEB_RequestQuit(0); });
$("data").addEventListener("change", () => {
  $("folder").hidden = $("data").value !== "folder";
  $("zip").hidden = $("data").value !== "zip";
});

if (params.has("headless")) {
  run(true, null, "kit", "sharp").catch((error) => fail(error.message || String(error)));
} else if (params.has("autostart")) {
  // The form's defaults at once; the browser may refuse the sound without a click.
  start({ device: "auto", rate: 44100, mode: 3 });
} else if (params.has("muted")) {
  // A page started without a click plays no sound: the set-up is skipped
  // and the show runs with its defaults on no sound device.
  start({ device: "none", rate: 44100, mode: 3 });
} else {
  $("setup").hidden = false;
  $("setup").addEventListener("submit", (event) => { event.preventDefault(); start(chosenSetup()); });
  $("defaults").addEventListener("click", () => start({ device: "auto", rate: 44100, mode: 3 }));
}
