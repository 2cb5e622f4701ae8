// The page as players meet it, for the tests and benchmarks that listen to it: a private virtual
// display, a private PulseAudio with a null sink, a recorder of that sink, Chromium with a window.
import { spawn, spawnSync } from "node:child_process";
import { closeSync, mkdirSync, mkdtempSync, openSync, readSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Worker } from "node:worker_threads";
import { chromium } from "playwright-core";

export const SampleRate = 48000;
const Sink = "paramoro_null";

// Resolves with the first line of `stream` that `wanted` accepts; rejects when the process ends
// first. Every line also goes to `keep`.
function lineFrom(child, stream, wanted, what, keep = () => {}) {
  return new Promise((resolve, reject) => {
    let rest = "", done = false;
    stream.setEncoding("utf8");
    stream.on("data", (text) => {
      const lines = (rest + text).split("\n");
      rest = lines.pop();
      for (const line of lines) {
        keep(line);
        if (!done && wanted(line)) { done = true; resolve(line); }
      }
    });
    child.on("exit", (code, signal) => {
      if (!done) reject(new Error(`${what} ended before it was ready (${signal ?? code})`));
    });
    child.on("error", (e) => { if (!done) reject(new Error(`${what}: ${e.message}`)); });
  });
}

function stopper(child) {
  return () => new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once("exit", () => resolve());
    child.kill("SIGTERM");
  });
}

// Xvfb on a display it chooses itself, said on a pipe once it takes connections. fbdir: it keeps
// its screen in a file there (Xvfb_screen0, XWD), which others can read as it changes.
export async function startDisplay({ fbdir } = {}) {
  const args = ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"];
  if (fbdir) args.push("-fbdir", fbdir);
  const child = spawn("Xvfb", args, { stdio: ["ignore", "ignore", "pipe", "pipe"] });
  const log = [];
  child.stdio[2].setEncoding("utf8").on("data", (t) => log.push(t));
  const number = await lineFrom(child, child.stdio[3], (l) => /^\d+$/.test(l.trim()), "Xvfb")
    .catch((e) => { throw new Error(`${e.message}: ${log.join("")}`); });
  return { display: `:${number.trim()}`, screenFile: fbdir && join(fbdir, "Xvfb_screen0"), stop: stopper(child) };
}

// PulseAudio with its own runtime folder and socket: no system or session service is touched,
// and its clients never start one of their own.
export async function startSound(dir) {
  const run = join(dir, "pulse");
  mkdirSync(run, { mode: 0o700 });
  writeFileSync(join(run, "client.conf"), "autospawn = no\n");
  const env = { XDG_RUNTIME_DIR: run, PULSE_CLIENTCONFIG: join(run, "client.conf"),
                PULSE_SERVER: `unix:${join(run, "native")}` };
  const serverEnv = { ...process.env, ...env, HOME: run };
  delete serverEnv.DBUS_SESSION_BUS_ADDRESS;
  delete serverEnv.PULSE_LATENCY_MSEC;
  const child = spawn("pulseaudio", [
    "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no", "--log-level=debug",
    "--log-time", "--log-target=stderr",
    "-L", `module-null-sink sink_name=${Sink} rate=${SampleRate}`,
    "-L", `module-native-protocol-unix socket=${join(run, "native")} auth-anonymous=1`,
  ], { env: serverEnv, stdio: ["ignore", "ignore", "pipe"] });
  const log = [];
  await lineFrom(child, child.stderr, (l) => l.includes("Daemon startup complete"), "pulseaudio",
                 (l) => log.push(l))
    .catch((e) => { throw new Error(`${e.message}: ${log.slice(-10).join("\n")}`); });
  const pactl = (...args) => spawnSync("pactl", args, { env: { ...process.env, ...env }, encoding: "utf8" }).stdout;
  return { env, sink: Sink, log, pactl, stop: stopper(child) };
}

// The recorder runs in a thread of its own, so that each block of the sink's monitor is stamped
// (CLOCK_MONOTONIC, as Chromium's and node's clocks) the moment it arrives, whatever the test's
// own thread is doing.
const recorderThread = `
const { workerData, parentPort } = require("node:worker_threads");
const { spawn } = require("node:child_process");
const { openSync, writeSync, closeSync } = require("node:fs");
const { args, env, raw, stamps } = workerData;
const rawFd = openSync(raw, "w"), stampFd = openSync(stamps, "w");
let bytes = 0;
const parec = spawn("parec", args, { env, stdio: ["ignore", "pipe", "inherit"] });
parec.stdout.on("data", (block) => {
  const at = process.hrtime.bigint();
  writeSync(rawFd, block);
  bytes += block.length;
  writeSync(stampFd, bytes + " " + at + "\\n");
  if (bytes === block.length) parentPort.postMessage("recording");
});
parec.on("exit", () => { closeSync(rawFd); closeSync(stampFd); parentPort.postMessage("stopped"); });
parentPort.on("message", () => parec.kill("SIGTERM"));
`;

// Records the sink's monitor (float32le mono) into DIR/capture.raw, with "BYTES NS" lines in
// DIR/stamps.txt; resolves once the first block came. latencyMs: the recorder's fragment (0:
// parec's own choice).
async function startRecorder(dir, sound, latencyMs) {
  const paths = { raw: join(dir, "capture.raw"), stamps: join(dir, "stamps.txt") };
  const worker = new Worker(recorderThread, { eval: true, workerData: {
    ...paths, env: { ...process.env, ...sound.env },
    args: [`--device=${sound.sink}.monitor`, "--format=float32le", `--rate=${SampleRate}`,
           "--channels=1", ...(latencyMs ? [`--latency-msec=${latencyMs}`] : []), "--stream-name=recorder"],
  } });
  const said = (word) => new Promise((resolve, reject) => {
    const on = (m) => { if (m === word) { worker.off("message", on); resolve(); } };
    worker.on("message", on);
    worker.once("error", reject);
    worker.once("exit", () => resolve());
  });
  await said("recording");
  let stopping = null;
  return {
    ...paths,
    stop() {
      stopping ??= (async () => {
        const stopped = said("stopped");
        worker.postMessage("stop");
        await stopped;
        await worker.terminate();
      })();
      return stopping;
    },
  };
}

// The display's screen as Xvfb keeps it in its file (XWD: a header of 32-bit big-endian fields,
// a colour map, then the pixels, 32 bits each here).
export function screenLayout(file) {
  const fd = openSync(file, "r");
  const head = Buffer.alloc(100);
  readSync(fd, head, 0, 100, 0);
  closeSync(fd);
  const field = (i) => head.readUInt32BE(4 * i);
  if (field(11) !== 32) throw new Error(`${file}: ${field(11)} bits a pixel`);
  return { file, width: field(4), height: field(5), line: field(12), start: field(0) + 12 * field(19),
           littleEndian: field(7) === 0 };
}

// A pixel as stored, read little-endian, as 0xRRGGBB.
const rgb = (layout, v) =>
  layout.littleEndian ? v & 0xffffff : ((v & 0xff) << 16) | (v & 0xff00) | ((v >>> 16) & 0xff);

// The whole screen, read once.
export function readScreen(layout) {
  const fd = openSync(layout.file, "r");
  const buffer = Buffer.alloc(layout.line * layout.height);
  readSync(fd, buffer, 0, buffer.length, layout.start);
  closeSync(fd);
  return { ...layout, at: (x, y) => rgb(layout, buffer.readUInt32LE(y * layout.line + 4 * x)) };
}

// Watches points of the screen from a thread of its own, every half millisecond or so; stop()
// resolves with each change seen: [monotonic ns (BigInt), 0xRRGGBB of each point].
const watcherThread = `
const { workerData, parentPort } = require("node:worker_threads");
const { openSync, readSync } = require("node:fs");
const { layout, points, flag } = workerData;
const stop = new Int32Array(flag);
const rows = [...new Set(points.map(([, y]) => y))].sort((a, b) => a - b);
const row0 = rows[0], buffer = Buffer.alloc((rows.at(-1) - row0 + 1) * layout.line);
const fd = openSync(layout.file, "r");
const seen = [];
let last = "";
while (Atomics.load(stop, 0) === 0) {
  for (const y of rows) readSync(fd, buffer, (y - row0) * layout.line, layout.line, layout.start + y * layout.line);
  const at = process.hrtime.bigint();
  const values = points.map(([x, y]) => buffer.readUInt32LE((y - row0) * layout.line + 4 * x));
  const key = values.join();
  if (key !== last) { seen.push([at, values]); last = key; }
  Atomics.wait(stop, 0, 0, 0.5);
}
parentPort.postMessage(seen);
`;

export function watchScreen(layout, points) {
  const flag = new SharedArrayBuffer(4);
  const worker = new Worker(watcherThread, { eval: true, workerData: { layout, points, flag } });
  const result = new Promise((resolve, reject) => {
    worker.once("message", resolve);
    worker.once("error", reject);
  });
  return {
    async stop() {
      Atomics.store(new Int32Array(flag), 0, 1);
      const seen = await result;
      await worker.terminate();
      return seen.map(([at, values]) => [at, values.map((v) => rgb(layout, v))]);
    },
  };
}

// Chromium with a window on the display, its sound into the private server. Background tabs are
// throttled as a player's are (Playwright's launch turns that off).
async function launchBrowser(display, sound) {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: false,
    args: ["--autoplay-policy=no-user-gesture-required", "--window-position=0,0",
           "--window-size=1280,1024"],
    ignoreDefaultArgs: ["--disable-background-timer-throttling", "--disable-renderer-backgrounding"],
    env: { ...process.env, ...sound.env, DISPLAY: display },
  });
}

// A tab of the browser's own (default) context, driven over CDP. Playwright's pages cannot be
// hidden: it emulates focus on each, which keeps a tab visible behind another.
export async function openTab(browser, url, { before } = {}) {
  const cdp = await browser.newBrowserCDPSession();
  const { targetId } = await cdp.send("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await cdp.send("Target.attachToTarget", { targetId, flatten: false });
  let next = 1;
  const waiting = new Map(), errors = [];
  cdp.on("Target.receivedMessageFromTarget", (e) => {
    if (e.sessionId !== sessionId) return;
    const m = JSON.parse(e.message);
    if (m.method === "Runtime.exceptionThrown") {
      const d = m.params.exceptionDetails;
      errors.push(d.exception?.description ?? d.text);
    }
    const reply = waiting.get(m.id);
    if (!reply) return;
    waiting.delete(m.id);
    reply(m);
  });
  const send = async (method, params = {}) => {
    const id = next++;
    const replied = new Promise((resolve) => waiting.set(id, resolve));
    await cdp.send("Target.sendMessageToTarget", { sessionId, message: JSON.stringify({ id, method, params }) });
    const m = await replied;
    if (m.error) throw new Error(`${method}: ${m.error.message}`);
    return m.result;
  };
  const evaluate = async (fn, arg) => {
    const { result, exceptionDetails } = await send("Runtime.evaluate", {
      expression: `(${fn})(${JSON.stringify(arg)})`, awaitPromise: true, returnByValue: true });
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
    return result.value;
  };
  const key = async (type, { key, code, text, keyCode, shift }) => send("Input.dispatchKeyEvent", {
    type, key, code, windowsVirtualKeyCode: keyCode, modifiers: shift ? 8 : 0, ...(text ? { text } : {}) });
  const press = async (k) => { await key("keyDown", k); await key("keyUp", k); };
  if (before) await send("Page.addScriptToEvaluateOnNewDocument", { source: `(${before})()` });
  await send("Page.enable");
  await send("Runtime.enable");
  await send("Page.navigate", { url });
  return {
    targetId, send, evaluate,
    errors,  // the page's uncaught exceptions
    // Letters, digits and Enter, as a PC keyboard with a US layout types them.
    async type(text) {
      for (const ch of text) {
        const upper = ch.toUpperCase();
        if (/[A-Za-z]/.test(ch)) await press({ key: ch, code: `Key${upper}`, text: ch, keyCode: upper.charCodeAt(0), shift: ch === upper });
        else if (/[0-9]/.test(ch)) await press({ key: ch, code: `Digit${ch}`, text: ch, keyCode: ch.charCodeAt(0) });
        else if (ch === "\r") await press({ key: "Enter", code: "Enter", text: "\r", keyCode: 13 });
        else throw new Error(`no key for ${JSON.stringify(ch)}`);
      }
    },
    async waitFor(fn, arg, timeoutMs) {
      for (const end = Date.now() + timeoutMs; Date.now() < end;) {
        if (await evaluate(fn, arg)) return true;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      return false;
    },
    // Brings this tab to the front, or opens another in front of it.
    front: () => cdp.send("Target.activateTarget", { targetId }),
    async behind() {
      const { targetId: other } = await cdp.send("Target.createTarget", { url: "about:blank" });
      await cdp.send("Target.activateTarget", { targetId: other });
    },
  };
}

// Everything at once, in a scratch folder removed at the end (unless keep). fbdir: the display's
// screen is readable as a file (display.screenFile). recordLatencyMs: the recorder's fragment.
export async function startListening({ fbdir = false, recordLatencyMs = 5, keep = false } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "paramoro-listen-"));
  const stops = [];
  const stop = async () => {
    for (const s of stops.reverse()) await s().catch(() => {});
    stops.length = 0;
    if (keep) console.log(`kept ${dir}`);
    else rmSync(dir, { recursive: true, force: true });
  };
  try {
    let screenDir;
    if (fbdir) mkdirSync((screenDir = join(dir, "screen")));
    const display = await startDisplay({ fbdir: screenDir });
    stops.push(display.stop);
    const sound = await startSound(dir);
    stops.push(sound.stop);
    const recorder = await startRecorder(dir, sound, recordLatencyMs);
    stops.push(() => recorder.stop());
    const browser = await launchBrowser(display.display, sound);
    stops.push(() => browser.close());
    return { dir, display, sound, recorder, browser, stop };
  } catch (e) {
    await stop();
    throw e;
  }
}
