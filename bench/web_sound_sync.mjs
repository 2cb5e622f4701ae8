// The page's sound against its picture as players meet it: Chromium with a window on a private
// display, into a private PulseAudio, a whole game played with keys, the sink recorded. Per run:
// the lag from each tone change the game made to its sound, its drift, the tune's gaps and note
// lengths, the lag to the picture on the screen, and what the page's audio clock said.
//   node bench/web_sound_sync.mjs WEBDIR [RUNS]    (KEEP=1 keeps each run's folder)
//   node bench/web_sound_sync.mjs --again DIR...  (those folders analysed again)
// with PARAMORO_SIM_REFERENCE naming the native build's tests/web/sim_reference, for the tune.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  TuneOpening, changes, loudness, onset, pageClock, readCapture, stopBefore, watchAudio,
} from "../tests/web/heard.mjs";
import { serve } from "../tests/web/server.mjs";
import { SampleRate, readScreen, screenLayout, startListening, watchScreen } from "../tests/web/servers.mjs";

const [webDir, runsArg] = process.argv.slice(2);
const runs = webDir === "--again" ? process.argv.length - 3 : Number(runsArg ?? 3);
const Answers = ["y", "Ann", "y", "4", "Bob", "Carl", "Dave", "Ernie", "Fay", "Gwen", "Heidi", "y"];
const TuneSeconds = 45;  // with the dialogue and the shuffle, about a minute a run
const Marker = 0x01fe03;

const sorted = (v) => [...v].sort((a, b) => a - b);
const median = (v) => { const s = sorted(v); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };
const f = (x, d = 1) => (x === null || x === undefined || Number.isNaN(x) ? "-" : x.toFixed(d));
const range = (v, d = 1) => v.length ? `${f(median(v), d)} (${f(Math.min(...v), d)} to ${f(Math.max(...v), d)})` : "-";
const ms = (ns) => ns / 1e6;

// Where the picture is on the screen: a marker at the page's top left found on the screen, then
// a grid of points of the 640 x 350 picture at their places in the shown canvas.
async function picturePoints(page, layout) {
  await page.evaluate((rgb) => new Promise((resolve) => {
    const d = document.createElement("div");
    d.id = "listening-marker";
    d.style.cssText = `position:fixed;left:0;top:0;width:6px;height:6px;z-index:9;background:#${rgb}`;
    document.body.append(d);
    requestAnimationFrame(() => requestAnimationFrame(resolve));
  }), Marker.toString(16).padStart(6, "0"));
  let origin = null;
  for (let tries = 0; !origin && tries < 100; ++tries) {
    const screen = readScreen(layout);
    for (let y = 0; y < screen.height && !origin; ++y) {
      for (let x = 0; x < screen.width; ++x) if (screen.at(x, y) === Marker) { origin = [x, y]; break; }
    }
    if (!origin) await page.waitForTimeout(20);
  }
  if (!origin) throw new Error("the page's marker never reached the screen");
  const box = await page.evaluate(() => {
    document.getElementById("listening-marker").remove();
    const c = [...document.querySelectorAll("#stage canvas")].find((e) => getComputedStyle(e).display !== "none");
    const r = c.getBoundingClientRect();
    return [r.x, r.y, r.width, r.height];
  });
  const canvas = [], screen = [];
  for (let j = 0; j < 6; ++j) {
    for (let i = 0; i < 8; ++i) {
      const [cx, cy] = [40 + 80 * i, 29 + 58 * j];
      canvas.push([cx, cy]);
      screen.push([origin[0] + Math.floor(box[0] + ((cx + 0.5) * box[2]) / 640),
                   origin[1] + Math.floor(box[1] + ((cy + 0.5) * box[3]) / 350)]);
    }
  }
  return { canvas, screen };
}

// Each picture the game presents, with the colours at the points and whether each point's
// neighbourhood is of one colour (only those can be told exactly on the scaled screen).
function hookPresents(points) {
  const p = window.paramoro, shown = p.presented;
  window.listening.presents = [];
  const rgb = (v) => ((v & 0xff) << 16) | (v & 0xff00) | ((v >>> 16) & 0xff);
  p.presented = () => {
    shown();
    const px = p.pixels32, colours = [], even = [];
    for (const [x, y] of points) {
      const c = px[y * 640 + x];
      let same = true;
      for (let dy = -3; dy <= 3; ++dy) for (let dx = -3; dx <= 3; ++dx) same &&= px[(y + dy) * 640 + x + dx] === c;
      colours.push(rgb(c));
      even.push(same);
    }
    window.listening.presents.push([performance.now(), colours, even]);
  };
}

// When each present reached the screen: the first change of the watched points after it that
// shows its new colours, for presents that change several even points. Most of them will do: a
// point near an edge of the scaled picture may show a blend.
function shownTimes(presents, seen, clock) {
  const close = (a, b) => [16, 8, 0].every((s) => Math.abs(((a >> s) & 255) - ((b >> s) & 255)) <= 6);
  const out = [];
  let j = 0;
  for (let i = 1; i < presents.length; ++i) {
    const [t, colours, even] = presents[i], [, before, evenBefore] = presents[i - 1];
    const at = clock.ns(t);
    const points = colours.map((_, k) => k).filter((k) => even[k] && evenBefore[k] && colours[k] !== before[k]);
    if (points.length < 3) continue;
    while (j < seen.length && seen[j][0] < at) ++j;
    for (let k = j; k < seen.length && seen[k][0] < at + 500e6; ++k) {
      const shown = points.filter((p) => close(seen[k][1][p], colours[p])).length;
      if (shown >= 0.8 * points.length) { out.push([at, seen[k][0]]); break; }
    }
  }
  return out;
}

async function oneRun(server, n) {
  const listening = await startListening({ fbdir: true, keep: !!process.env.KEEP,
                                            recordLatencyMs: Number(process.env.RECORD_LATENCY_MS ?? 5) });
  try {
    const origin = process.hrtime.bigint();
    const context = await listening.browser.newContext({ viewport: null });
    await context.addInitScript(watchAudio);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await page.goto(server.url);
    await page.waitForFunction(() => window.paramoro?.log.firstPresent != null);
    const tab = { send: (m, p) => cdp.send(m, p), evaluate: (fn, arg) => page.evaluate(fn, arg) };
    const clock = await pageClock(tab, origin);
    const layout = screenLayout(listening.display.screenFile);
    const points = await picturePoints(page, layout);
    const watcher = watchScreen(layout, points.screen);
    await page.evaluate(hookPresents, points.canvas);

    for (const a of Answers) {
      await page.keyboard.type(a);
      await page.keyboard.press("Enter");
    }
    const opening = TuneOpening;
    await page.waitForFunction((d) => window.paramoro.log.speaker.some(([, x], i, log) =>
      x === d && log[i - 1]?.[1] === 0), opening, { timeout: 60000, polling: 100 });
    await page.waitForTimeout(TuneSeconds * 1000);
    const got = await page.evaluate(() => {
      const p = window.paramoro, s = p.speaker;
      return { log: p.log.speaker, origin: p.origin, listening: window.listening, sent: s?.sent ?? [],
               late: s?.late, rate: s?.context.sampleRate };
    });
    const end = await pageClock(tab, origin);
    const sinks = listening.sound.pactl("list", "sinks");
    const inputs = listening.sound.pactl("list", "sink-inputs");
    const seen = (await watcher.stop()).map(([at, values]) => [Number(at - origin), values]);
    await listening.recorder.stop();
    const underruns = listening.sound.log.filter((l) => /Implicit underrun/.test(l) && !/recorder/.test(l)).length;
    const run = { got, seen, sinks, inputs, underruns, origin: String(origin),
                  clocks: [clock, end].map((c) => ({ zeroNs: c.ns(0), checkMs: c.checkMs, boundMs: c.boundMs })) };
    if (process.env.KEEP) writeFileSync(join(listening.dir, "run.json"), JSON.stringify(run));
    return analyse(n, run, readCapture(listening.recorder, origin));
  } finally {
    await listening.stop();
  }
}

function analyse(n, { got, seen, sinks, inputs, underruns, clocks }, capture) {
  const [clock, end] = clocks.map((c) => ({ ...c, ns: (pageMs) => c.zeroNs + pageMs * 1e6 }));
  const { samples: x, clock: sampleTime } = capture;
  const game = changes(got.log, got.origin, clock);
  let peak = 0;
  for (const v of x) peak = Math.max(peak, Math.abs(v));
  const level = 0.2 * peak;
  const perMs = SampleRate / 1000;

  // The tune's on/off pattern against the capture's, a millisecond a step: the lag at which they
  // agree best.
  const tuneFrom = game.findIndex(([, d], i) => d === TuneOpening && i > 0 && game[i - 1][1] === 0);
  // The game's changes up to the longest lag looked for before the capture's end: the pattern
  // must be heard whole at every lag, or the longer lags lose.
  const longest = 4000;
  const first = game[tuneFrom - 1][0], last = sampleTime.at(x.length - 1) - longest * 1e6;
  const gameOn = new Uint8Array(Math.max(0, Math.ceil(ms(last - first))));
  for (let i = 0; i < game.length && game[i][0] < last; ++i) {
    const [t, d] = game[i], to = i + 1 < game.length ? Math.min(game[i + 1][0], last) : last;
    if (d && t >= first) gameOn.fill(1, Math.floor(ms(t - first)), Math.floor(ms(to - first)));
  }
  const begin = sampleTime.index(first);
  const heardOn = loudness(x, level, begin, x.length);
  let best = { score: -1, lag: 0 };
  for (let lag = 0; lag + gameOn.length <= heardOn.length && lag < longest; ++lag) {
    let score = 0;
    for (let i = 0; i < gameOn.length; ++i) score += gameOn[i] === heardOn[i + lag];
    if (score > best.score) best = { score, lag };
  }
  const patternLag = best.lag + ms(sampleTime.at(begin) - first);
  const agreement = best.score / gameOn.length;

  // Each note after a silence: its start in the capture near where the lag so far puts it, its
  // stop before the next one's start.
  const quiet = 2 * perMs;
  const notes = [];
  let lagNs = patternLag * 1e6;
  for (let i = 0; i < game.length; ++i) {
    const [t, d] = game[i];
    // The speaker is silent before the game's first change.
    if (d === 0 || (i > 0 && (game[i - 1][1] !== 0 || t - game[i - 1][0] < 5e6))) continue;
    const guess = sampleTime.index(t + lagNs);
    if (guess + 25 * perMs >= x.length) break;
    // The first sound of all may come at another lag, while the device starts: it is the first
    // sound heard.
    const [before, after] = i === 0 ? [500, 2000] : [25, 25];
    const at = onset(x, level, Math.max(0, guess - before * perMs), guess + after * perMs, quiet);
    if (at === null) { notes.push({ t, d, i, heard: null }); continue; }
    const heard = sampleTime.at(at);
    if (i > 0) lagNs = heard - t;
    notes.push({ t, d, i, at, heard, lag: ms(heard - t) });
  }
  const found = notes.filter((k) => k.heard !== null);
  const tune = found.filter((k) => k.i >= tuneFrom);
  // Gaps and note lengths, heard against the game's, for notes followed by a note after a gap.
  const gaps = [], lengths = [];
  for (let k = 0; k + 1 < tune.length; ++k) {
    const a = tune[k], b = tune[k + 1];
    if (b.i !== a.i + 2 || game[a.i + 1][1] !== 0) continue;
    const stop = stopBefore(x, level, b.at - quiet, 20 * perMs);
    if (stop === null) continue;
    const off = game[a.i + 1][0];
    gaps.push(ms(sampleTime.at(b.at) - sampleTime.at(stop)) - ms(b.t - off));
    lengths.push(ms(sampleTime.at(stop) - sampleTime.at(a.at)) - ms(off - a.t));
  }
  const gameGaps = tune.slice(1).map((b) => ms(b.t - game[b.i - 1][0]));
  // Drift: the tune's first quarter against its last, and a line through all.
  const lags = tune.map((k) => k.lag);
  const quarter = Math.max(1, Math.floor(tune.length / 4));
  const early = median(lags.slice(0, quarter)), late = median(lags.slice(-quarter));
  const tx = tune.map((k) => ms(k.t) / 60000);
  const mx = tx.reduce((s, v) => s + v, 0) / tx.length, my = lags.reduce((s, v) => s + v, 0) / lags.length;
  const slope = tx.reduce((s, v, i) => s + (v - mx) * (lags[i] - my), 0) / tx.reduce((s, v) => s + (v - mx) ** 2, 0);

  // The picture: when each present reached the screen.
  const shown = shownTimes(got.listening.presents, seen, clock);
  const pictureLags = shown.map(([a, b]) => ms(b - a));
  // The shuffle's first flash and first beep are made together.
  const firstBeep = notes[0]?.heard != null ? notes[0] : null;
  const flash = firstBeep && shown.find(([a]) => a >= firstBeep.t - 1e6 && a < firstBeep.t + 5e6);
  const flashToBeep = flash && firstBeep ? ms(firstBeep.heard - flash[1]) : null;

  // The page's audio clock: when the device started, how the context's clock runs against the
  // page's, and where getOutputTimestamp says each note's frame would be heard.
  const audio = got.listening.audio;
  const made = got.listening.contexts[0];
  const started = audio.find(([, current]) => current > 0);
  const output = audio.find(([, , c, p]) => c > 0 && p > 0);
  const stamped = audio.filter(([, , c, p]) => c > 0 && p > 0);
  // The output clock's pace against the page's: a line through its pairs after the first seconds.
  const steady = stamped.filter(([at]) => at > stamped[0]?.[0] + 2000);
  const drift = steady.length > 2 ? (() => {
    const xs = steady.map((a) => a[3]), ys = steady.map((a) => a[2] * 1000);
    const mx = xs.reduce((s, v) => s + v, 0) / xs.length, my = ys.reduce((s, v) => s + v, 0) / ys.length;
    const k = xs.reduce((s, v, i) => s + (v - mx) * (ys[i] - my), 0) / xs.reduce((s, v) => s + (v - mx) ** 2, 0);
    return (k - 1) * 1e6;
  })() : null;
  const sentAt = new Map(got.sent.map(([frame, , pageMs]) => [Math.round(pageMs * 10), frame]));
  const predicted = [];
  for (const k of tune) {
    const pageMs = game[k.i][2], frame = sentAt.get(Math.round(pageMs * 10));
    if (frame === undefined) continue;
    const when = frame / got.rate;
    let p = stamped[0];
    for (const s of stamped) if (Math.abs(s[2] - when) < Math.abs(p[2] - when)) p = s;
    const outMs = p[3] + (when - p[2]) * 1000;
    predicted.push(k.lag - (outMs - pageMs));
  }
  const outputLatency = audio.map((a) => a[4] * 1000);
  const configured = [...sinks.matchAll(/configured (\d+) usec/g)].map((m) => Number(m[1]) / 1000);
  const bufferMs = [...inputs.matchAll(/Buffer Latency: (\d+) usec/g)].map((m) => Number(m[1]) / 1000);

  const r = {
    lag: median(lags), lagMin: Math.min(...lags), lagMax: Math.max(...lags), early, late, slope,
    gap: gaps.length ? median(gaps) : null, gapWorst: gaps.length ? Math.max(...gaps.map(Math.abs)) : null,
    length: lengths.length ? median(lengths) : null, lengthWorst: lengths.length ? Math.max(...lengths.map(Math.abs)) : null,
    picture: pictureLags.length ? median(pictureLags) : null, flashToBeep,
    predictedError: predicted.length ? median(predicted) : null,
    deviceStart: started && made !== undefined ? started[0] - made : null,
    outputStart: output && made !== undefined ? output[0] - made : null,
    shuffleLag: firstBeep ? firstBeep.lag : null,
  };
  r.pictureToSound = r.picture !== null ? r.lag - r.picture : null;
  console.log(`run ${n}: ${f(x.length / SampleRate)} s captured; the capture's clock: earliest arrivals within ${f(capture.clock.spreadMs, 3)} ms of a line (worst ${f(capture.clock.worstMs, 3)}), sink ${f(capture.clock.driftPpm(), 0)} ppm; page clock by NavigationStart against a bracketed read: ${f(clock.checkMs, 3)} ms (bracket +-${f(clock.boundMs, 3)}), at the end ${f(end.checkMs, 3)} ms; underruns ${underruns}`);
  console.log(`  tone change to the sink's monitor: median ${f(r.lag)} ms, ${f(r.lagMin)} to ${f(r.lagMax)} over ${tune.length} of ${notes.filter((k) => k.i >= tuneFrom).length} tune notes; on/off pattern: ${f(patternLag)} ms (${f(100 * agreement)} % of ms agree); drift: first quarter ${f(early)}, last ${f(late)} ms, ${f(slope, 2)} ms a minute`);
  console.log(`  sink latency configured ${range(configured, 2)} ms (how far the sink renders ahead of playing: add it for heard); Chromium's stream buffer ${range(bufferMs)} ms`);
  console.log(`  tune gaps: the game's ${range(gameGaps, 2)} ms; heard minus the game's ${range(gaps, 3)} ms over ${gaps.length}; note lengths heard minus the game's ${range(lengths, 3)} ms`);
  console.log(`  picture: present to screen ${range(pictureLags)} ms over ${pictureLags.length} pictures; picture to sound ${f(r.pictureToSound)} ms; the shuffle's first beep ${f(r.shuffleLag)} ms after it was made, ${f(flashToBeep)} ms after its flash reached the screen`);
  console.log(`  audio context (${got.rate} Hz): currentTime moved ${f(r.deviceStart)} ms and getOutputTimestamp ${f(r.outputStart)} ms after the context was made; the output clock against the page's ${f(drift, 0)} ppm; outputLatency ${range(outputLatency)} ms; heard minus where getOutputTimestamp puts each note's frame ${range(predicted)} ms; ${got.late} changes late at the worklet`);
  return r;
}

const results = [];
if (webDir === "--again") {
  // Folders kept by KEEP=1, analysed again.
  for (const [i, dir] of process.argv.slice(3).entries()) {
    const run = JSON.parse(readFileSync(join(dir, "run.json"), "utf8"));
    const capture = readCapture({ raw: join(dir, "capture.raw"), stamps: join(dir, "stamps.txt") }, BigInt(run.origin));
    results.push(analyse(i + 1, run, capture));
  }
} else {
  const server = await serve(webDir);
  try {
    for (let n = 1; n <= runs; ++n) results.push(await oneRun(server, n));
  } finally {
    await server.close();
  }
}
const over = (key, d = 1) => range(results.map((r) => r[key]).filter((v) => v !== null), d);
console.log(`median of ${runs} runs (range): tone change to sound ${over("lag")} ms; early ${over("early")}, late ${over("late")} ms, drift ${over("slope", 2)} ms a minute; picture ${over("picture")} ms; picture to sound ${over("pictureToSound")} ms; gaps heard minus game ${over("gap", 3)} ms (worst ${over("gapWorst", 3)}); note lengths ${over("length", 3)} ms (worst ${over("lengthWorst", 3)}); device start (currentTime, output timestamp) ${over("deviceStart")}, ${over("outputStart")} ms; the shuffle's first beep ${over("shuffleLag")} ms; heard minus getOutputTimestamp ${over("predictedError")} ms`);
