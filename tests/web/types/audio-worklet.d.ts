// The audio thread's global scope (AudioWorkletGlobalScope), which TypeScript's libraries do not
// have: only what speaker-worklet.js may use there.
declare const sampleRate: number;
declare const currentFrame: number;

interface WorkletPort {
  onmessage: ((e: { data: any }) => void) | null;
  postMessage(message: unknown): void;
}

declare class AudioWorkletProcessor {
  readonly port: WorkletPort;
  constructor();
}

declare function registerProcessor(
  name: string, processor: new (options: { processorOptions?: any }) => AudioWorkletProcessor): void;

declare namespace WebAssembly {
  interface Instance { readonly exports: any }
  function instantiate(bytes: ArrayBufferView | ArrayBuffer, imports?: object):
    Promise<{ instance: Instance }>;
}
