// The game in a page: loads the wasm build, gives it the page's clock, keys, picture, speaker and
// printer (the host that Host.js calls), and runs it. The page around it is web/page.js.
import ParamoroCore from "./paramoro-core.js";

const Width = 640, Height = 350;
const Modifier = { Shift: 1, Ctrl: 2, Alt: 4, NumLock: 8, Repeat: 16 };
const Input = { Key: 1, Break: 2, Stop: 3 };
// How far ahead of the page clock the sound is scheduled, beyond the context's own buffering: a
// change stamped now must reach the audio thread before its frame is rendered, which may be a
// buffer or two ahead of currentTime.
const SoundMarginSeconds = 0.02;
// The audio device's buffer: at 50 ms the audio thread wakes a few times less often than at the
// smallest, which halves its share of the processor; the sound comes that much later.
const AudioBufferSeconds = 0.05;
const MaxLog = 200000;

// Keys the browser keeps: the game never sees them, and they keep their usual meaning.
function leftToBrowser(e) {
  const ctrl = e.ctrlKey || e.metaKey;
  if (e.metaKey) return true;
  if (["F5", "F11", "F12"].includes(e.code)) return true;
  if (ctrl && ["KeyL", "KeyT", "KeyW", "KeyN", "KeyR", "KeyQ", "Tab", "PageUp", "PageDown"]
    .includes(e.code)) return true;
  if (ctrl && e.shiftKey && ["KeyI", "KeyJ", "KeyC"].includes(e.code)) return true;
  return e.altKey && ["Tab", "F4", "ArrowLeft", "ArrowRight"].includes(e.code);
}

// What the page's own keys do instead of reaching the game.
export function pageKey(e) {
  if (e.ctrlKey && !e.altKey && e.code === "F9") return "screenshot";
  if (e.altKey && !e.ctrlKey && (e.code === "Enter" || e.code === "NumpadEnter")) return "fullscreen";
  return null;
}

// The speaker: an AudioWorklet running the synthesizer, fed changes mapped from the page clock to
// the audio clock.
class Speaker {
  static async open(base, wasm, record) {
    const context = new AudioContext({ latencyHint: AudioBufferSeconds });
    await context.audioWorklet.addModule(new URL("speaker-worklet.js", base));
    const node = new AudioWorkletNode(context, "pc-speaker", {
      numberOfInputs: 0, outputChannelCount: [1], processorOptions: { wasm, record },
    });
    node.connect(context.destination);
    return new Speaker(context, node, record);
  }

  constructor(context, node, record) {
    this.context = context;
    this.node = node;
    this.capture = record ? [] : null;
    this.lead = 2 * (context.baseLatency || 0.01) + SoundMarginSeconds;
    this.sent = [];  // [frame, divisor, page time] of each change, for tests and measurements
    this.late = 0;  // changes that reached the worklet after their frame
    node.port.onmessage = (e) => {
      if (e.data.late !== undefined) ++this.late;
      else this.capture?.push(e.data);
    };
    this.anchor();
  }

  // The audio clock against the page clock, taken again whenever the context (re)starts.
  anchor() {
    this.offset = this.context.currentTime - performance.now() / 1000;
  }

  frameAt(pageMs) {
    return Math.round((pageMs / 1000 + this.offset + this.lead) * this.context.sampleRate);
  }

  tone(pageMs, divisor) {
    const frame = this.frameAt(pageMs);
    if (this.sent.length < MaxLog) this.sent.push([frame, divisor, pageMs]);
    this.node.port.postMessage([frame, divisor]);
  }

  async pause() {
    await this.context.suspend();
  }

  async resume() {
    await this.context.resume();
    this.anchor();
  }

  close() {
    this.context.close();
  }
}

export class Paramoro {
  // screen: a 640 x 350 canvas that always holds the exact picture. Callbacks: presented() after
  // each new picture, printed({dots, bytes}) for each ejected sheet, printerSelected() -> bool.
  constructor({ screen, presented = () => {}, printed = () => {}, printerSelected = () => false,
                base = import.meta.url }) {
    this.base = base;
    this.screen = screen;
    this.context2d = screen.getContext("2d", { willReadFrequently: true });
    this.picture = this.context2d.createImageData(Width, Height);
    this.pixels32 = new Uint32Array(this.picture.data.buffer);
    this.presented = presented;
    this.printed = printed;
    this.printerSelected = printerSelected;
    this.inputs = [];
    this.wakeUp = null;
    this.timer = null;
    this.speaker = null;
    this.divisor = 0;
    this.hidden = document.visibilityState === "hidden";
    this.running = false;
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
    this.module = await ParamoroCore({
      host: this.host(),
      locateFile: (name) => new URL(name, this.base).href,
      instantiateWasm: (imports, done) => {
        WebAssembly.instantiate(core, imports).then((instance) => done(instance, core));
        return {};
      },
      print: (line) => console.log(line),
      printErr: (line) => console.error(line),
    });
    if (doc) this.module.FS.writeFile("/Paramoro.doc", doc);
    this.codeBuffer = this.module._paramoro_code_buffer();
  }

  // One run of the game; resolves with its exit code.
  async run({ withoutMusic = false } = {}) {
    this.inputs.length = 0;
    this.stopping = false;
    this.running = true;
    try {
      return await this.module.ccall("paramoro_run", "number", ["number"], [withoutMusic ? 1 : 0],
                                     { async: true });
    } finally {
      this.running = false;
      this.cancelWait();
    }
  }

  // A keydown event: true when it went to the game (the page then prevents its default).
  key(e) {
    if (leftToBrowser(e) || pageKey(e) || !this.module) return false;
    // Keys the PC did not have are the browser's (the game's table says which).
    this.module.stringToUTF8(e.code, this.codeBuffer, 32);
    if (!this.module._paramoro_pc_key()) return false;
    this.startSound();
    // AltGr types characters; on some systems it also reports Ctrl and Alt.
    const altGraph = e.getModifierState("AltGraph");
    let modifiers = 0;
    if (e.shiftKey) modifiers |= Modifier.Shift;
    if (e.ctrlKey && !altGraph) modifiers |= Modifier.Ctrl;
    if (e.altKey && !altGraph) modifiers |= Modifier.Alt;
    if (e.getModifierState("NumLock")) modifiers |= Modifier.NumLock;
    if (e.repeat) modifiers |= Modifier.Repeat;
    // key is the typed character when it is one; names such as "Enter" type nothing.
    const text = [...e.key].length === 1 ? e.key : "";
    this.push({ kind: Input.Key, code: e.code, modifiers, text });
    return true;
  }

  breakKey() {
    this.startSound();
    this.push({ kind: Input.Break });
  }

  push(input) {
    if (!this.running || this.inputs.length >= 64) return;
    this.inputs.push(input);
    this.wake();
  }

  // The audio context may start only from a key or a click.
  startSound() {
    if (this.speaker || this.opening || !this.speakerWasm || typeof AudioWorkletNode === "undefined") return;
    this.opening = Speaker.open(this.base, this.speakerWasm, this.recordAudio).then((speaker) => {
      this.speaker = speaker;
      if (this.hidden) speaker.pause();
      speaker.tone(performance.now(), this.divisor);
    }).catch((error) => console.warn("paramoro: no sound:", error.message));
  }

  visibility() {
    this.hidden = document.visibilityState === "hidden";
    if (!this.speaker) return;
    if (this.hidden) this.speaker.pause(); else this.speaker.resume();
  }

  silence() {
    if (this.speaker) this.speaker.close();
    this.speaker = null;
  }

  // A PNG of the exact picture.
  screenshot() {
    return new Promise((resolve) => this.screen.toBlob(resolve, "image/png"));
  }

  // ---- The host that Host.js calls.
  host() {
    return {
      now: () => performance.now(),
      start: (originMs) => this.startRun(originMs),
      wait: (untilMs) => this.wait(untilMs),
      nextInput: () => (this.stopping ? { kind: Input.Stop } : this.inputs.shift() ?? null),
      present: (pixels, rgb) => this.present(pixels, rgb),
      speaker: (atMs, divisor) => this.tone(atMs, divisor),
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

  wait(untilMs) {
    return new Promise((resolve) => {
      this.wakeUp = resolve;
      if (this.inputs.length > 0 || this.stopping) this.wake();
      else if (untilMs >= 0) this.arm(untilMs);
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

  present(pixels, rgb) {
    const colours = new Uint32Array(16);
    for (let i = 0; i < 16; ++i) {
      colours[i] = 0xff000000 | (rgb[3 * i + 2] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i];
    }
    const out = this.pixels32;
    for (let i = 0; i < out.length; ++i) out[i] = colours[pixels[i] & 15];
    this.context2d.putImageData(this.picture, 0, 0);
    if (this.log.firstPresent === null) this.log.firstPresent = performance.now();
    this.presented();
  }

  tone(atMs, divisor) {
    this.divisor = divisor;
    if (this.log.speaker.length < MaxLog) this.log.speaker.push([atMs - this.origin, divisor]);
    if (this.speaker) this.speaker.tone(atMs, divisor);
  }
}
