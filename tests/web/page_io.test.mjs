// The page's picture, keys, companion document, screenshots and printer in headless Chromium
// against the simulated PC, with the page's clock held and moved by the test as in page.test.mjs.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { readPng } from "./png.mjs";
import {
  GoldenAnswers, advance, answer, exitCode, openGame, picture, samePicture, simulate, sourceDir, start,
  typed,
} from "./lib.mjs";

let session;
before(async () => { session = await start(); });
after(async () => { await session?.stop(); });

describe("the picture on the page", () => {
  // Viewports of several shapes and sizes: smaller than the picture, one pixel a pixel, whole
  // rows doubled, both doubled.
  // 1280 x 720 and 1366 x 768 have the controls beside the picture, so its rows are doubled.
  for (const [width, height] of [[500, 400], [800, 640], [1400, 900], [1920, 1200], [1000, 1600],
                                 [1280, 720], [1366, 768], [1024, 768]]) {
    test(`${width} x ${height}: 4:3 in the middle, whole rows first, then the rest smoothed`, async () => {
      const { page, context } = await openGame(session);
      await page.setViewportSize({ width, height });
      await page.waitForTimeout(50);
      const shown = await page.evaluate(() => {
        const stage = document.getElementById("stage").getBoundingClientRect();
        const [c] = [...document.querySelectorAll("#stage canvas")]
          .filter((e) => getComputedStyle(e).display !== "none");
        const box = c.getBoundingClientRect();
        return { stage: [stage.x, stage.y, stage.width, stage.height], box: [box.x, box.y, box.width, box.height],
                 canvas: [c.width, c.height], smoothing: getComputedStyle(c).imageRendering };
      });
      const [sx, sy, sw, sh] = shown.stage, [bx, by, bw, bh] = shown.box;
      assert.ok(Math.abs(bw / bh - 4 / 3) < 0.01, `shape ${bw} x ${bh}`);
      assert.ok(Math.abs(bw - sw) < 1 || Math.abs(bh - sh) < 1, "fills the stage one way");
      assert.ok(bw <= sw + 0.5 && bh <= sh + 0.5, "inside the stage");
      assert.ok(Math.abs(bx - sx - (sw - bw) / 2) < 1 && Math.abs(by - sy - (sh - bh) / 2) < 1, "centred");
      const [cw, ch] = shown.canvas;
      assert.deepEqual([cw, ch], [640 * Math.max(1, Math.floor(bw / 640)), 350 * Math.max(1, Math.floor(bh / 350))]);
      if (height >= 700) assert.ok(ch >= 700, `${ch} rows: the picture's rows are not doubled`);
      assert.equal(shown.smoothing, "auto");
      await context.close();
    });
  }
});

describe("the companion document", () => {
  const altered = readFileSync(`${sourceDir}/Paramoro.doc`);
  altered[100] ^= 1;
  for (const [name, doc, simDoc] of [
    ["missing (404)", "404", "none"],
    ["unreachable (network error)", "network", "none"],
    ["altered", altered, altered],
  ]) {
    test(`a document ${name} gives the game's farewell`, async () => {
      const { page, context } = await openGame(session, { doc });
      const sim = simulate({ doc: simDoc });
      assert.equal(sim.exit, 1);
      samePicture(await picture(page), sim.frame, "farewell");
      await advance(page, 6000);
      assert.equal(await exitCode(page), 1);
      await context.close();
    });
  }
});

describe("keys", () => {
  test("a key outside the table is ignored and left to the browser", async () => {
    const { page, context } = await openGame(session);
    const prevented = await page.evaluate(() => !dispatchEvent(
      new KeyboardEvent("keydown", { code: "Lang3", key: "x", bubbles: true, cancelable: true })));
    assert.equal(prevented, false);
    await answer(page, ["y"]);
    samePicture(await picture(page), simulate({ keys: typed(["y"]) }).frame, "after the answer");
    await context.close();
  });

  test("the game's keys are kept from the browser, the browser's are not", async () => {
    const { page, context } = await openGame(session);
    const prevented = await page.evaluate(() => ["KeyY", "Enter", "Backspace", "Escape", "F1"]
      .concat(["Tab", "F5", "KeyL", "KeyT", "KeyW"]).map((code, i) => !dispatchEvent(new KeyboardEvent(
        "keydown", { code, key: "y", ctrlKey: i >= 7, bubbles: true, cancelable: true }))));
    assert.deepEqual(prevented, [true, true, true, true, true, false, false, false, false, false]);
    await context.close();
  });
});

describe("screenshots", () => {
  // The desktop's screenshots of the same frame: the page's have the same pixels and pHYs.
  const desktop = simulate({ keys: typed(["y", "Ann"]), also: "seen" });
  for (const [name, take] of [
    ["Ctrl+F9", (page) => page.keyboard.press("Control+F9")],
    ["the button", (page) => page.click("#shot")],
  ]) {
    for (const exact of [true, false]) {
      test(`${name} saves the ${exact ? "exact" : "seen"} picture as paramoro-NNNN.png, as the desktop does`, async () => {
        // The setting as the page keeps it from an earlier visit.
        const { page, context } = await openGame(session, {
          before: exact ? () => localStorage.setItem("paramoro-exact", "1") : undefined,
        });
        assert.equal(await page.isChecked("#exact"), exact);
        await answer(page, ["y", "Ann"]);
        const [download] = await Promise.all([page.waitForEvent("download"), take(page)]);
        assert.match(download.suggestedFilename(), /^paramoro-\d{4}\.png$/);
        const png = readPng(readFileSync(await download.path()));
        const expected = readPng(exact ? desktop.exact : desktop.seen);
        assert.deepEqual([png.width, png.height], exact ? [640, 350] : [1400, 1050]);
        assert.deepEqual(png.density, expected.density);
        if (exact) samePicture(png.rgb, desktop.frame, "screenshot");
        else assert.ok(png.rgb.equals(expected.rgb), "the picture as seen differs from the desktop's");
        await context.close();
      });
    }
  }
});

describe("the printer", () => {
  const keys = [...GoldenAnswers.slice(0, 4), "B1", "B2", "B3", "B4", "G1", "G2", "G3", "y"];
  // The dialogue, the two keys that end the match display, then yes to printing it.
  const print = async (page) => {
    await answer(page, keys);
    await advance(page, 40000, 1000);
    await page.keyboard.press("a");
    await advance(page, 3000, 1000);
    await page.keyboard.press("b");
    await answer(page, ["y"]);
  };

  test("the virtual printer shows the sheet and gives the dump's bytes", async () => {
    const { page, context } = await openGame(session);
    await page.selectOption("#printer", "virtual");
    await print(page);
    await page.waitForSelector("#printout", { state: "visible" });
    const sim = simulate({ keys: [...typed(keys), "40000:a", "43000:b", "y\r"] });
    assert.equal(sim.printer.length, 28804);
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save-raw")]);
    assert.ok(readFileSync(await download.path()).equals(sim.printer), "printer bytes");
    const [sheet] = await Promise.all([page.waitForEvent("download"), page.click("#save-png")]);
    const png = readPng(readFileSync(await sheet.path()));
    // US Letter at the page's 200 dots an inch, from the printer's own units.
    assert.deepEqual([png.width, png.height], [1700, 2200]);
    const black = png.rgb.reduce((n, v, i) => n + (i % 3 === 0 && v < 128), 0);
    assert.ok(black > 10000, `only ${black} dark pixels on the sheet`);
    // Printed from the page, only the sheet shows.
    await page.emulateMedia({ media: "print" });
    assert.deepEqual(await Promise.all(["#bar", "#stage", "#paper", "#printout .tools"]
      .map((s) => page.isVisible(s))), [false, false, true, false]);
    await context.close();
  });

  test("no printer: nothing is printed", async () => {
    const { page, context } = await openGame(session);
    await print(page);
    await advance(page, 6000);
    assert.equal(await exitCode(page), 1);
    assert.equal(await page.isVisible("#printout"), false);
    await context.close();
  });
});
