// The page offline and installable, served as ./play-web serves it (web/serve.py): the service
// worker's cache after one visit, a new version taking over, the manifest, its icons, the favicon.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { once } from "node:events";
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { readPng } from "./png.mjs";
import {
  answer, chromiumPath, openGame, picture, samePicture, simulate, sourceDir, start, typed, webDir,
} from "./lib.mjs";

let session;
before(async () => { session = await start(); });
after(async () => { await session?.stop(); });

// web/serve.py over `folder` on 127.0.0.1, on a port of its choosing.
async function servePage(folder) {
  const child = spawn("python3", [join(sourceDir, "web/serve.py"), folder, "0"],
                      { stdio: ["ignore", "pipe", "ignore"] });
  let printed = "";
  const url = await new Promise((resolve, reject) => {
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (text) => {
      printed += text;
      const found = printed.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (found) resolve(found[0]);
    });
    child.on("exit", (code) => reject(new Error(`serve.py ended (${code}): ${printed}`)));
  });
  return { url, close: async () => { child.kill(); await once(child, "exit"); } };
}

const controlled = (page) =>
  page.waitForFunction(() => navigator.serviceWorker.controller?.state === "activated");

// The game from web/serve.py over `folder`, with service workers, once its worker has taken it.
async function withGame(folder, use) {
  const server = await servePage(folder);
  let context;
  try {
    const opened = await openGame({ browser: session.browser, server }, { serviceWorkers: "allow" });
    context = opened.context;
    await controlled(opened.page);
    await use(opened);
  } finally {
    await context?.close();
    await server.close();
  }
}

// What the page's clock, held by the tests, cannot time out.
const within = (ms, promise, what) => Promise.race([promise, new Promise((_, reject) =>
  setTimeout(() => reject(new Error(`${what}: not within ${ms} ms`)), ms).unref())]);

const cacheNames = (page) => page.evaluate(() => caches.keys());
const fetched = (page, name) => page.evaluate(async (n) => (await fetch(n)).text(), name);

describe("offline", () => {
  test("after one visit the page plays offline, every file from its service worker", () =>
    withGame(webDir, async ({ page, context, errors }) => {
      await context.setOffline(true);
      const responses = [];
      page.on("response", (r) => responses.push(r));
      await page.reload();
      await page.waitForFunction(() => window.paramoro?.log.firstPresent != null);
      samePicture(await picture(page), simulate().frame, "first question offline");
      await answer(page, ["y"]);
      samePicture(await picture(page), simulate({ keys: typed(["y"]) }).frame, "after the answer");
      // The sound's worklet, which the page loads only once there is something to hear.
      await page.evaluate(async () => {
        const context = new AudioContext();
        await context.audioWorklet.addModule("speaker-worklet.js");
        await context.close();
      });
      const names = responses.map((r) => new URL(r.url()).pathname.slice(1) || "index.html");
      for (const file of ["index.html", "page.js", "paramoro-core.wasm", "Paramoro.doc", "speaker.wasm"]) {
        assert.ok(names.includes(file), `${file} was not loaded`);
      }
      for (const r of responses) assert.ok(r.fromServiceWorker(), `${r.url()} came from the network`);
      assert.deepEqual(errors, []);
    }));

  test("a new version takes over at the next load; a page open before it keeps its own files", async () => {
    const folder = mkdtempSync(join(tmpdir(), "paramoro-page-"));
    cpSync(webDir, folder, { recursive: true });
    try {
      await withGame(folder, async ({ page }) => {
        const [first, ...others] = await cacheNames(page);
        const files = await page.evaluate(async (name) => (await (await caches.open(name)).keys())
          .map((r) => new URL(r.url).pathname.slice(1)), first);
        assert.ok(files.includes("paramoro-core.wasm") && files.includes("index.html"), `${first}: ${files}`);
        assert.deepEqual(others, ["paramoro-pages"]);
        const style = readFileSync(join(folder, "style.css"), "utf8");
        // A file changes, and the build's own last step makes the worker anew.
        appendFileSync(join(folder, "style.css"), "/* the next version */\n");
        const seal = spawnSync("cmake", [
          `-DWEB_OUT=${folder}`, `-DFILES=${files.join(" ")}`, "-DGZIP=gzip", `-DTEMPLATE=${sourceDir}/web/sw.js`,
          "-P", `${sourceDir}/src/platform/web/SealPage.cmake`], { encoding: "utf8" });
        assert.equal(seal.status, 0, seal.stderr);
        const changed = page.evaluate(() => new Promise((resolve) =>
          navigator.serviceWorker.addEventListener("controllerchange", resolve, { once: true })));
        await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
        await within(20000, changed, "the new worker taking over");
        const next = (await cacheNames(page)).find((n) => ![first, "paramoro-pages"].includes(n));
        assert.ok(next, "no cache for the new version");
        assert.equal(await fetched(page, "style.css"), style, "the open page keeps its version's files");

        await page.reload();
        await page.waitForFunction(() => window.paramoro?.log.firstPresent != null);
        assert.match(await fetched(page, "style.css"), /the next version/);
        // Once no open page was loaded from it, the old version goes.
        for (let waited = 0; (await cacheNames(page)).includes(first); waited += 100) {
          assert.ok(waited < 10000, `${first} is still there`);
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
      });
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

describe("installing", () => {
  test("the manifest names the game and icons that are there; Chromium finds the page installable", async () => {
    const server = await servePage(webDir);
    // Chromium installs nothing from an incognito profile, which new contexts are.
    const profile = mkdtempSync(join(tmpdir(), "paramoro-profile-"));
    const context = await chromium.launchPersistentContext(profile, { executablePath: chromiumPath });
    try {
      const page = context.pages()[0] ?? (await context.newPage());
      await page.goto(server.url);
      await controlled(page);
      const href = await page.getAttribute('link[rel="manifest"]', "href");
      const response = await page.request.get(new URL(href, server.url).href);
      assert.equal(response.headers()["content-type"], "application/manifest+json");
      const manifest = JSON.parse(await response.text());
      assert.equal(manifest.name, "Paramoro");
      assert.equal(manifest.start_url, "./");
      assert.ok(["standalone", "fullscreen"].includes(manifest.display), manifest.display);
      assert.deepEqual([manifest.background_color, manifest.theme_color], ["#000000", "#000000"]);
      const sides = [];
      for (const icon of manifest.icons) {
        const got = await page.request.get(new URL(icon.src, server.url).href);
        assert.equal(got.status(), 200, icon.src);
        assert.equal(got.headers()["content-type"], icon.type, icon.src);
        if (icon.type === "image/png") {
          const png = readPng(await got.body());
          assert.equal(`${png.width}x${png.height}`, icon.sizes, icon.src);
          sides.push(png.width);
        }
      }
      assert.ok(sides.includes(192) && sides.includes(512), `icons of ${sides}`);
      const cdp = await context.newCDPSession(page);
      assert.deepEqual((await cdp.send("Page.getInstallabilityErrors")).installabilityErrors, []);
    } finally {
      await context.close();
      await server.close();
      rmSync(profile, { recursive: true, force: true });
    }
  });

  test("the favicon is the game's heart", async () => {
    const { page, context } = await openGame(session);
    try {
      const links = await page.$$eval('link[rel="icon"]', (all) => all.map((l) => [l.href, l.type]));
      assert.ok(links.length > 0, "no favicon");
      for (const [href, type] of links) {
        const got = await page.request.get(href);
        const name = new URL(href).pathname.slice(1);
        assert.ok((await got.body()).equals(readFileSync(join(webDir, name))), `${name} is not the built icon`);
        assert.equal(got.headers()["content-type"], type);
        if (type === "image/png") {
          // Red inside, nothing around it.
          const png = readPng(await got.body());
          const s = png.width;
          const at = (x, y) => [...png.rgb.subarray(3 * (y * s + x), 3 * (y * s + x) + 3)].join();
          assert.equal(at(s >> 1, s >> 1), "170,0,0", `the middle of ${name}`);
          assert.deepEqual([at(0, 0), at(s - 1, 0), at(0, s - 1), at(s - 1, s - 1)], Array(4).fill("0,0,0"));
        } else {
          assert.match(await got.text(), /^<svg[^>]*>[\s\S]*fill="#aa0000"/, `${name}: the red heart`);
        }
      }
    } finally {
      await context.close();
    }
  });
});
