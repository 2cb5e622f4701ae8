// The page for players without a PC keyboard or without sight of the picture: a phone with only
// a touch screen, a keyboard with no mouse, a screen reader. The page's clock is held as in
// page.test.mjs, so that the runs are the simulated PC's.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  GoldenAnswers, advance, answer, difference, exitCode, openGame, picture, simulate, start, typed,
} from "./lib.mjs";

let session;
before(async () => { session = await start(); });
after(async () => { await session?.stop(); });

const lines = (page) => page.$$eval("#lines li", (items) => items.map((li) => li.textContent));

// The texts of the accessibility tree's nodes, as a screen reader is given them.
async function spoken(page) {
  const cdp = await page.context().newCDPSession(page);
  const { nodes } = await cdp.send("Accessibility.getFullAXTree");
  await cdp.detach();
  return { texts: nodes.filter((n) => !n.ignored && n.role?.value === "StaticText")
    .map((n) => n.name?.value ?? "") };
}

describe("a phone with only a touch screen", () => {
  for (const width of [360, 390]) {
    test(`${width} px wide: the picture spans the width, the controls wrap, nothing scrolls sideways`, async () => {
      const { page, context } = await openGame(session, { mobile: { width, height: 844 } });
      const got = await page.evaluate(() => {
        const box = [...document.querySelectorAll("#stage canvas")]
          .find((c) => getComputedStyle(c).display !== "none").getBoundingClientRect();
        const controls = [...document.querySelectorAll("#bar > *")].map((e) => e.getBoundingClientRect());
        return { scroll: document.scrollingElement.scrollWidth, inner: innerWidth, box: [box.width, box.height],
                 rightmost: Math.max(...controls.map((r) => r.right)),
                 wordsFont: parseFloat(getComputedStyle(document.getElementById("words")).fontSize) };
      });
      assert.ok(got.scroll <= got.inner, `the page is ${got.scroll} px wide in ${got.inner}`);
      assert.ok(got.rightmost <= got.inner, `a control reaches ${got.rightmost} px`);
      assert.ok(Math.abs(got.box[0] - width) < 1 && Math.abs(got.box[0] / got.box[1] - 4 / 3) < 0.01,
                `the picture is ${got.box}`);
      // The words on the screen are readable below the picture without zooming.
      assert.ok(got.wordsFont >= 14, `the words are ${got.wordsFont} px`);
      await context.close();
    });
  }

  test("a whole game from the phone's keyboard and taps: text, composition, Enter, Backspace", async () => {
    const { page, context, errors } = await openGame(session, { mobile: { width: 390, height: 844 } });
    const cdp = await context.newCDPSession(page);
    // Tapping the picture focuses what the phone's keyboard types into.
    await page.evaluate(() => document.activeElement.blur());
    await page.touchscreen.tap(195, 200);
    assert.equal(await page.evaluate(() => document.activeElement.id), "keys");
    // What Android's keyboards send: a key-down that names no key (229), then the text.
    const phoneKey = (key) => cdp.send("Input.dispatchKeyEvent",
      { type: "keyDown", key, code: "", windowsVirtualKeyCode: key === "Enter" ? 13 : key === "Backspace" ? 8 : 229 });
    const insert = (text) => cdp.send("Input.insertText", { text });
    const enter = async () => { await phoneKey("Enter"); await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: "Enter", code: "" }); };
    await phoneKey("Unidentified");
    await insert("y");
    await enter();
    // A word composed, corrected by the keyboard, then committed; a letter taken back.
    await cdp.send("Input.imeSetComposition", { text: "Am", selectionStart: 2, selectionEnd: 2 });
    await cdp.send("Input.imeSetComposition", { text: "Ann", selectionStart: 3, selectionEnd: 3 });
    await insert("Annx");
    await phoneKey("Backspace");
    await page.clock.runFor(100);
    assert.deepEqual((await lines(page)).at(-1), "What is your name ? Ann_");
    await enter();
    for (const a of GoldenAnswers.slice(2)) {
      await insert(a);
      await enter();
    }
    await advance(page, 15000);
    const d = difference(await picture(page), simulate({ keys: typed(GoldenAnswers), untilMs: 15000 }).frame);
    assert.equal(d.count, 0, `the match display: ${d.count} pixels differ, the first at ${d.first}`);
    // Taps are the keys that end the match display, then the print question from the keyboard.
    await page.touchscreen.tap(195, 200);
    await advance(page, 1000);
    await page.touchscreen.tap(195, 200);
    await insert("n");
    await enter();
    await advance(page, 6000);
    assert.equal(await exitCode(page), 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("Ctrl-Break is a button", async () => {
    const { page, context } = await openGame(session, { mobile: { width: 390, height: 844 } });
    await page.tap("#break");
    assert.equal(await exitCode(page), 255);
    await context.close();
  });
});

describe("a keyboard without a mouse", () => {
  test("Tab reaches every control and comes back to the game; at the end Enter plays again", async () => {
    const { page, context } = await openGame(session);
    assert.equal(await page.evaluate(() => document.activeElement.id), "stage");
    const reached = [];
    for (let i = 0; i < 6; ++i) {
      await page.keyboard.press("Shift+Tab");
      reached.push(await page.evaluate(() => document.activeElement.id));
    }
    assert.deepEqual(reached, ["printer", "music", "shot", "break", "fullscreen", "keep-open"]);
    // Unfolded, the captures and recordings are reached too.
    await page.keyboard.press("Enter");
    for (const id of ["sound", "video", "exact", "save-recording", "share"]) {
      await page.keyboard.press("Tab");
      assert.equal(await page.evaluate(() => document.activeElement.id), id);
    }
    // Keys at a control are the control's: Space on Ctrl-Break is Ctrl-Break.
    await page.focus("#break");
    await page.keyboard.press("Space");
    assert.equal(await exitCode(page), 255);
    assert.equal(await page.evaluate(() => document.activeElement.id), "again");
    await page.evaluate(() => { window.paramoroExit = undefined; });
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("ended").hidden);
    assert.equal(await page.evaluate(() => document.activeElement.id), "stage");
    await answer(page, ["n"]);
    await advance(page, 6000);
    assert.equal(await exitCode(page), 1);
    await context.close();
  });
});

describe("a screen reader", () => {
  test("every text the game draws, the answer being typed and the match display's captions", async () => {
    const { page, context } = await openGame(session);
    await answer(page, ["y"]);
    await page.keyboard.type("An");
    await page.clock.runFor(100);
    let heard = await spoken(page);
    assert.ok(heard.texts.includes("Are you a girl ? (y/n) Y"), heard.texts.join(" | "));
    assert.ok(heard.texts.includes("What is your name ? An_"), heard.texts.join(" | "));
    // The next question is announced, the answer typed in place is not.
    assert.match(await page.textContent("#say"), /What is your name \?/);
    await page.keyboard.type("n");
    await page.keyboard.press("Enter");
    await answer(page, GoldenAnswers.slice(2));
    await advance(page, 15000);
    const words = await lines(page);
    assert.equal(words.length, 9);
    assert.equal(words[0], "THE COMPUTER MATCHER SAYS !!!");
    assert.match(words[1], /^(Ann|Fay|Gwen|Heidi) (Hugs|Loves|Admires|Kisses|Adores) (Bob|Carl|Dave|Ernie)$/);
    heard = await spoken(page);
    for (const w of words) assert.ok(heard.texts.includes(w), `"${w}" is not in the accessibility tree`);
    // The match display is announced once as it begins, not again at every frame.
    const said = await page.textContent("#say");
    assert.match(said, /^THE COMPUTER MATCHER SAYS !!!\n.*\n/);
    await advance(page, 1000);
    assert.equal(await page.textContent("#say"), said);
    await context.close();
  });
});
