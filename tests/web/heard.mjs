// What the recorder heard (servers.mjs): the capture's samples on the monotonic clock, the game's
// speaker log on the same clock, the page's audio clock as it reports it, and the tones, onsets
// and stops found in the capture.
import { readFileSync } from "node:fs";
import { TimerHz, TuneOpening } from "./facts.mjs";
import { SampleRate } from "./servers.mjs";

export { TimerHz, TuneOpening };

// A script for the page before its own: each AudioContext made, when, and its clocks every 20 ms
// ([page ms, currentTime, getOutputTimestamp's contextTime and performanceTime, outputLatency,
// baseLatency]), and each change of visibility ([page ms, state]), in window.listening.
export function watchAudio() {
  const seen = { contexts: [], audio: [], visibility: [] };
  window.listening = seen;
  const Base = window.AudioContext;
  if (Base) {
    window.AudioContext = class extends Base {
      constructor(...args) {
        super(...args);
        seen.contexts.push(performance.now());
        const poll = () => {
          if (this.state === "closed") return;
          const o = this.getOutputTimestamp();
          seen.audio.push([performance.now(), this.currentTime, o.contextTime, o.performanceTime,
                           this.outputLatency, this.baseLatency]);
          setTimeout(poll, 20);
        };
        poll();
      }
    };
  }
  document.addEventListener("visibilitychange", () =>
    seen.visibility.push([performance.now(), document.visibilityState]));
}

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// When each sample reached the recorder. A block's last sample arrived no earlier than its stamp
// says (the recorder may have been late to read it); so per second of capture the earliest
// stamp, against the sample count, is the sink's own pace. A line through those gives the sink's
// rate against the system clock, the earliest stamps the offset from second to second.
// spreadMs: how far those earliest stamps stray from the line, the clock's own uncertainty.
export class CaptureClock {
  // origin: the monotonic ns (a BigInt) that times count from, within a double's exact range.
  constructor(stampsText, origin, window = SampleRate) {
    const stamps = stampsText.trim().split("\n").map((l) => {
      const [bytes, ns] = l.split(" ");
      return [Number(bytes) / 4, Number(BigInt(ns) - origin)];
    });
    this.window = window;
    this.period = 1e9 / SampleRate;
    for (let pass = 0; pass < 2; ++pass) {  // the second against the sink's own pace
      const lowest = new Map();
      for (const [end, at] of stamps) {
        const value = at - end * this.period, k = Math.floor(end / window);
        if (!lowest.has(k) || value < lowest.get(k)[0]) lowest.set(k, [value, end]);
      }
      this.offsets = new Map([...lowest].map(([k, [v]]) => [k, v]));
      const points = [...lowest.values()].map(([v, e]) => [e, v + e * this.period]);
      if (points.length > 2) {
        const mx = points.reduce((s, [x]) => s + x, 0) / points.length;
        const my = points.reduce((s, [, y]) => s + y, 0) / points.length;
        let sxy = 0, sxx = 0;
        for (const [x, y] of points) { sxy += (x - mx) * (y - my); sxx += (x - mx) ** 2; }
        this.period = sxy / sxx;
        const c = my - this.period * mx;
        const residuals = points.map(([x, y]) => Math.abs(y - c - this.period * x) / 1e6);
        this.spreadMs = median(residuals);
        this.worstMs = Math.max(...residuals);
      }
    }
    this.keys = [...this.offsets.keys()].sort((a, b) => a - b);
  }

  // Monotonic ns (after the origin) of sample `index` (fractional).
  at(index) {
    const centre = index / this.window - 0.5, keys = this.keys;
    let j = 0;
    while (j < keys.length && keys[j] <= centre) ++j;
    let offset;
    if (j === 0 || j === keys.length) offset = this.offsets.get(keys[Math.min(j, keys.length - 1)]);
    else {
      const [k0, k1] = [keys[j - 1], keys[j]], w = (centre - k0) / (k1 - k0);
      offset = this.offsets.get(k0) * (1 - w) + this.offsets.get(k1) * w;
    }
    return offset + index * this.period;
  }

  // The sample at monotonic ns t.
  index(t) {
    let lo = 0, hi = 1 << 30;
    while (hi - lo > 1) {
      const mid = Math.floor((lo + hi) / 2);
      if (this.at(mid) <= t) lo = mid; else hi = mid;
    }
    return lo;
  }

  driftPpm() { return (this.period * SampleRate / 1e9 - 1) * 1e6; }
}

// The capture as floats and its clock; monotonic times are ns after `origin` (a BigInt).
export function readCapture({ raw, stamps }, origin) {
  const bytes = readFileSync(raw);
  const samples = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));
  return { samples, clock: new CaptureClock(readFileSync(stamps, "utf8"), origin) };
}

// The page's clock on the monotonic one. Chromium's performance.now() counts from the
// navigation's start on CLOCK_MONOTONIC, which CDP's Performance.getMetrics gives
// (NavigationStart, seconds); a bracketed read of performance.now() from here checks it, and
// stands in when the two disagree. tab: { send(method, params), evaluate(fn) } over CDP.
export async function pageClock(tab, origin) {
  await tab.send("Performance.enable");
  const { metrics } = await tab.send("Performance.getMetrics");
  const start = metrics.find((m) => m.name === "NavigationStart").value * 1e9 - Number(origin);
  let best = null;
  for (let i = 0; i < 40; ++i) {
    const a = process.hrtime.bigint();
    const ms = await tab.evaluate(() => performance.now());
    const b = process.hrtime.bigint();
    const rtt = Number(b - a) / 1e6;
    const mid = (Number(a - origin) + Number(b - origin)) / 2 - ms * 1e6;
    if (!best || rtt < best.rtt) best = { rtt, mid };
  }
  const checkMs = (start - best.mid) / 1e6, boundMs = best.rtt / 2;
  const zero = Math.abs(checkMs) <= boundMs ? start : best.mid;
  return {
    ns: (pageMs) => zero + pageMs * 1e6,
    // Navigation start minus the bracket's midpoint, and the bracket's half width (ms).
    checkMs, boundMs,
  };
}

// The game's speaker log ([ms after origin, divisor]) as changes only: [monotonic ns, divisor,
// page ms].
export function changes(log, originMs, clock) {
  const out = [];
  for (const [ms, divisor] of log) {
    if (out.length && out.at(-1)[1] === divisor) continue;
    out.push([clock.ns(originMs + ms), divisor, originMs + ms]);
  }
  return out;
}

// Where |x| crosses level between samples i - 1 and i, interpolated.
function crossing(x, i, level) {
  const a = Math.abs(x[i - 1]), b = Math.abs(x[i]);
  return b !== a ? i - 1 + (level - a) / (b - a) : i;
}

// The first rise of |x| through level in [begin, end) after `quiet` samples below it.
export function onset(x, level, begin, end, quiet) {
  let run = 0;
  for (let i = Math.max(begin - quiet, 1); i < Math.min(end, x.length); ++i) {
    if (Math.abs(x[i]) >= level) {
      if (run >= quiet && i >= begin) return crossing(x, i, level);
      run = 0;
    } else ++run;
  }
  return null;
}

// The last fall of |x| through level before sample i, looking back `limit` samples.
export function stopBefore(x, level, i, limit) {
  for (let j = Math.floor(i) - 1; j > Math.max(Math.floor(i) - limit, 1); --j) {
    if (Math.abs(x[j - 1]) >= level && level > Math.abs(x[j])) return crossing(x, j, level);
  }
  return null;
}

// Sound or quiet in each millisecond of [begin, end): whether |x| reaches level.
export function loudness(x, level, begin, end) {
  const block = SampleRate / 1000, n = Math.max(0, Math.floor((end - begin) / block));
  const on = new Uint8Array(n);
  for (let b = 0; b < n; ++b) {
    for (let i = begin + b * block; i < begin + (b + 1) * block; ++i) {
      if (Math.abs(x[i]) >= level) { on[b] = 1; break; }
    }
  }
  return on;
}

// The half periods in [begin, end): [start sample, length in samples] between crossings of zero
// (with hysteresis, so that the filter's ringing in a silence makes none).
export function halfPeriods(x, begin, end, hysteresis) {
  const out = [];
  let sign = 0, last = null;
  for (let i = Math.max(begin, 1); i < Math.min(end, x.length); ++i) {
    const s = x[i] > hysteresis ? 1 : x[i] < -hysteresis ? -1 : 0;
    if (s === 0 || s === sign) continue;
    if (sign !== 0) {
      // Interpolated crossing of zero between the last sample of the other sign and this one.
      let j = i;
      while (j > 1 && Math.sign(x[j - 1]) === s) --j;
      const at = x[j] !== x[j - 1] ? j - 1 + x[j - 1] / (x[j - 1] - x[j]) : j;
      if (last !== null) out.push([last, at - last]);
      last = at;
    }
    sign = s;
  }
  return out;
}

// The game's tones (Hz, 0 for silence) from time a to b (ns), from its changes.
export function tonesBetween(game, a, b, timerHz) {
  const hz = new Set();
  let current = 0;
  for (const [t, divisor] of game) {
    if (t > b) break;
    if (t <= a) current = divisor;
    else hz.add(divisor ? timerHz / divisor : 0);
  }
  hz.add(current ? timerHz / current : 0);
  return [...hz];
}

// Of a stretch of capture's half periods (halfPeriods), those that are sound (shorter than
// longestMs): how many ms of them match none of the tones `expected` (Hz) within `tolerance`, and
// how many match one; and the most common other tone (Hz, to 10 Hz).
export function judge(halves, expected, { tolerance = 0.03, longestMs = 5 } = {}) {
  let other = 0, matching = 0;
  const others = new Map();
  for (const [, length] of halves) {
    const ms = (length * 1000) / SampleRate;
    if (ms > longestMs) continue;
    const hz = 500 / ms;
    if (expected.some((f) => f > 0 && Math.abs(hz / f - 1) < tolerance)) matching += ms;
    else {
      other += ms;
      const k = Math.round(hz / 10) * 10;
      others.set(k, (others.get(k) ?? 0) + ms);
    }
  }
  const mostly = [...others].sort((a, b) => b[1] - a[1])[0]?.[0] ?? null;
  return { other, matching, mostly };
}
