// What the browser tests share: the page served privately, headless Chromium, the page's clock,
// its picture, and the simulated PC's run of the same script.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { StartOfDayMs, TimerHz, TuneOpening, simReference } from "./facts.mjs";
import { serve } from "./server.mjs";

export const webDir = process.env.PARAMORO_WEB_DIR;
export const sourceDir = new URL("../..", import.meta.url).pathname;
if (!webDir) throw new Error("set PARAMORO_WEB_DIR");
export { TimerHz, TuneOpening, simReference };

// The page starts at the simulated PC's time of day, on a day of the tests' choosing, in UTC.
const StartDate = Date.parse("2024-03-04T00:00:00Z") + StartOfDayMs;
// The golden game's answers.
export const GoldenAnswers = ["y", "Ann", "y", "4", "Bob", "Carl", "Dave", "Ernie", "Fay", "Gwen",
                              "Heidi", "y"];

export const chromiumPath = process.env.CHROMIUM ?? "/usr/bin/chromium";

// Headless Chromium (Playwright gives it a profile folder of its own and removes it) and the
// page's server, for one test file.
export async function start() {
  const server = await serve(webDir);
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ["--autoplay-policy=no-user-gesture-required"],
  });
  return {
    server,
    browser,
    async stop() {
      await browser.close();
      await server.close();
    },
  };
}

// A fresh page with the game loaded. clock: the page's clock stands at 10:00:00 and moves only
// by advance(). doc: "served", "404", "network" or the bytes to serve instead.
// before: a script run in the page before its own. mobile: {width, height}, a phone's screen with
// touch only. serviceWorkers: "block" (page.route() sees every request), or "allow".
export async function openGame({ server, browser }, { clock = true, doc = "served", query = "", before, mobile,
                                                      serviceWorkers = "block" } = {}) {
  const context = await browser.newContext({
    timezoneId: "UTC",
    serviceWorkers,
    ...(mobile ? { viewport: mobile, isMobile: true, hasTouch: true, deviceScaleFactor: 3 }
               : { viewport: { width: 800, height: 640 } }),
  });
  const page = await context.newPage();
  if (before) await page.addInitScript(before);
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  if (clock) {
    // Installed a little before, since the clock runs until it is paused: on a loaded machine
    // it could have passed StartDate already, and pausing cannot go back.
    await page.clock.install({ time: StartDate - 10000 });
    await page.clock.pauseAt(StartDate);
  }
  if (doc !== "served") {
    await page.route("**/Paramoro.doc", (route) => {
      if (doc === "404") return route.fulfill({ status: 404, body: "not found" });
      if (doc === "network") return route.abort("failed");
      return route.fulfill({ status: 200, body: doc });
    });
  }
  await page.goto(server.url + query);
  await page.waitForFunction(() => window.paramoro?.log.firstPresent != null);
  return { page, context, errors };
}

export async function advance(page, ms, step = 100) {
  for (let done = 0; done < ms; done += step) await page.clock.runFor(Math.min(step, ms - done));
}

export async function answer(page, answers) {
  for (const a of answers) {
    if (a.length > 0) await page.keyboard.type(a);
    await page.keyboard.press("Enter");
  }
}

// The exact picture as RGB bytes.
export async function picture(page) {
  const b64 = await page.evaluate(() => {
    const c = document.getElementById("screen");
    const rgba = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let s = "";
    for (let i = 0; i < rgba.length; i += 4) {
      s += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    }
    return btoa(s);
  });
  return Buffer.from(b64, "base64");
}

// Pixels of two RGB pictures 640 wide that differ: their count and the first one.
export function difference(a, b) {
  let count = 0, first = null;
  for (let i = 0; i < Math.max(a.length, b.length) / 3; ++i) {
    if (a[3 * i] !== b[3 * i] || a[3 * i + 1] !== b[3 * i + 1] || a[3 * i + 2] !== b[3 * i + 2]) {
      if (count++ === 0) first = [i % 640, Math.floor(i / 640)];
    }
  }
  return { count, first };
}

// Fails unless the two RGB pictures are the same, naming the first pixel that differs.
export function samePicture(shown, expected, what) {
  const d = difference(shown, expected);
  assert.equal(d.count, 0, `${what}: ${d.count} pixels differ, the first at ${d.first}`);
}

export async function exitCode(page) {
  await page.waitForFunction(() => window.paramoroExit !== undefined);
  return page.evaluate(() => window.paramoroExit);
}

// The simulated PC run of the same game. keys: typed when the game waits; "MS:KEYS" at that
// time. doc: "served" (the shipped document), "none", or the bytes of another. also: "record"
// (the run's recording and its first match frame too) or "seen" (the desktop's screenshots of
// its last frame too).
export function simulate({ keys = [], untilMs = 60000, doc = "served", also = null } = {}) {
  return runSim(doc, (dir) => [...(also ? [`--${also}`] : []), dir, String(untilMs),
                                      ...keys.map((k) => k.replaceAll("\r", "\\r"))]);
}

// A recording's text played again on the simulated PC: the same account, with its first match
// frame and whether it diverged.
export function simReplay(text, { doc = "served" } = {}) {
  return runSim(doc, (dir) => {
    writeFileSync(join(dir, "in.txt"), text);
    return ["--replay", join(dir, "in.txt"), dir];
  });
}

// The WAV file the page's sound capture makes of its track (soundCaptureTrack()), from the
// desktop's ToneTrack.
export function toneWav(track) {
  const dir = mkdtempSync(join(tmpdir(), "paramoro-sim-"));
  try {
    writeFileSync(join(dir, "track.txt"), track);
    const run = spawnSync(simReference, ["--tone", join(dir, "track.txt"), join(dir, "out.wav")], { encoding: "utf8" });
    if (run.status !== 0) throw new Error(`sim_reference failed: ${run.stderr}`);
    return readFileSync(join(dir, "out.wav"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function runSim(doc, argsIn) {
  const dir = mkdtempSync(join(tmpdir(), "paramoro-sim-"));
  const optional = (name, encoding) => (existsSync(join(dir, name)) ? readFileSync(join(dir, name), encoding) : null);
  try {
    if (doc === "served") copyFileSync(join(sourceDir, "Paramoro.doc"), join(dir, "Paramoro.doc"));
    else if (doc !== "none") writeFileSync(join(dir, "Paramoro.doc"), doc);
    const run = spawnSync(simReference, argsIn(dir), { cwd: dir, encoding: "utf8" });
    if (run.status !== 0) throw new Error(`sim_reference failed: ${run.stderr}`);
    const speaker = readFileSync(join(dir, "speaker.txt"), "utf8").trim().split("\n")
      .filter((l) => l).map((l) => l.split(" ").map(Number));
    return {
      speaker,
      printer: readFileSync(join(dir, "printer.bin")),
      frame: readFileSync(join(dir, "frame.rgb")),
      exit: Number(readFileSync(join(dir, "exit.txt"), "utf8")),
      recording: optional("recording.txt", "utf8"),
      match: optional("match.rgb"),
      diverged: optional("diverged.txt", "utf8")?.trim() === "1",
      seen: optional("seen.png"),
      exact: optional("exact.png"),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The first frame of the match display that the page shows, the clock moved 50 ms at a time (at
// most withinMs): a red heart at (52, 26) inside the white frame (the shuffle before it flashes
// the whole screen red, among other colours). Null when none came.
export async function firstMatchFrame(page, withinMs = 30000) {
  const colourAt = (frame, x, y) => [...frame.subarray(3 * (y * 640 + x), 3 * (y * 640 + x) + 3)].join();
  for (let ms = 0; ms < withinMs; ms += 50) {
    await page.clock.runFor(50);
    const frame = await picture(page);
    if (colourAt(frame, 52, 26) === "170,0,0" && colourAt(frame, 0, 0) === "255,255,255") return frame;
  }
  return null;
}

export const typed = (answers) => answers.map((a) => `${a}\r`);

// What the worklet played (`at(frame)`, the recorded sample) against the changes it was sent
// ([frame, divisor, ...]): silence in the gaps, each note's onset at its frame after a gap, each
// note at its pitch. Returns how many notes and silences were checked.
export function checkPlayed(sent, rate, at) {
  const ms = (n) => Math.round((n * rate) / 1000);
  let notes = 0, silences = 0;
  for (let i = 0; i + 1 < sent.length; ++i) {
    const [from, divisor] = sent[i], to = sent[i + 1][0];
    if (to - from < ms(8)) continue;
    if (divisor === 0) {
      // The filter rings down within a few milliseconds; after a tone below 300 Hz (the shuffle's
      // low beeps) the speaker's own high-pass takes longer: up to 0.053 at 4 ms, under 0.016 at
      // 7 ms, depending on where in its period the tone was cut.
      const before = i > 0 ? sent[i - 1][1] : 0;
      const ringMs = before !== 0 && TimerHz / before < 300 ? 7 : 4;
      let peak = 0;
      for (let f = from + ms(ringMs); f < to - ms(1); ++f) peak = Math.max(peak, Math.abs(at(f)));
      assert.ok(peak < 0.03, `sound (${peak}) in the silence from frame ${from}`);
      ++silences;
      continue;
    }
    const hz = TimerHz / divisor;
    // The speaker's own high-pass bends the lowest tones' waves: pitch is measured above that.
    if (hz > 0.42 * rate || hz < 300 || to - from < ms(30)) continue;
    if (i > 0 && sent[i - 1][1] === 0 && from - sent[i - 1][0] >= ms(8)) {
      let onset = from - ms(2);
      while (onset < to && Math.abs(at(onset)) < 0.05) ++onset;
      assert.ok(Math.abs(onset - from) <= ms(0.5), `note at frame ${from} starts at ${onset}`);
    }
    // Half periods between the first and the last crossing, with hysteresis, past the onset.
    const crossings = [];
    let high = at(from + ms(5)) > 0;
    for (let f = from + ms(5); f < to - ms(2); ++f) {
      if (high ? at(f) < -0.02 : at(f) > 0.02) {
        high = !high;
        crossings.push(f);
      }
    }
    assert.ok(crossings.length >= 4, `note at frame ${from}: no wave`);
    const measured = (crossings.length - 1) / 2 / ((crossings.at(-1) - crossings[0]) / rate);
    assert.ok(Math.abs(measured / hz - 1) < 0.01, `note at frame ${from}: ${measured} Hz, not ${hz}`);
    ++notes;
  }
  return { notes, silences };
}
