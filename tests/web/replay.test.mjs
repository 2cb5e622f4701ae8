// Recordings in headless Chromium: a game played on the page replays on the simulated PC (the
// desktop's machine) to the same match display and printout, one recorded there replays on the
// page, and the page's share link plays its game again, from its start or from its match display.
// The page's clock is held and moved by the test.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { inflateRawSync } from "node:zlib";
import {
  GoldenAnswers, advance, answer, exitCode, firstMatchFrame, openGame, picture, samePicture, simReplay,
  simulate, start, typed,
} from "./lib.mjs";

let session;
before(async () => { session = await start(); });
after(async () => { await session?.stop(); });

// A game to the printout: the dialogue, the two keys that end the match display, yes to printing.
const keys = [...GoldenAnswers.slice(0, 4), "B1", "B2", "B3", "B4", "G1", "G2", "G3", "y"];

// What the page printed on its virtual printer, the clock moved until the sheet shows; the sheet
// closed again.
async function printout(page) {
  for (let s = 0; s < 60 && !(await page.isVisible("#printout")); ++s) await advance(page, 1000, 1000);
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save-raw")]);
  await page.click("#close-printout");
  return readFileSync(await download.path());
}

// The game to its printout: the first match frame, and the recording taken there, mid-game.
async function playToPrintout(page) {
  await answer(page, keys);
  const match = await firstMatchFrame(page);
  const midway = await page.evaluate(() => window.paramoro.recording());
  await advance(page, 20000, 1000);
  await page.keyboard.press("a");
  await advance(page, 3000, 1000);
  await page.keyboard.press("b");
  await answer(page, ["y"]);
  return { match, midway };
}

// The page's link opened afresh (its fragment on the test server's page), the virtual printer set.
async function openLink(link) {
  const { page, context, errors } = await openGame(session, { query: new URL(link).hash });
  await page.selectOption("#printer", "virtual");
  return { page, context, errors };
}

const base64url = (bytes) => Buffer.from(bytes).toString("base64url");

describe("recordings between the page and the desktop", () => {
  test("a page's game replays on the simulated PC, and its share link replays it on the page", async () => {
    const { page, context, errors } = await openGame(session);
    await page.selectOption("#printer", "virtual");
    const { match, midway } = await playToPrintout(page);
    assert.ok(match, "no match display on the page");
    // Taken while the game ran, the recording ends there: replayed, the game waits at its match.
    const cut = simReplay(midway);
    samePicture(cut.match, match, "the first match frame of the recording taken mid-game");
    assert.equal(cut.diverged, false);
    const printed = await printout(page);
    await advance(page, 6000);
    assert.equal(await exitCode(page), 1);
    const text = await page.evaluate(() => window.paramoro.recording());
    assert.ok(text.length < 1500, `${text.length} bytes of recording`);

    const sim = simReplay(text);
    assert.equal(sim.exit, 1);
    assert.equal(sim.diverged, false);
    samePicture(sim.match, match, "the simulated PC's first match frame");
    assert.ok(sim.printer.equals(printed), "the simulated PC's printout");

    // Share: a link that holds the recording itself, deflated, and says what it holds.
    await page.click("#keep-open");
    await page.click("#share");
    await page.waitForSelector("#share-box", { state: "visible" });
    assert.match(await page.textContent("#notice-text"), /contains the names typed/);
    const link = await page.inputValue("#share-link");
    const fragment = new URLSearchParams(new URL(link).hash.slice(1));
    assert.equal(inflateRawSync(Buffer.from(fragment.get("rz"), "base64url")).toString(), text);
    const [saved] = await Promise.all([page.waitForEvent("download"), page.click("#save-recording")]);
    assert.match(saved.suggestedFilename(), /^paramoro-\d{4}\.txt$/);
    assert.equal(readFileSync(await saved.path(), "utf8"), text);
    assert.deepEqual(errors, []);

    const shared = await openLink(link);
    assert.equal(await shared.page.isVisible("#replay"), true);
    samePicture(await firstMatchFrame(shared.page), match, "the shared game's first match frame");
    assert.ok((await printout(shared.page)).equals(printed), "the shared game's printout");
    assert.deepEqual(shared.errors, []);
    await shared.context.close();

    // Straight to the match display: there within a moment of the page's clock, the same frame.
    await page.check("#share-match");
    await page.waitForFunction(() => document.getElementById("share-link").value.endsWith("&m=1"));
    const toMatch = await openLink(await page.inputValue("#share-link"));
    samePicture(await firstMatchFrame(toMatch.page, 1000), match, "the match display, straight");
    // The viewer's own game instead: the shared one ends, a new one asks its first question.
    await toMatch.page.click("#own");
    await toMatch.page.waitForFunction(() => document.getElementById("replay").hidden);
    await toMatch.page.clock.runFor(100);
    samePicture(await picture(toMatch.page), simulate().frame, "a game of the viewer's own");
    assert.equal(await toMatch.page.isVisible("#ended"), false);
    await toMatch.context.close();
    await context.close();
  });

  test("a game recorded on the simulated PC replays on the page", async () => {
    const sim = simulate({ keys: [...typed(keys), "40000:a", "43000:b", "y\r"], also: "record" });
    assert.equal(sim.exit, 1);
    // The plain form of the link, for browsers without CompressionStream.
    const { page, context, errors } = await openLink(`http://x/#r=${base64url(sim.recording)}`);
    samePicture(await firstMatchFrame(page), sim.match, "the page's first match frame");
    assert.ok((await printout(page)).equals(sim.printer), "the page's printout");
    await advance(page, 6000);
    assert.equal(await exitCode(page), 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a link that holds no recording says why and starts a new game", async () => {
    const recording = simulate({ keys: typed(["y"]), also: "record" }).recording;
    for (const [fragment, reason] of [
      ["r=not*base64", "not base64url"],
      [`r=${base64url("GIF89a")}`, "not a Paramoro recording"],
      [`r=${base64url(recording.replace("paramoro-recording 1", "paramoro-recording 9"))}`, "format 9"],
      [`rz=${base64url("plain, not deflated")}`, "does not unpack"],
    ]) {
      const { page, context } = await openGame(session, { query: `#${fragment}` });
      assert.match(await page.textContent("#notice-text"), new RegExp(reason));
      assert.equal(await page.isVisible("#replay"), false);
      samePicture(await picture(page), simulate().frame, "a new game");
      await context.close();
    }
  });
});
