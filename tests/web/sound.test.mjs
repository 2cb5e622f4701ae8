// The speaker in real time: the tune's changes on the tick schedule as the simulated PC makes
// them, and the AudioWorklet's own output (recorded by the page) sounding each one at its frame.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import {
  GoldenAnswers, TuneOpening, answer, checkPlayed, openGame, simulate, start, typed,
} from "./lib.mjs";

const TuneSeconds = 8;

let session;
before(async () => { session = await start(); });
after(async () => { await session?.stop(); });

// From the first note of the tune on: the opening D (587 Hz) sounded 10 ms after a silencing.
function tune(changes) {
  const first = changes.findIndex(([ms, d], i) =>
    d === TuneOpening && i > 0 && changes[i - 1][1] === 0 &&
    Math.abs(ms - changes[i - 1][0] - 10) < 0.01);
  assert.ok(first > 0, "no tune in the speaker's changes");
  return changes.slice(first - 1);
}

test("the tune: the simulated PC's changes, and the worklet sounds each at its time", async () => {
  const { page, context, errors } = await openGame(session, { clock: false, query: "?record-audio" });
  // The first key starts the sound; silent for two seconds at a question, the device is let go.
  await answer(page, GoldenAnswers.slice(0, 2));
  await page.waitForFunction(() => window.paramoro.speaker?.ready);
  await page.waitForFunction(() => window.paramoro.speaker.context.state === "suspended",
                             null, { timeout: 4000 });
  await answer(page, GoldenAnswers.slice(2));
  // The shuffle takes a while of its own; then TuneSeconds of the tune.
  const opening = () => page.evaluate((note) => window.paramoro.log.speaker.some(([, d], i, log) =>
    d === note && log[i - 1]?.[1] === 0), TuneOpening);
  for (let waited = 0; !(await opening()); waited += 250) {
    assert.ok(waited < 30000, "the tune did not start");
    await page.waitForTimeout(250);
  }
  await page.waitForTimeout(TuneSeconds * 1000 + 500);
  const got = await page.evaluate(() => {
    const s = window.paramoro.speaker;
    // Each block where the context's clock put it: the clock stands still while the device is
    // let go.
    const first = s.capture[0].frame, last = s.capture.at(-1).frame;
    const samples = new Float32Array(last - first + 128);
    for (const b of s.capture) samples.set(b.samples, b.frame - first);
    return { log: window.paramoro.log.speaker, sent: s.sent, late: s.late, rate: s.context.sampleRate,
             first: s.capture[0].frame, samples: Array.from(samples) };
  });
  // Music off mutes the page at once, and nothing the game sounds meanwhile is kept for later;
  // on again, the tune carries on from where the game is.
  const sentWhenMuted = await page.evaluate(() => {
    document.getElementById("music").click();
    return window.paramoro.speaker.sent.length;
  });
  await page.waitForTimeout(1000);
  const muted = await page.evaluate(() => ({ state: window.paramoro.speaker.context.state,
                                             sent: window.paramoro.speaker.sent.length }));
  assert.deepEqual(muted, { state: "suspended", sent: sentWhenMuted });
  await page.click("#music");
  await page.waitForFunction((n) => window.paramoro.speaker.sent.length > n + 3, sentWhenMuted);
  const resumed = await page.evaluate(() => {
    const { sent } = window.paramoro.speaker, log = window.paramoro.log.speaker;
    return { first: sent.at(-4)[1], sounding: log.at(-1)[1], state: window.paramoro.speaker.context.state };
  });
  assert.equal(resumed.state, "running");
  await context.close();
  assert.deepEqual(errors, []);

  // The page's changes against the simulated PC's, timed from the tune's first change.
  const sim = tune(simulate({ keys: typed(GoldenAnswers), untilMs: 60000 }).speaker
    .map(([ns, d]) => [ns / 1e6, d]));
  const page_ = tune(got.log);
  const heard = page_.filter(([ms]) => ms - page_[0][0] < TuneSeconds * 1000);
  assert.ok(heard.length >= 24, `only ${heard.length} changes of the tune`);
  heard.forEach(([ms, d], i) => {
    assert.equal(d, sim[i][1], `divisor of the tune's change ${i}`);
    const late = ms - page_[0][0] - (sim[i][0] - sim[0][0]);
    assert.ok(Math.abs(late) < 0.01, `the tune's change ${i} is ${late} ms off the tick schedule`);
  });

  // The worklet's output: each change where it was sent, the right pitch between changes and
  // silence in the gaps.
  const { rate, samples, first, sent } = got;
  assert.equal(got.late, 0, "changes that reached the worklet after their frame");
  const at = (frame) => samples[frame - first] ?? 0;
  const ms = (n) => Math.round((n * rate) / 1000);
  const played = sent.filter(([frame]) => frame - first > ms(50) && frame - first < samples.length - ms(50));
  const { notes } = checkPlayed(played, rate, at);
  assert.ok(notes >= 10, `only ${notes} notes checked`);
});
