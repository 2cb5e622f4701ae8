// What an emscripten --js-library file such as Host.js sees: the runtime's helpers and heaps,
// and the module, whose host is the one paramoro.js hands it.
declare const LibraryManager: { library: object };
declare function mergeInto(library: object, functions: object): void;
declare const Module: { host: import("./paramoro-core.js").Host };
declare const Asyncify: { handleAsync<T>(start: () => Promise<T>): T };
declare function stringToUTF8(text: string, at: number, room: number): void;
declare function UTF8ToString(at: number, length?: number): string;
declare const HEAP32: Int32Array;
declare const HEAPU8: Uint8Array;
