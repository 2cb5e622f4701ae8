// A real hidden tab, heard: Chromium with a window on a private display, into a private
// PulseAudio. The game's tab is hidden behind another during the tune, past Chromium's timer
// throttling, then shown: what is heard from then on must be what the game sounds then.
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  TimerHz, TuneOpening, changes, halfPeriods, judge, pageClock, readCapture,
  tonesBetween, watchAudio,
} from "./heard.mjs";
import { setTimeout as sleep } from "node:timers/promises";
import { GoldenAnswers, webDir } from "./lib.mjs";
import { serve } from "./server.mjs";
import { openTab, startListening } from "./servers.mjs";

const HiddenMs = 35000;  // past the 30 s after which Chromium throttles a hidden tab's timers
const HeardMs = 5000;
const WindowMs = 50;
// A window holds a tone the game did not sound when this much of it is such a tone: a note's
// start or stop leaves a few odd half periods, far less.
const StaleMs = 10;
const StartMs = 1000;
// While the tab is hidden nothing here is judged, so run.sh may run the other real-time files
// then: it names a folder where this file says that the tab is hidden ("hidden") and learns
// that they are done ("done"), and the tab is shown again only then.
const turns = process.env.PARAMORO_TURNS;
const DoneWithinMs = 600000;

let listening, server;
before(async () => {
  server = await serve(webDir);
  listening = await startListening({ keep: !!process.env.KEEP });
});
after(async () => {
  await listening?.stop();
  await server?.close();
});

async function visibility(tab, state) {
  return tab.waitFor((s) => document.visibilityState === s, state, 2000);
}

test("a tab hidden during the tune: once shown, no stale tones, and the tune carries on", async (t) => {
  const origin = process.hrtime.bigint();
  const tab = await openTab(listening.browser, server.url, { before: watchAudio });
  assert.ok(await tab.waitFor(() => window.paramoro?.log.firstPresent != null, null, 10000), "the page did not start");
  const clock = await pageClock(tab, origin);
  for (const a of GoldenAnswers) await tab.type(`${a}\r`);
  assert.ok(await tab.waitFor((d) => window.paramoro.log.speaker.some(([, x], i, log) =>
    x === d && log[i - 1]?.[1] === 0), TuneOpening, 30000), "the tune did not start");
  await sleep(3000);

  // Another tab in front, as a player opens one; then the game's again.
  await tab.behind();
  assert.ok(await visibility(tab, "hidden"), "the game's tab did not become hidden");
  if (turns) writeFileSync(join(turns, "hidden"), "");
  await sleep(HiddenMs);
  for (let waited = 0; turns && !existsSync(join(turns, "done")); waited += 100) {
    assert.ok(waited < DoneWithinMs, "the other real-time files did not end");
    await sleep(100);
  }
  await tab.front();
  assert.ok(await visibility(tab, "visible"), "the game's tab was not shown again");
  await sleep(HeardMs + 300);

  const got = await tab.evaluate(() => ({ log: window.paramoro.log.speaker, origin: window.paramoro.origin,
                                          ticks: window.paramoro.log.ticks, seen: window.listening,
                                          exit: window.paramoroExit }));
  await listening.recorder.stop();
  if (process.env.KEEP) writeFileSync(join(listening.dir, "page.json"), JSON.stringify(got));
  assert.equal(got.exit, undefined, "the game ended");
  assert.deepEqual(tab.errors, []);

  const shownAt = got.seen.visibility.findLast(([, s]) => s === "visible")?.[0];
  const hiddenAt = got.seen.visibility.findLast(([, s]) => s === "hidden")?.[0];
  assert.ok(hiddenAt < shownAt, "the page saw no change of visibility");
  // While hidden the game ran on, its ticks held to once a second once Chromium throttled them.
  const hiddenTicks = got.ticks.filter(([, , hidden]) => hidden);
  const throttled = hiddenTicks.filter(([k], i) => i > 0 && k - hiddenTicks[i - 1][0] > 10).length;
  t.diagnostic(`hidden ${((shownAt - hiddenAt) / 1000).toFixed(1)} s: ${hiddenTicks.length} ticks ran ` +
               `meanwhile, ${throttled} of them after a throttled wait`);

  const { samples: x, clock: sampleTime } = readCapture(listening.recorder, origin);
  const game = changes(got.log, got.origin, clock);
  const from = clock.ns(shownAt);
  let peak = 0;
  for (const v of x) peak = Math.max(peak, Math.abs(v));
  const windows = [];
  for (let w = 0; w < HeardMs / WindowMs; ++w) {
    const a = from + w * WindowMs * 1e6;
    const [i, j] = [sampleTime.index(a), sampleTime.index(a + WindowMs * 1e6)];
    assert.ok(j < x.length, "the capture ends too soon");
    windows.push({ a, halves: halfPeriods(x, i, j, 0.1 * peak) });
  }

  // The lag from the game's changes to the sound, whatever it is, as long as it is one: the one
  // at which most windows hold only what the game sounded.
  const tolerance = 15e6;  // a change this near a window's edge may fall either side of it
  const judgeAt = (lagNs) => windows.map(({ a, halves }) => {
    const expected = tonesBetween(game, a - lagNs - tolerance, a - lagNs + WindowMs * 1e6 + tolerance, TimerHz);
    const steady = tonesBetween(game, a - lagNs, a - lagNs + WindowMs * 1e6, TimerHz);
    return { ...judge(halves, expected), expected, steady: steady.length === 1 ? steady[0] : null };
  });
  let best = null;
  for (let lagMs = 0; lagMs <= 2000; lagMs += 5) {
    const judged = judgeAt(lagMs * 1e6);
    const fine = judged.filter((w) => w.other < StaleMs).length;
    if (!best || fine > best.fine) best = { lagMs, fine, judged };
  }
  const stale = best.judged.map((w, k) => [k, w]).filter(([, w]) => w.other >= StaleMs);
  // The device may take a moment to run again; from then on every note must be heard.
  const notes = best.judged.slice(StartMs / WindowMs).filter((w) => w.steady > 0);
  const held = notes.filter((w) => w.matching >= WindowMs / 2);
  t.diagnostic(`after showing, at the best lag (${best.lagMs} ms): ${stale.length} of ${windows.length} ` +
               `${WindowMs}-ms windows held a tone the game did not sound then; ${held.length} of ` +
               `${notes.length} windows of one note held it`);
  const hz = (v) => v.map((f) => Math.round(f)).join("/");
  assert.equal(stale.length, 0, `stale tones after showing, in windows (heard Hz for the game's) ${
    stale.slice(0, 20).map(([k, w]) => `${k}: ${w.mostly} for ${hz(w.expected)}`).join(", ")}`);
  assert.ok(notes.length >= 0.5 * (windows.length - StartMs / WindowMs), `the game sounded notes in only ${notes.length} windows`);
  assert.ok(held.length >= 0.9 * notes.length, `only ${held.length} of ${notes.length} windows held the note the game sounded`);
});
