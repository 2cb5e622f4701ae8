// KeyboardEvent.code to the USB HID usage of the physical key, which the PC key table is keyed
// by. Codes missing here have no key on the PC and are ignored.
const usages = new Map();
const run = (names, first) => names.forEach((name, i) => usages.set(name, first + i));

run([..."ABCDEFGHIJKLMNOPQRSTUVWXYZ"].map((c) => `Key${c}`), 0x04);
run([..."1234567890"].map((c) => `Digit${c}`), 0x1e);
run(["Enter", "Escape", "Backspace", "Tab", "Space", "Minus", "Equal", "BracketLeft",
     "BracketRight", "Backslash"], 0x28);
run(["Semicolon", "Quote", "Backquote", "Comma", "Period", "Slash", "CapsLock"], 0x33);
run(Array.from({ length: 12 }, (_, i) => `F${i + 1}`), 0x3a);
run(["PrintScreen", "ScrollLock", "Pause", "Insert", "Home", "PageUp", "Delete", "End",
     "PageDown", "ArrowRight", "ArrowLeft", "ArrowDown", "ArrowUp", "NumLock", "NumpadDivide",
     "NumpadMultiply", "NumpadSubtract", "NumpadAdd", "NumpadEnter"], 0x46);
run([..."1234567890"].map((c) => `Numpad${c}`), 0x59);
run(["NumpadDecimal", "IntlBackslash"], 0x63);
run(["ControlLeft", "ShiftLeft", "AltLeft", "MetaLeft", "ControlRight", "ShiftRight", "AltRight",
     "MetaRight"], 0xe0);

// The usage of a KeyboardEvent.code, or 0.
export function hidUsage(code) {
  return usages.get(code) ?? 0;
}
