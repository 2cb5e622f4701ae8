// The game in a page: loads the wasm build, gives it the page's clock, keys, picture, speaker and
// printer (the host that Host.js calls), and runs it. The page around it is web/page.js.
import ParamoroCore from "./paramoro-core.js";
/** @typedef {import("./paramoro-core.js").Core} Core */
/** @typedef {import("./paramoro-core.js").Facts} Facts */
/** @typedef {import("./paramoro-core.js").Host} Host */

// The audio device's buffer: the browser's smallest. Through a sound server a larger one adds
// its whole length again to the lag (measured here: 47 ms from a change to its sound with the
// smallest, 79 ms with 20 ms asked for), for a processor's share that did not measurably differ.
const AudioLatencyHint = "interactive";
// A change reaches the audio thread this long before the device renders its frame, beyond what
// the device itself holds.
const SoundMarginMs = 8;
// The speaker's clock is mapped onto the device's output clock this often; a small difference
// is slewed out, a large one (the device stalled or restarted) taken at once.
const SyncEveryMs = 500, SlewMs = 1, JumpMs = 10;
// Silent this long, the audio device is let go: no processor for silence.
const IdleSuspendMs = 2000;
const MaxLog = 200000;

// Keys the browser keeps: the game never sees them, and they keep their usual meaning. Tab moves
// the focus between the game and the page's controls: no question takes it, and where the game
// waits for any key, any other does.
function leftToBrowser(e) {
  const ctrl = e.ctrlKey || e.metaKey;
  if (e.metaKey || (e.code === "Tab" && !ctrl && !e.altKey)) return true;
  if (["F5", "F11", "F12"].includes(e.code)) return true;
  if (ctrl && ["KeyL", "KeyT", "KeyW", "KeyN", "KeyR", "KeyQ", "Tab", "PageUp", "PageDown"]
    .includes(e.code)) return true;
  if (ctrl && e.shiftKey && ["KeyI", "KeyJ", "KeyC"].includes(e.code)) return true;
  return e.altKey && ["Tab", "F4", "ArrowLeft", "ArrowRight"].includes(e.code);
}

// What the page's own keys do instead of reaching the game: the desktop's capture keys, F9 for
// its screenshot's Ctrl+F5 (a reload in browsers).
const PageKeys = { F6: "sound", F7: "video", F9: "screenshot" };
export function pageKey(e) {
  if (e.ctrlKey && !e.altKey && !e.shiftKey && PageKeys[e.code]) return PageKeys[e.code];
  if (e.altKey && !e.ctrlKey && (e.code === "Enter" || e.code === "NumpadEnter")) return "fullscreen";
  return null;
}

// The speaker: an AudioWorklet running the synthesizer. A change the game makes at page time t is
// heard at t + lagMs: the page clock is mapped onto the device's own output clock
// (getOutputTimestamp), again and again while it runs and afresh whenever it starts. While the
// speaker cannot be heard (the page hidden or muted, the device let go after a silence) nothing is
// queued: when it can be heard again it sounds what the game sounds then. While a video takes its
// sound (take()), the device runs through silences and with Music off, only the player's volume
// muted.
// A PNG with its pixels' density (pixels a metre across and down) in a pHYs chunk after IHDR, in
// place of any the browser wrote.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  for (let k = 0; k < 8; ++k) n = n & 1 ? 0xEDB88320 ^ (n >>> 1) : n >>> 1;
  return n >>> 0;
});
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}
function withDensity(png, [x, y]) {
  const chunk = new Uint8Array(21);
  const view = new DataView(chunk.buffer);
  view.setUint32(0, 9);
  chunk.set([0x70, 0x48, 0x59, 0x73], 4);  // pHYs
  view.setUint32(8, x);
  view.setUint32(12, y);
  chunk[16] = 1;  // per metre
  view.setUint32(17, crc32(chunk.subarray(4, 17)));
  const parts = [png.subarray(0, 8)];
  for (let at = 8; at < png.length;) {
    const end = at + 12 + new DataView(png.buffer, png.byteOffset + at).getUint32(0);
    const type = String.fromCharCode(...png.subarray(at + 4, at + 8));
    if (type !== "pHYs") parts.push(png.subarray(at, end));
    if (type === "IHDR") parts.push(chunk);
    at = end;
  }
  return new Blob(parts, { type: "image/png" });
}

class Speaker {
  constructor(base, wasm, record) {
    // Created from a key or a click, as browsers want: the context starts there.
    this.context = new AudioContext({ latencyHint: AudioLatencyHint });
    this.rate = this.context.sampleRate;
    this.capture = record ? [] : null;
    this.sent = [];  // [frame, divisor, page time] of each change, for tests and measurements
    this.late = 0;  // changes that reached the worklet after their frame
    this.lateMs = 0;  // the latest of them, by how much
    this.starts = [];  // page times at which the device ran again, and the lag then
    this.divisor = 0;  // what the game sounds now
    this.heldFrom = 0;  // what it sounded before the first held change
    this.changedMs = performance.now();
    this.held = [];  // changes made while the device was starting: [page time, divisor]
    this.shown = true;
    this.muted = false;
    this.taken = null;  // the video's end of the sound while one records
    this.ready = false;  // the device runs and its clock is mapped
    this.offset = 0;  // audio time heard at page time 0, in seconds
    this.lagMs = 0;
    this.syncedMs = -Infinity;
    this.idleTimer = null;
    this.suspendTimer = null;
    this.node = null;
    this.volume = new GainNode(this.context);
    this.volume.connect(this.context.destination);
    this.opened = this.context.audioWorklet.addModule(new URL("speaker-worklet.js", base)).then(() => {
      this.node = new AudioWorkletNode(this.context, "pc-speaker", {
        numberOfInputs: 0, outputChannelCount: [1], processorOptions: { wasm, record },
      });
      this.node.port.onmessage = (e) => {
        if (e.data.late !== undefined) {
          ++this.late;
          this.lateMs = Math.max(this.lateMs, ((e.data.at - e.data.late) * 1000) / this.rate);
        }
        else this.capture?.push(e.data);
      };
      this.node.connect(this.volume);
      this.update();
    });
  }

  // From the page: whether it is shown, and whether the player has muted it.
  setAudible(shown, muted) {
    this.shown = shown;
    this.muted = muted;
    this.volume.gain.value = muted ? 0 : 1;
    this.update();
  }

  // Whether anyone takes the sound: the player, or a video being recorded.
  carried() {
    return this.shown && (!this.muted || this.taken !== null);
  }

  // The worklet's output for a video, from now on: the device runs while it is taken.
  take() {
    if (this.taken === null) {
      this.taken = new MediaStreamAudioDestinationNode(this.context, { channelCount: 1 });
      this.node.connect(this.taken);
    }
    this.update();
    return this.taken.stream;
  }

  untake() {
    if (this.taken === null) return;
    this.node.disconnect(this.taken);
    this.taken = null;
    this.armIdle();
    this.update();
  }

  // A key or a click: a tone may be coming, so the device is started ahead of it.
  wake() {
    this.changedMs = performance.now();
    this.update();
  }

  tone(pageMs, divisor) {
    if (this.held.length === 0) this.heldFrom = this.divisor;
    this.divisor = divisor;
    this.changedMs = pageMs;
    if (this.ready) {
      // Mapped afresh only between the game's bursts of changes, so that the changes of one tick
      // keep their spacing exactly.
      if (!this.inBurst) {
        this.inBurst = true;
        queueMicrotask(() => { this.inBurst = false; });
        this.sync();
      }
      this.post(this.frameAt(pageMs), divisor, pageMs);
    } else if (this.carried()) {
      // A device that never starts keeps only the last second's changes: older ones are long due.
      while (this.held.length > 0 && this.held[0][0] < pageMs - 1000) this.heldFrom = this.held.shift()[1];
      this.held.push([pageMs, divisor]);
      this.update();
    }
    this.armIdle();
  }

  // Runs the device when it should run, lets it go when it should not.
  update() {
    const wanted = this.carried() && this.node !== null && (this.taken !== null || !this.idle());
    if (wanted && !this.ready && !this.starting) this.start();
    if (!wanted && (this.ready || this.starting)) this.stop();
  }

  idle() {
    return this.divisor === 0 && performance.now() - this.changedMs >= IdleSuspendMs;
  }

  armIdle() {
    clearTimeout(this.idleTimer);
    if (this.divisor === 0) this.idleTimer = setTimeout(() => this.update(), IdleSuspendMs + 50);
  }

  async start() {
    clearTimeout(this.suspendTimer);
    const attempt = this.starting = {};
    await this.context.resume();
    // The context may say it runs some time before its device does: wait for the output clock.
    const first = this.context.getOutputTimestamp();
    while (this.starting === attempt) {
      await new Promise((resolve) => setTimeout(resolve, 5));
      const t = this.context.getOutputTimestamp();
      if (t.contextTime > first.contextTime && t.performanceTime > 0) break;
    }
    // How far the device renders ahead of what is heard, which every change must beat: it
    // renders in bursts, so the most over a few of them; and a change posted just after a burst
    // began waits for the next, so at least a burst (some browsers' output timestamp is only the
    // render clock shifted back, which tells nothing of the bursts).
    let aheadMs = 0, last = this.context.currentTime;
    for (let i = 0; i < 12 && this.starting === attempt; ++i) {
      const t = this.context.getOutputTimestamp(), rendered = this.context.currentTime;
      aheadMs = Math.max(aheadMs, (rendered - t.contextTime) * 1000 - (performance.now() - t.performanceTime),
                         (rendered - last) * 1000);
      last = rendered;
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    if (this.starting !== attempt) return;
    this.starting = null;
    this.ready = true;
    this.sync(true);
    this.lagMs = aheadMs + SoundMarginMs;
    this.starts.push([performance.now(), this.lagMs]);
    // Anything the synthesizer still holds is from before the device stopped.
    this.node.port.postMessage("reset");
    // The held changes already due are summed up by what they left sounding, from now on.
    const now = performance.now();
    let i = 0, state = this.held.length > 0 ? this.heldFrom : this.divisor;
    while (i < this.held.length && this.held[i][0] <= now) state = this.held[i++][1];
    this.post(this.frameAt(now), state, now);
    for (; i < this.held.length; ++i) this.post(this.frameAt(this.held[i][0]), this.held[i][1], this.held[i][0]);
    this.held.length = 0;
    this.armIdle();
  }

  // The device holds what it has rendered and plays it when it runs again: so it is silenced
  // first, and let go once that silence has reached the output.
  stop() {
    const wasRunning = this.ready;
    this.starting = null;
    this.ready = false;
    this.held.length = 0;
    clearTimeout(this.suspendTimer);
    if (!wasRunning) {
      this.context.suspend();
      return;
    }
    this.node.port.postMessage("reset");
    this.suspendTimer = setTimeout(() => {
      if (!this.ready && !this.starting) this.context.suspend();
    }, this.lagMs + 2 * SoundMarginMs);
  }

  // The output clock against the page clock: a pair of times at which the same sample is heard.
  sync(force = false) {
    const now = performance.now();
    if (!force && now - this.syncedMs < SyncEveryMs) return;
    this.syncedMs = now;
    const t = this.context.getOutputTimestamp();
    if (!(t.performanceTime > 0)) return;
    const target = t.contextTime - t.performanceTime / 1000;
    const error = (target - this.offset) * 1000;
    // A large difference is believed when the next reading agrees: one reading alone may be a
    // glitch of a loaded machine.
    const jump = Math.abs(error) > JumpMs;
    if (force || (jump && this.jumpSeen)) this.offset = target;
    else if (!jump) this.offset += Math.max(-SlewMs, Math.min(SlewMs, error)) / 1000;
    this.jumpSeen = jump && !force;
  }

  frameAt(pageMs) {
    return Math.round(((pageMs + this.lagMs) / 1000 + this.offset) * this.rate);
  }

  post(frame, divisor, pageMs) {
    if (this.sent.length < MaxLog) this.sent.push([frame, divisor, pageMs]);
    this.node.port.postMessage([frame, divisor]);
  }

  close() {
    clearTimeout(this.idleTimer);
    clearTimeout(this.suspendTimer);
    this.starting = null;
    this.ready = false;
    this.context.close();
  }
}

export class Paramoro {
  // screen: a canvas that always holds the exact picture (sized to the game's screen once loaded).
  // Callbacks: presented() after each new picture, texts(lines) when the words on the screen
  // change, printed({dots, bytes}) for each ejected sheet, printerSelected() -> bool.
  /**
   * @param {{ screen: HTMLCanvasElement, presented?: () => void, texts?: (lines: string[]) => void,
   *           printed?: (sheet: { dots: Int32Array, bytes: Uint8Array }) => void,
   *           printerSelected?: () => boolean, base?: string }} options
   */
  constructor({ screen, presented = () => {}, texts = () => {}, printed = () => {},
                printerSelected = () => false, base = import.meta.url }) {
    this.base = base;
    this.screen = screen;
    this.context2d = screen.getContext("2d", { willReadFrequently: true });
    this.presented = presented;
    this.texts = texts;
    this.printed = printed;
    this.printerSelected = printerSelected;
    this.inputs = [];
    this.wakeUp = null;
    this.timer = null;
    this.speaker = null;
    this.divisor = 0;
    this.hidden = document.visibilityState === "hidden";
    this.muted = false;
    this.running = false;
    // The run's clock: the page's, aheadMs ahead once a replay has skipped; while it skips
    // (fast), it stands at fast.at and moves only when the game waits.
    this.aheadMs = 0;
    this.fast = null;
    this.lastError = "";
    // ?record-audio: the page keeps what the worklet plays, for the sound's tests.
    this.recordAudio = new URLSearchParams(location.search).has("record-audio");
    // What tests and measurements read.
    this.log = { speaker: [], ticks: [], firstPresent: null };
    document.addEventListener("visibilitychange", () => this.visibility());
    // Closing or reloading the page ends the run and its sound at once.
    addEventListener("pagehide", () => {
      this.stopping = true;
      this.wake();
      this.silence();
    });
  }

  // Fetches the document and the two modules. A document that cannot be had is simply absent, and
  // the game says so itself.
  async load() {
    const fetchBytes = async (name) => {
      try {
        const response = await fetch(new URL(name, this.base));
        return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
      } catch {
        return null;
      }
    };
    const [doc, speakerWasm, core] = await Promise.all([
      fetchBytes("Paramoro.doc"),
      fetchBytes("speaker.wasm"),
      WebAssembly.compileStreaming(fetch(new URL("paramoro-core.wasm", this.base))),
    ]);
    this.speakerWasm = speakerWasm;
    /** @type {Core} */
    this.module = await ParamoroCore({
      host: this.host(),
      locateFile: (name) => new URL(name, this.base).href,
      instantiateWasm: (imports, done) => {
        WebAssembly.instantiate(core, imports).then((instance) => done(instance, core));
        return {};
      },
      print: (line) => console.log(line),
      printErr: (line) => {
        this.lastError = line;
        console.error(line);
      },
    });
    if (doc) this.module.FS.writeFile("/Paramoro.doc", doc);
    this.codeBuffer = this.module._paramoro_code_buffer();
    // What the game owns and the page must not retype: the screen, the inputs and their modifier
    // bits, the queue's and the code's sizes, the paper, the screenshots' names (PageFacts.cpp).
    /** @type {Facts} */
    this.facts = JSON.parse(this.module.UTF8ToString(this.module._paramoro_facts()));
    const { width, height } = this.facts.screen;
    [this.screen.width, this.screen.height] = [width, height];
    this.picture = this.context2d.createImageData(width, height);
    this.pixels32 = new Uint32Array(this.picture.data.buffer);
  }

  // One run of the game; resolves with its exit code.
  run({ withoutMusic = false } = {}) {
    return this.runCalling("paramoro_run", ["number"], [withoutMusic ? 1 : 0]);
  }

  // A run that plays a recording again (its text), from its start; resolves with its exit code
  // (2 when the text is no recording, the reason in lastError).
  replay(text) {
    return this.runCalling("paramoro_replay", ["string"], [text]);
  }

  async runCalling(name, types, values) {
    this.inputs.length = 0;
    this.stopping = false;
    this.running = true;
    this.fast = null;
    this.aheadMs = 0;
    try {
      return await this.module.ccall(name, "number", types, values, { async: true });
    } finally {
      this.running = false;
      this.fast = null;
      this.cancelWait();
    }
  }

  // ---- Recordings: the current (or last) run's as text; whether a text is one this build plays
  // (the reason in lastError when not), and when its match display begins (ms from its start).
  recording() {
    return this.module.UTF8ToString(this.module._paramoro_recording());
  }

  recordingValid(text) {
    this.lastError = "";
    return this.module.ccall("paramoro_recording_check", "number", ["string"], [text]) === 1;
  }

  matchMs(text) {
    return this.module.ccall("paramoro_recording_match_ms", "number", ["string"], [text]);
  }

  // Runs the game's clock ahead, silently, until `ms` after the run's start: the game passes the
  // time as fast as it can draw, then plays on in real time from there.
  skipTo(ms) {
    if (!this.running || this.fast) return;
    const now = this.now();
    if (this.origin + ms <= now) return;
    this.fast = { at: now, until: this.origin + ms };
    this.speaker?.tone(performance.now(), 0);
    this.wake();
  }

  now() {
    return this.fast ? this.fast.at : performance.now() + this.aheadMs;
  }

  // ---- Captures. The speaker's sound as a WAV file, rendered by the game's own synthesizer from
  // its changes: start, then stop() gives the file's bytes.
  startSoundCapture() {
    this.module._paramoro_sound_capture_start();
  }

  stopSoundCapture() {
    const length = this.module._paramoro_sound_capture_stop();
    const at = this.module._paramoro_sound_capture_bytes();
    return this.module.HEAPU8.slice(at, at + length);
  }

  // The last file's tone changes and end, as text ("NANOS DIVISOR" lines, "end NANOS").
  soundCaptureTrack() {
    return this.module.UTF8ToString(this.module._paramoro_sound_capture_track());
  }

  // The speaker's sound as a stream for a video (null without Web Audio); the device keeps running
  // until untakeSound(), whatever Music and the silences.
  async takeSound() {
    this.startSound();
    const speaker = this.speaker;
    if (!speaker) return null;
    try {
      await speaker.opened;
    } catch {
      return null;
    }
    return this.speaker === speaker ? speaker.take() : null;
  }

  untakeSound() {
    this.speaker?.untake();
  }

  // A keydown event: true when it went to the game (the page then prevents its default).
  key(e) {
    if (leftToBrowser(e) || pageKey(e) || !this.module || !this.running) return false;
    // An input method at work: its text comes as input events.
    if (e.isComposing || e.keyCode === 229) return false;
    // A phone's keyboard names no physical key, only what it is.
    const code = e.code || ({ Enter: "Enter", Backspace: "Backspace" })[e.key] || "";
    // Keys the PC did not have are the browser's (the game's table says which).
    this.module.stringToUTF8(code, this.codeBuffer, this.facts.codeSize);
    if (!this.module._paramoro_pc_key()) return false;
    this.startSound();
    // AltGr types characters; on some systems it also reports Ctrl and Alt.
    const altGraph = e.getModifierState("AltGraph");
    const bit = this.facts.modifier;
    let modifiers = 0;
    if (e.shiftKey) modifiers |= bit.shift;
    if (e.ctrlKey && !altGraph) modifiers |= bit.ctrl;
    if (e.altKey && !altGraph) modifiers |= bit.alt;
    if (e.getModifierState("NumLock")) modifiers |= bit.numLock;
    if (e.repeat) modifiers |= bit.repeat;
    // key is the typed character when it is one; names such as "Enter" type nothing.
    const text = [...e.key].length === 1 ? e.key : "";
    this.push({ kind: this.facts.input.key, code, modifiers, text });
    return true;
  }

  // Ends the run at once, as closing the page does (a replay takes no Ctrl-Break).
  stop() {
    if (!this.running) return;
    this.stopping = true;
    this.wake();
  }

  breakKey() {
    this.startSound();
    if (this.running) this.push({ kind: this.facts.input.break });
  }

  // Text from a phone's keyboard (or any input method), as the characters it types.
  typeText(text) {
    if (!this.running) return;
    this.startSound();
    for (const ch of text) {
      if (ch === "\n" || ch === "\r") this.pressKey("Enter");
      else this.push({ kind: this.facts.input.key, code: "", modifiers: 0, text: ch });
    }
  }

  // A key by its KeyboardEvent.code alone, as a touch screen's buttons and gestures give it.
  pressKey(code) {
    if (!this.running) return;
    this.startSound();
    this.push({ kind: this.facts.input.key, code, modifiers: 0, text: "" });
  }

  push(input) {
    if (!this.running || this.inputs.length >= this.facts.inputQueue) return;
    this.inputs.push(input);
    this.wake();
  }

  // The audio context may start only from a key or a click; later ones start its device ahead of
  // a tone that may follow.
  startSound() {
    if (this.speaker) {
      this.speaker.wake();
      return;
    }
    if (!this.speakerWasm || typeof AudioContext === "undefined" || typeof AudioWorkletNode === "undefined") return;
    const speaker = new Speaker(this.base, this.speakerWasm, this.recordAudio);
    this.speaker = speaker;
    speaker.setAudible(!this.hidden, this.muted);
    speaker.tone(performance.now(), this.fast ? 0 : this.divisor);
    speaker.opened.catch((error) => {
      console.warn("paramoro: no sound:", error.message);
      if (this.speaker === speaker) this.silence();
    });
  }

  // The page's own volume, at once: the game's flags are its own.
  setMuted(muted) {
    this.muted = muted;
    this.speaker?.setAudible(!this.hidden, this.muted);
  }

  visibility() {
    this.hidden = document.visibilityState === "hidden";
    this.speaker?.setAudible(!this.hidden, this.muted);
  }

  silence() {
    if (this.speaker) this.speaker.close();
    this.speaker = null;
  }

  // A PNG of the picture: as seen (the desktop's screenshot, pixel for pixel), or the page's own
  // pixels; either way with the shape of its pixels (pHYs), as the desktop writes it.
  async screenshot({ exact = true } = {}) {
    const shot = this.facts.screenshot;
    let canvas = this.screen;
    if (!exact) {
      canvas = Object.assign(document.createElement("canvas"), { width: shot.seen.width, height: shot.seen.height });
      const seen = this.seenPicture();
      if (seen) canvas.getContext("2d").putImageData(seen, 0, 0);
    }
    const png = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
    return withDensity(new Uint8Array(await png.arrayBuffer()), exact ? shot.exactDensity : shot.seen.density);
  }

  // The last frame as seen (seen.width x seen.height), drawn by the desktop's sharp scale; null
  // before the first frame.
  seenPicture() {
    const at = this.module?._paramoro_seen_picture();
    if (!at) return null;
    const { width, height } = this.facts.screenshot.seen;
    const rgba = new Uint8ClampedArray(this.module.HEAPU8.buffer, at, width * height * 4);
    return new ImageData(rgba.slice(), width, height);
  }

  // ---- The host that Host.js calls.
  /** @returns {Host} */
  host() {
    return {
      now: () => this.now(),
      start: (originMs) => this.startRun(originMs),
      wait: (untilMs) => this.wait(untilMs),
      nextInput: () => {
        const { input } = this.facts;
        return this.stopping ? { kind: input.stop } : this.inputs.shift() ?? { kind: input.none };
      },
      present: (pixels, rgb) => this.present(pixels, rgb),
      speaker: (atMs, divisor) => this.tone(atMs, divisor),
      text: (lines) => this.texts(lines.split("\n").slice(0, -1)),
      tick: (k, latenessMs) => {
        if (this.log.ticks.length < MaxLog) this.log.ticks.push([k, latenessMs, this.hidden ? 1 : 0]);
      },
      printerSelected: () => this.printerSelected(),
      printed: (xy, bytes) => this.printed({ dots: xy, bytes }),
    };
  }

  startRun(originMs) {
    this.origin = originMs;
    this.log.speaker.length = 0;
    this.log.ticks.length = 0;
    const d = new Date();
    return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds();
  }

  /** @returns {Promise<void>} */
  wait(untilMs) {
    if (this.fast && this.inputs.length === 0 && !this.stopping) return this.waitFast(untilMs);
    return new Promise((resolve) => {
      this.wakeUp = resolve;
      if (this.inputs.length > 0 || this.stopping) this.wake();
      else if (untilMs >= 0) this.arm(untilMs - this.aheadMs);
    });
  }

  // Skipping: the clock goes straight to the deadline (never past it, so no tick is dropped), and
  // the page gets its turn between waits. At the end of the skip the page's clock takes over, as
  // far ahead as the skip went, and the speaker sounds what the game sounds then.
  /** @returns {Promise<void>} */
  waitFast(untilMs) {
    const fast = this.fast;
    fast.at = Math.max(fast.at, Math.min(untilMs < 0 ? Infinity : untilMs, fast.until));
    if (fast.at >= fast.until) {
      this.fast = null;
      this.aheadMs = fast.at - performance.now();
      this.speaker?.tone(performance.now(), this.divisor);
    }
    return new Promise((resolve) => {
      this.wakeUp = resolve;
      const channel = new MessageChannel();
      channel.port1.onmessage = () => this.wake();
      channel.port2.postMessage(null);
    });
  }

  // Aimed at the absolute deadline and rounded up: browsers truncate fractional delays.
  arm(untilMs) {
    this.timer = setTimeout(() => {
      this.timer = null;
      if (performance.now() < untilMs) this.arm(untilMs);
      else this.wake();
    }, Math.max(0, Math.ceil(untilMs - performance.now())));
  }

  wake() {
    const resolve = this.wakeUp;
    if (!resolve) return;
    this.cancelWait();
    resolve();
  }

  cancelWait() {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.wakeUp = null;
  }

  // The picture's colour numbers and the palette's RGB, where they are in the module's memory.
  present(pixelsAt, rgbAt) {
    const heap = this.module.HEAPU8, out = this.pixels32;
    const pixels = heap.subarray(pixelsAt, pixelsAt + out.length);
    const colours = new Uint32Array(this.facts.screen.colours), mask = colours.length - 1;
    const rgb = heap.subarray(rgbAt, rgbAt + 3 * colours.length);
    for (let i = 0; i < colours.length; ++i) {
      colours[i] = 0xff000000 | (rgb[3 * i + 2] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i];
    }
    for (let i = 0; i < out.length; ++i) out[i] = colours[pixels[i] & mask];
    this.context2d.putImageData(this.picture, 0, 0);
    if (this.log.firstPresent === null) this.log.firstPresent = performance.now();
    this.presented();
  }

  tone(atMs, divisor) {
    this.divisor = divisor;
    if (this.log.speaker.length < MaxLog) this.log.speaker.push([atMs - this.origin, divisor]);
    // Skipping, the game is silent.
    if (this.speaker && !this.fast) this.speaker.tone(atMs - this.aheadMs, divisor);
  }
}
