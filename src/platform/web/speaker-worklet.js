// The PC speaker in the audio thread: the project's synthesizer (speaker.wasm, posted here as
// bytes, since a worklet cannot fetch) fed tone changes stamped with audio frames, and "reset"
// when the device runs again after a pause.
class PcSpeaker extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { wasm, record } = options.processorOptions;
    this.pending = [];
    this.record = record;
    this.start = -1;  // the context frame of the synthesizer's sample 0
    this.port.onmessage = (e) => this.pending.push(e.data);
    WebAssembly.instantiate(wasm, {
      env: { emscripten_notify_memory_growth() {} },
      wasi_snapshot_preview1: { proc_exit() {} },
    }).then(({ instance }) => {
      this.speaker = instance.exports;
      this.speaker._initialize();
      this.delay = this.speaker.speaker_start(sampleRate);
    });
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!this.speaker) return true;
    if (this.start < 0) this.start = currentFrame;
    for (const message of this.pending) {
      // The device ran again after a pause: the synthesizer starts afresh, from silence.
      if (message === "reset") {
        this.delay = this.speaker.speaker_start(sampleRate);
        this.start = currentFrame;
        continue;
      }
      const [frame, divisor] = message;
      // Too late to sound at its frame: the synthesizer plays it now; the page counts these.
      if (frame < currentFrame) this.port.postMessage({ late: frame, at: currentFrame });
      // The synthesizer's output lags what it is asked for: ask that much earlier.
      this.speaker.speaker_tone(frame - this.start - this.delay, divisor);
    }
    this.pending.length = 0;
    const at = this.speaker.speaker_render(out.length);
    if (this.view?.buffer !== this.speaker.memory.buffer || this.view.byteOffset !== at) {
      this.view = new Float32Array(this.speaker.memory.buffer, at, out.length);
    }
    out.set(this.view);
    if (this.record) this.port.postMessage({ frame: currentFrame, samples: out.slice() });
    return true;
  }
}

registerProcessor("pc-speaker", PcSpeaker);
