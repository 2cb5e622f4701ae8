// The game's module as emscripten builds it (src/platform/web/CMakeLists.txt), as far as
// paramoro.js uses it: the factory, the runtime's exports, and the C functions it keeps.

// What Host.js hands on from the backend's calls (Host.h): the page's side of them.
export interface Host {
  now(): number;
  start(originMs: number): number;
  wait(untilMs: number): Promise<void>;
  nextInput(): { kind: number; code?: string; modifiers?: number; text?: string };
  present(pixels: number, rgb: number): void;
  speaker(atMs: number, divisor: number): void;
  text(lines: string): void;
  tick(tick: number, latenessMs: number): void;
  printerSelected(): boolean;
  printed(xy: Int32Array, bytes: Uint8Array): void;
}

// The game's facts as paramoro_facts gives them (PageFacts.cpp).
export interface Facts {
  screen: { width: number; height: number; colours: number };
  input: { none: number; key: number; break: number; stop: number };
  modifier: { shift: number; ctrl: number; alt: number; numLock: number; repeat: number };
  inputQueue: number;
  codeSize: number;
  paper: { width: number; height: number; xUnitsPerInch: number; yUnitsPerInch: number;
           dotInches: number };
  screenshot: {
    prefix: string; suffix: string; digits: number; last: number;
    // pHYs, pixels per metre across and down
    exactDensity: [number, number];
    seen: { width: number; height: number; density: [number, number] };
  };
}

export interface CoreOptions {
  host: Host;
  locateFile(name: string): string;
  instantiateWasm(imports: WebAssembly.Imports,
                  done: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void): object;
  print(line: string): void;
  printErr(line: string): void;
}

export interface Core {
  ccall(name: string, returns: "number", args: ("number" | "string")[], values: (number | string)[],
        options: { async: true }): Promise<number>;
  ccall(name: string, returns: "number", args: ("number" | "string")[], values: (number | string)[]): number;
  FS: { writeFile(path: string, data: Uint8Array): void };
  HEAPU8: Uint8Array;
  stringToUTF8(text: string, at: number, room: number): void;
  UTF8ToString(at: number, length?: number): string;
  _paramoro_code_buffer(): number;
  _paramoro_facts(): number;
  _paramoro_pc_key(): number;
  _paramoro_recording(): number;
  _paramoro_seen_picture(): number;
  _paramoro_sound_capture_start(): void;
  _paramoro_sound_capture_stop(): number;
  _paramoro_sound_capture_bytes(): number;
  _paramoro_sound_capture_track(): number;
}

export default function ParamoroCore(options: CoreOptions): Promise<Core>;
