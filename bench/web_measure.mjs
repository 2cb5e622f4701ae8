// The browser build's budgets in headless Chromium: size gzipped, navigation to the first
// question, the processor taken by all of Chromium's processes at a question (before any key and
// after keys have been typed, when the sound has been started) and during the tune, the tick's
// lateness and drops, and the sound against the tick schedule. Medians of RUNS runs.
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
// Every process of the browser, the GPU, network and audio services among them: a process that
// ends inside the window still counts, by what it had taken at the start.
const cpuTimes = async () => {
  const { processInfo } = await cdp.send("SystemInfo.getProcessInfo");
  return new Map(processInfo.map((p) => [p.id, { type: p.type, cpu: p.cpuTime }]));
};
const cpuOver = async (page, seconds) => {
  const a = await cpuTimes();
  const t = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const b = await cpuTimes();
  const wall = (Date.now() - t) / 1000;
  const share = { all: 0, renderer: 0, audio: 0 };
  for (const [id, p] of b) {
    const used = (100 * (p.cpu - (a.get(id)?.cpu ?? 0))) / wall;
    share.all += used;
    if (p.type === "renderer") share.renderer += used;
    if (/audio/i.test(p.type)) share.audio += used;
  }
  return share;
};
const Window = 20;

const first = [], idle = [], typed = [], match = [], lateness = [], dropped = [], soundError = [];
const parts = (c) => `renderer ${f(c.renderer)} + audio service ${f(c.audio)} + others ${f(c.all - c.renderer - c.audio)}`;
for (let run = 0; run < runs; ++run) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.paramoro?.log.firstPresent != null);
  first.push(await page.evaluate(() => window.paramoro.log.firstPresent));
  await page.waitForTimeout(1000);
  const atFirst = await cpuOver(page, Window);
  idle.push(atFirst.all);
  const answers = ["y", "Ann", "y", "4", "Bob", "Carl", "Dave", "Ernie", "Fay", "Gwen", "Heidi", "y"];
  const type = async (list) => { for (const a of list) { await page.keyboard.type(a); await page.keyboard.press("Enter"); } };
  // Keys typed: the sound has started, and the device is let go after a silence.
  await type(answers.slice(0, 2));
  await page.waitForFunction(() => window.paramoro.speaker?.ready);
  await page.waitForFunction(() => window.paramoro.speaker.context.state === "suspended", null,
                             { timeout: 10000 });
  const afterKeys = await cpuOver(page, Window);
  typed.push(afterKeys.all);
  await type(answers.slice(2));
  await page.waitForFunction(() => window.paramoro.log.speaker.some(([, d], i, log) =>
    d === 2032 && log[i - 1]?.[1] === 0), null, { timeout: 60000, polling: 250 });
  const cpu = await cpuOver(page, Window);
  match.push(cpu.all);
  const got = await page.evaluate(() => {
    const s = window.paramoro.speaker;
    return { ticks: window.paramoro.log.ticks, log: window.paramoro.log.speaker, sent: s.sent,
             late: s.late, rate: s.context.sampleRate, starts: s.starts };
  });
  // Lateness and drops over the whole run with ticks, all of it visible.
  const ticks = got.ticks;
  lateness.push(median(ticks.map(([, late]) => late)));
  let gaps = 0;
  for (let i = 1; i < ticks.length; ++i) gaps += ticks[i][0] - ticks[i - 1][0] - 1;
  dropped.push(gaps);
  // Each change the worklet was sent since the device last started (the audio clock stands
  // still while it is let go): its audio frame against its page time, from the first.
  const since = got.starts.at(-1)[0];
  const sent = got.sent.filter(([, , ms]) => ms >= since);
  const errs = sent.map(([frame, , ms]) =>
    Math.abs(((frame - sent[0][0]) * 1000) / got.rate - (ms - sent[0][2])));
  soundError.push(Math.max(...errs));
  console.log(`run ${run + 1}: first question ${f(first.at(-1), 1)} ms, at a question ${f(idle.at(-1), 3)} % (${parts(atFirst)}), after keys ${f(typed.at(-1), 3)} % (${parts(afterKeys)}), match ${f(match.at(-1))} % (${parts(cpu)}), tick lateness median ${f(lateness.at(-1), 3)} ms p99 ${f(quantile(ticks.map((t) => t[1]), 0.99), 2)} ms, dropped ${gaps} of ${ticks.length}, sound off schedule by at most ${f(soundError.at(-1), 3)} ms, ${got.late} of ${sent.length} changes late at the worklet`);
  await context.close();
}
const range = (v, d = 2) => `${f(median(v), d)} (${f(Math.min(...v), d)}-${f(Math.max(...v), d)})`;
console.log(`median of ${runs}, all of Chromium's processes over ${Window} s: first question ${range(first, 1)} ms (budget 150), CPU at a question before any key ${range(idle, 3)} %, after keys ${range(typed, 3)} % (0.3), during the tune ${range(match)} % (2.5), tick lateness ${f(median(lateness), 3)} ms (1), dropped ${median(dropped)} (0), sound off schedule ${f(median(soundError), 3)} ms (2)`);
await browser.close();
await server.close();
