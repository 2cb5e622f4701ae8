// The game's runs in headless Chromium against the simulated PC, with the page's clock held and
// moved by the test, so that the same keys give the same run: its picture, speaker and ticks, its
// ends. The page's picture, keys, document, screenshots and printer are page_io.test.mjs's.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { readPng } from "./png.mjs";
import {
  GoldenAnswers, TuneOpening, advance, answer, exitCode, openGame, picture, samePicture, simulate, sourceDir,
  start, typed,
} from "./lib.mjs";

let session;
before(async () => { session = await start(); });
after(async () => { await session?.stop(); });

// The speaker changes the page sent against the simulated PC's, up to the end of the simulated
// run (whose last change is the machine silencing the speaker as it stops).
function sameSpeaker(page, sim) {
  const end = sim.speaker.at(-1)[0] / 1e6;
  const expected = sim.speaker.slice(0, -1);
  const sent = page.filter(([ms]) => ms < end).slice(0, expected.length);
  assert.equal(sent.length, expected.length, "number of speaker changes");
  sent.forEach(([ms, divisor], i) => {
    assert.equal(divisor, expected[i][1], `divisor of change ${i}`);
    assert.ok(Math.abs(ms - expected[i][0] / 1e6) < 1, `change ${i} at ${ms} ms, not ${expected[i][0] / 1e6}`);
  });
}

describe("the game as the simulated PC plays it", () => {
  test("the first question page is the simulated PC's", async () => {
    const { page, context } = await openGame(session);
    samePicture(await picture(page), simulate().frame, "first question");
    await context.close();
  });

  test("a whole game reaches the match display: the golden frame and the speaker's changes", async () => {
    const { page, context, errors } = await openGame(session);
    await answer(page, GoldenAnswers);
    const golden = readPng(readFileSync(`${sourceDir}/tests/golden/first-match-frame.png`));
    // The first frame of the match display is the first with a red heart at (52, 26) inside the
    // white frame (the shuffle before it flashes the whole screen red, among other colours).
    const colourAt = (frame, x, y) => [...frame.subarray(3 * (y * 640 + x), 3 * (y * 640 + x) + 3)];
    let shown = null;
    for (let ms = 0; ms < 30000 && !shown; ms += 50) {
      await page.clock.runFor(50);
      const frame = await picture(page);
      if (colourAt(frame, 52, 26).join() === "170,0,0" && colourAt(frame, 0, 0).join() === "255,255,255") {
        shown = frame;
      }
    }
    assert.ok(shown, "no match display within 30 s");
    samePicture(shown, golden.rgb, "first match frame");
    await advance(page, 30000 - (await page.evaluate(() => performance.now() - window.paramoro.origin)));
    const sim = simulate({ keys: typed(GoldenAnswers), untilMs: 30000 });
    sameSpeaker(await page.evaluate(() => window.paramoro.log.speaker), sim);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe("ticks", () => {
  test("ticks the page could not run in time are dropped, not run in a burst", async () => {
    const { page, context } = await openGame(session);
    await answer(page, GoldenAnswers);
    await advance(page, 15000);  // into the match display and its tune
    const before = await page.evaluate(() => window.paramoro.log.ticks.length);
    // As a throttled background tab wakes: the timers fire once, three seconds late.
    await page.clock.fastForward(3000);
    await advance(page, 500, 50);
    const ticks = await page.evaluate((n) => window.paramoro.log.ticks.slice(n - 1), before);
    const [k0] = ticks[0], [k1, late] = ticks[1];
    assert.ok(k1 - k0 >= 50, `the tick after the gap is ${k1}, ${k1 - k0} after the last`);
    assert.ok(late < 55, `it ran ${late} ms after its own start`);
    // From there on, one tick for each period: none is made up for.
    ticks.slice(1).forEach(([k], i) => assert.equal(k, k1 + i, "ticks after the gap"));
    assert.ok(ticks.length - 1 <= 10, `${ticks.length - 1} ticks in the 0.5 s after the gap`);
    await context.close();
  });
});

describe("music", () => {
  // The tune's opening note, 10 ms after the tick silenced the speaker.
  const tuneStarted = (log) => log.some(([ms, d], i) => d === TuneOpening &&
    i > 0 && log[i - 1][1] === 0 && Math.abs(ms - log[i - 1][0] - 10) < 0.01);
  for (const music of [true, false]) {
    test(`the next game ${music ? "plays" : "does not play"} the tune when Music is ${music ? "on" : "off"}`, async () => {
      const { page, context } = await openGame(session);
      await page.setChecked("#music", music);
      await page.click("#break");
      assert.equal(await exitCode(page), 255);
      await page.evaluate(() => { window.paramoroExit = undefined; });
      await page.click("#again");
      await answer(page, GoldenAnswers);
      await advance(page, 15000);
      assert.equal(tuneStarted(await page.evaluate(() => window.paramoro.log.speaker)), music);
      await context.close();
    });
  }
});

describe("no sound to be had", () => {
  test("without Web Audio the game plays on, silently", async () => {
    const { page, context, errors } = await openGame(session, {
      before: () => { delete window.AudioContext; delete window.AudioWorkletNode; },
    });
    await answer(page, GoldenAnswers);
    await advance(page, 15000);
    const sim = simulate({ keys: typed(GoldenAnswers), untilMs: 15000 });
    sameSpeaker(await page.evaluate(() => window.paramoro.log.speaker), sim);
    assert.equal(await page.evaluate(() => window.paramoro.speaker), null);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe("ending a run", () => {
  for (const [name, press] of [
    ["Ctrl+Pause", (page) => page.keyboard.press("Control+Pause")],
    ["Ctrl+Scroll Lock", (page) => page.keyboard.press("Control+ScrollLock")],
    ["the Ctrl-Break button", (page) => page.click("#break")],
  ]) {
    test(`${name} at a question ends with 255`, async () => {
      const { page, context } = await openGame(session);
      await answer(page, ["y", "Ann"]);
      await press(page);
      assert.equal(await exitCode(page), 255);
      assert.match(await page.textContent("#ended-text"), /left with Ctrl-Break/);
      assert.equal(await page.isVisible("#ended"), true);
      await context.close();
    });
  }

  test("the page plays again after the end, without a reload", async () => {
    const { page, context } = await openGame(session);
    const first = await picture(page);
    await page.click("#break");
    assert.equal(await exitCode(page), 255);
    await page.evaluate(() => { window.paramoroExit = undefined; window.loaded = true; });
    await page.click("#again");
    assert.equal(await page.isVisible("#ended"), false);
    samePicture(await picture(page), first, "first question again");
    await answer(page, ["n"]);  // not a girl: the farewell, 5 s, then exit 1
    await advance(page, 6000);
    assert.equal(await exitCode(page), 1);
    assert.equal(await page.evaluate(() => window.loaded), true, "the page was reloaded");
    await context.close();
  });
});
