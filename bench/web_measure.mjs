// The browser build's budgets in headless Chromium: size gzipped, navigation to the first
// question, the renderer's CPU at a question and during the tune (with the audio service), the
// tick's lateness and drops, and the sound against the tick schedule. Medians of RUNS runs.
//   node bench/web_measure.mjs WEBDIR [RUNS]
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { chromium } from "../tests/web/node_modules/playwright-core/index.mjs";
import { serve } from "../tests/web/server.mjs";

const [webDir, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 5);
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };
const quantile = (v, q) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.floor(q * v.length))];
const f = (x, d = 2) => x.toFixed(d);

// Size: everything the page loads, each file gzipped at the best level.
const shipped = readdirSync(webDir).filter((n) => /\.(html|js|css|wasm)$/.test(n));
let raw = 0, packed = 0;
for (const name of shipped) {
  const bytes = readFileSync(join(webDir, name));
  raw += bytes.length;
  packed += gzipSync(bytes, { level: 9 }).length;
}
console.log(`size: ${shipped.length} files, ${f(raw / 1024, 1)} KB, ${f(packed / 1024, 1)} KB gzipped (budget 150)`);

const server = await serve(webDir);
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
                                        args: ["--autoplay-policy=no-user-gesture-required"] });
const cdp = await browser.newBrowserCDPSession();
const cpuTimes = async () => {
  const { processInfo } = await cdp.send("SystemInfo.getProcessInfo");
  const sum = (wanted) => processInfo.filter((p) => wanted(p.type)).reduce((s, p) => s + p.cpuTime, 0);
  return { renderer: sum((t) => t === "renderer"), utility: sum((t) => /audio/i.test(t)) };
};
const cpuOver = async (page, seconds) => {
  const a = await cpuTimes();
  const t = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const b = await cpuTimes();
  const wall = (Date.now() - t) / 1000;
  return { renderer: (100 * (b.renderer - a.renderer)) / wall, utility: (100 * (b.utility - a.utility)) / wall };
};

const first = [], idle = [], match = [], lateness = [], dropped = [], soundError = [];
for (let run = 0; run < runs; ++run) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.paramoro?.log.firstPresent != null);
  first.push(await page.evaluate(() => window.paramoro.log.firstPresent));
  await page.waitForTimeout(1000);
  idle.push((await cpuOver(page, 10)).renderer);
  for (const a of ["y", "Ann", "y", "4", "Bob", "Carl", "Dave", "Ernie", "Fay", "Gwen", "Heidi", "y"]) {
    await page.keyboard.type(a);
    await page.keyboard.press("Enter");
  }
  await page.waitForFunction(() => window.paramoro.log.speaker.some(([, d], i, log) =>
    d === 2032 && log[i - 1]?.[1] === 0), null, { timeout: 60000, polling: 250 });
  const cpu = await cpuOver(page, 10);
  match.push(cpu.renderer + cpu.utility);
  const got = await page.evaluate(() => {
    const s = window.paramoro.speaker;
    return { ticks: window.paramoro.log.ticks, log: window.paramoro.log.speaker, sent: s.sent,
             late: s.late, rate: s.context.sampleRate };
  });
  // Lateness and drops over the whole run with ticks, all of it visible.
  const ticks = got.ticks;
  lateness.push(median(ticks.map(([, late]) => late)));
  let gaps = 0;
  for (let i = 1; i < ticks.length; ++i) gaps += ticks[i][0] - ticks[i - 1][0] - 1;
  dropped.push(gaps);
  // Each change the worklet was sent (the tune's are stamped on the tick schedule): its audio
  // frame against its page time, from the first.
  const sent = got.sent;
  const errs = sent.map(([frame, , ms]) =>
    Math.abs(((frame - sent[0][0]) * 1000) / got.rate - (ms - sent[0][2])));
  soundError.push(Math.max(...errs));
  console.log(`run ${run + 1}: first question ${f(first.at(-1), 1)} ms, idle ${f(idle.at(-1), 3)} %, match ${f(match.at(-1))} % (renderer ${f(cpu.renderer)} + audio service ${f(cpu.utility)}), tick lateness median ${f(lateness.at(-1), 3)} ms p99 ${f(quantile(ticks.map((t) => t[1]), 0.99), 2)} ms, dropped ${gaps} of ${ticks.length}, sound off schedule by at most ${f(soundError.at(-1), 3)} ms, ${got.late} of ${sent.length} changes late at the worklet`);
  await context.close();
}
console.log(`median of ${runs}: first question ${f(median(first), 1)} ms (budget 150), CPU at a question ${f(median(idle), 3)} % (0.5), during the tune ${f(median(match))} % (3), tick lateness ${f(median(lateness), 3)} ms (1), dropped ${median(dropped)} (0), sound off schedule ${f(median(soundError), 3)} ms (2)`);
await browser.close();
await server.close();
