// The page in Firefox (Debian's firefox-esr, driven over WebDriver BiDi by puppeteer-core): the
// first picture, then one whole game in real time with real keys, its sound included. Firefox
// has no clock to hold, so the game runs at its own pace.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import puppeteer from "puppeteer-core";
import {
  GoldenAnswers, TuneOpening, checkPlayed, difference, exitCode, picture, samePicture, simulate, typed,
  webDir,
} from "./lib.mjs";
import { serve } from "./server.mjs";
import { startSound } from "./servers.mjs";

const TuneSeconds = 5;  // how much of the tune is listened to

// A headless Firefox with no sound server never starts an AudioContext (it stays "suspended"
// and resume() never settles): it gets a PulseAudio of its own, with a null sink, as a player's
// Firefox has a sound server.
// Firefox with a fresh profile, its home and the sound server in one folder, removed at the end.
let session;
before(async () => {
  const dir = mkdtempSync(join(tmpdir(), "paramoro-firefox-"));
  session = { dir, stops: [] };
  session.server = await serve(webDir);
  session.stops.push(() => session.server.close());
  const pulse = await startSound(dir);
  session.stops.push(() => pulse.stop());
  session.browser = await puppeteer.launch({
    browser: "firefox",
    protocol: "webDriverBiDi",
    executablePath: process.env.FIREFOX ?? "/usr/bin/firefox-esr",
    headless: true,
    userDataDir: join(dir, "profile"),
    env: { ...process.env, HOME: dir, ...pulse.env },
  });
  session.stops.push(() => session.browser.close());
});
after(async () => {
  for (const stop of (session?.stops ?? []).reverse()) await stop();
  if (session) rmSync(session.dir, { recursive: true, force: true });
});

// A fresh page with the game loaded, in a browser context of its own. before: a script run in the
// page before its own.
async function openGame({ query = "", before } = {}) {
  const context = await session.browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(session.server.url + query);
  await page.waitForFunction(() => window.paramoro?.log.firstPresent != null, { timeout: 20000 });
  return { page, context, errors };
}

// Answers typed as a player types them: capitals with Shift held, then the main Enter key.
// (Puppeteer's "Enter" is WebDriver's keypad Enter, which Firefox reports as NumpadEnter; "\uE006"
// is WebDriver's Return, the main one.)
async function answer(page, answers) {
  for (const a of answers) {
    for (const c of a) {
      if (c === c.toLowerCase()) {
        await page.keyboard.press(c);
      } else {
        await page.keyboard.down("Shift");
        await page.keyboard.press(c.toLowerCase());
        await page.keyboard.up("Shift");
      }
    }
    await page.keyboard.press("\uE006");
  }
}

// From the tune's first note on: the opening D, 10 ms after a silencing.
function tune(changes) {
  const first = changes.findIndex(([ms, d], i) => d === TuneOpening && i > 0 &&
    changes[i - 1][1] === 0 && Math.abs(ms - changes[i - 1][0] - 10) < 0.01);
  assert.ok(first > 0, "no tune in the speaker's changes");
  return changes.slice(first - 1);
}

describe("Firefox", () => {
  test("the first question page is the simulated PC's", async () => {
    const { page, context, errors } = await openGame();
    samePicture(await picture(page), simulate().frame, "first question");
    assert.deepEqual(errors, []);
    await context.close();
  });

  describe("a whole game with real keys, in real time", () => {
    let game;
    before(async () => {
      // Each AudioContext the page makes, and the event it was made in: browsers that hold sound
      // back until a gesture let it start only from a key's or a click's own handler. (Puppeteer
      // gives every evaluate a user activation, so Firefox itself would not tell.)
      game = await openGame({
        query: "?record-audio",
        before: () => {
          const Base = window.AudioContext;
          if (!Base) return;
          window.madeIn = [];
          window.AudioContext = class extends Base {
            constructor(...args) {
              super(...args);
              window.madeIn.push([window.event?.type ?? null, window.event?.isTrusted ?? null]);
            }
          };
        },
      });
    });
    after(async () => { await game?.context.close(); });

    test("the first key starts the sound: an AudioContext made in its handler, running", async () => {
      const { page } = game;
      assert.deepEqual(await page.evaluate(() => [window.paramoro.speaker, window.madeIn]), [null, []]);
      await answer(page, GoldenAnswers.slice(0, 1));
      await page.waitForFunction(() => window.paramoro.speaker?.context.state === "running",
                                 { timeout: 5000, polling: 10 });
      assert.deepEqual(await page.evaluate(() => window.madeIn), [["keydown", true]]);
    });

    test("the tune: the simulated PC's changes on the tick schedule, each sent to the worklet", async () => {
      const { page } = game;
      await answer(page, GoldenAnswers.slice(1));
      await page.waitForFunction((d) => window.paramoro.log.speaker.some(([, x], i, log) =>
        x === d && log[i - 1]?.[1] === 0), { timeout: 30000, polling: 100 }, TuneOpening);
      await new Promise((resolve) => setTimeout(resolve, TuneSeconds * 1000 + 500));
      const got = await page.evaluate(() => {
        const s = window.paramoro.speaker;
        return { log: window.paramoro.log.speaker, origin: window.paramoro.origin, sent: s.sent,
                 state: s.context.state };
      });
      assert.equal(got.state, "running", "the context during the tune");
      const listened = (changes) => changes.filter(([ms]) => ms - changes[0][0] < TuneSeconds * 1000);
      const sim = listened(tune(simulate({ keys: typed(GoldenAnswers), untilMs: 60000 }).speaker
        .map(([ns, d]) => [ns / 1e6, d])));
      const heard = listened(tune(got.log));
      assert.equal(heard.length, sim.length, "changes in the tune's first seconds");
      heard.forEach(([ms, d], i) => {
        assert.equal(d, sim[i][1], `divisor of the tune's change ${i}`);
        const off = ms - heard[0][0] - (sim[i][0] - sim[0][0]);
        assert.ok(Math.abs(off) < 0.01, `the tune's change ${i} is ${off} ms off the tick schedule`);
      });
      game.sent = heard.map(([ms, d]) => {
        const s = got.sent.find(([, x, at]) => x === d && at - got.origin === ms);
        assert.ok(s, `the change to ${d} at ${ms} ms was not sent to the worklet`);
        return s;
      });
    });

    test("the worklet sounds each change at its frame: none late, notes at pitch, silence between",
         async () => {
      const { page, sent } = game;
      assert.ok(sent, "no tune was sent");
      const from = sent[0][0], to = sent.at(-1)[0];
      const got = await page.evaluate((from, to) => {
        const s = window.paramoro.speaker;
        const out = new Float32Array(to - from);
        for (const { frame, samples } of s.capture) {
          samples.forEach((v, j) => {
            if (frame + j >= from && frame + j < to) out[frame + j - from] = v;
          });
        }
        const bytes = new Uint8Array(out.buffer);
        let text = "";
        for (let i = 0; i < bytes.length; i += 8192) {
          text += String.fromCharCode(...bytes.subarray(i, i + 8192));
        }
        return { late: s.late, lateMs: s.lateMs, rate: s.context.sampleRate, samples: btoa(text) };
      }, from, to);
      assert.equal(got.late, 0,
                   `changes that reached the worklet after their frame (by up to ${got.lateMs} ms)`);

      const samples = new Float32Array(Buffer.from(got.samples, "base64").buffer);
      const { notes, silences } = checkPlayed(sent, got.rate, (frame) => samples[frame - from] ?? 0);
      assert.ok(notes >= 6 && silences >= 6, `only ${notes} notes and ${silences} silences checked`);
    });

    test("two keys end the display; at the print question, n and Enter end the game with 1", async () => {
      const { page, errors } = game;
      await page.keyboard.press("a");
      await page.keyboard.press("b");
      // The print question, as the simulated PC shows it after the same keys.
      const question = simulate({ keys: [...typed(GoldenAnswers), "20000:a", "20001:b"],
                                  untilMs: 21000 }).frame;
      let shown;
      for (const deadline = Date.now() + 10000; Date.now() < deadline;) {
        shown = await picture(page);
        if (difference(shown, question).count === 0) break;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      samePicture(shown, question, "print question");
      await answer(page, ["n"]);
      assert.equal(await exitCode(page), 1);
      assert.deepEqual(errors, []);
    });
  });
});
