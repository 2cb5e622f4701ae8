// The page around the game: the scaled picture, where keys and a phone's keyboard go, the words
// on the screen for screen readers, the buttons, the printer setting, the printed sheets and the
// end of a run.
import { Paramoro, pageKey } from "./paramoro.js";

const $ = (id) => document.getElementById(id);
const screen = /** @type {HTMLCanvasElement} */ ($("screen"));
const rows = /** @type {HTMLCanvasElement} */ ($("rows")), stage = $("stage");
const rowsContext = rows.getContext("2d");

// Whole multiples of the picture first, sharp (rows); the small rest of the way to the 4:3 box is
// the browser's smooth scaling of that canvas, so no row is doubled unevenly and nothing is
// blurred more than that rest. At one pixel a pixel, the picture itself is shown.
function draw() {
  const ratio = devicePixelRatio || 1;
  const roomW = Math.floor(stage.clientWidth * ratio), roomH = Math.floor(stage.clientHeight * ratio);
  let w = roomW, h = Math.round((roomW * 3) / 4);
  if (h > roomH) [w, h] = [Math.round((roomH * 4) / 3), roomH];
  if (w < 1 || h < 1) return;
  const sx = Math.max(1, Math.floor(w / screen.width)), sy = Math.max(1, Math.floor(h / screen.height));
  const scaled = sx > 1 || sy > 1;
  if (scaled) {
    if (rows.width !== screen.width * sx || rows.height !== screen.height * sy) {
      rows.width = screen.width * sx;
      rows.height = screen.height * sy;
    }
    rowsContext.imageSmoothingEnabled = false;
    rowsContext.drawImage(screen, 0, 0, rows.width, rows.height);
  }
  const shown = scaled ? rows : screen;
  shown.style.width = `${w / ratio}px`;
  shown.style.height = `${h / ratio}px`;
  rows.classList.toggle("off", !scaled);
  screen.classList.toggle("off", scaled);
}

// ---- Printed sheets at 200 dots an inch, each needle's mark a round dot: the paper, its units
// and the mark as the game's printer has them.
const PaperDpi = 200;
let sheet = null;

function drawSheet({ dots, bytes }) {
  const { width, height, xUnitsPerInch, yUnitsPerInch, dotInches } = game.facts.paper;
  const paper = document.createElement("canvas");
  paper.width = (PaperDpi * width) / xUnitsPerInch;
  paper.height = (PaperDpi * height) / yUnitsPerInch;
  const c = paper.getContext("2d");
  c.fillStyle = "#fff";
  c.fillRect(0, 0, paper.width, paper.height);
  c.fillStyle = "#000";
  const r = (dotInches * PaperDpi) / 2;
  c.beginPath();
  for (let i = 0; i < dots.length; i += 2) {
    const x = (dots[i] * PaperDpi) / xUnitsPerInch, y = (dots[i + 1] * PaperDpi) / yUnitsPerInch;
    c.moveTo(x + r, y);
    c.arc(x, y, r, 0, 2 * Math.PI);
  }
  c.fill();
  paper.toBlob((png) => {
    if (sheet) URL.revokeObjectURL(sheet.url);
    sheet = { png, bytes, url: URL.createObjectURL(png) };
    /** @type {HTMLImageElement} */ ($("paper")).src = sheet.url;
    $("printout").hidden = false;
  }, "image/png");
}

function download(blob, name) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

// ---- The words on the screen, a list item a line. Announced: the whole screen when a new one
// begins (its first line changed), and lines added at its end (the next question); a line
// changed in place (the answer being typed, a caption's verb) is only updated.
let shownLines = [];
function showWords(lines) {
  const list = $("lines");
  while (list.children.length > lines.length) list.lastElementChild.remove();
  lines.forEach((line, i) => {
    const item = list.children[i] ?? list.appendChild(document.createElement("li"));
    if (item.textContent !== line) item.textContent = line;
  });
  const fresh = lines[0] !== shownLines[0] ? lines : lines.slice(shownLines.length);
  if (fresh.length > 0) $("say").textContent = fresh.join("\n");
  shownLines = lines;
}

const game = new Paramoro({
  screen,
  presented: draw,
  texts: showWords,
  printed: drawSheet,
  printerSelected: () => /** @type {HTMLSelectElement} */ ($("printer")).value === "virtual",
});
window.paramoro = game;  // for tests and measurements

// Named as the desktop names its screenshots; before the game has loaded there is no picture.
async function saveScreenshot() {
  if (!game.facts) return;
  const { prefix, suffix, digits, last } = game.facts.screenshot;
  const n = Number(localStorage.getItem("paramoro-shots") ?? 0) % last + 1;
  localStorage.setItem("paramoro-shots", String(n));
  download(await game.screenshot(), `${prefix}${String(n).padStart(digits, "0")}${suffix}`);
}

function fullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else stage.requestFullscreen?.().catch(() => {});
}

// ---- Keys. The game has them while it has the focus (or nothing has); a control that has the
// focus keeps its own. Tab and Shift+Tab move between the game and the controls.
const keys = /** @type {HTMLInputElement} */ ($("keys"));
const gameFocused = () => [null, document.body, stage, keys].some((e) => e === document.activeElement);
addEventListener("keydown", (e) => {
  const action = pageKey(e);
  if (action) {
    e.preventDefault();
    if (!e.repeat) (action === "screenshot" ? saveScreenshot : fullScreen)();
    return;
  }
  if (!$("printout").hidden && e.code === "Escape") {
    $("printout").hidden = true;
    return;
  }
  if (gameFocused() && game.key(e)) e.preventDefault();
});

// A phone's keyboard gives text, not keys: what it inserts goes to the game as typed
// characters, what it composes as it changes (a change taken back is Backspace), and the field
// is emptied again once the text is the game's.
let composed = "";
function composeTo(text) {
  let same = 0;
  while (same < composed.length && same < text.length && composed[same] === text[same]) ++same;
  for (let i = same; i < composed.length; ++i) game.pressKey("Backspace");
  game.typeText(text.slice(same));
  composed = text;
}
keys.addEventListener("beforeinput", (e) => {
  if (e.isComposing || e.inputType === "insertCompositionText") return;
  if (e.inputType === "insertText" || e.inputType === "insertReplacementText") {
    game.typeText(e.data ?? e.dataTransfer?.getData("text/plain") ?? "");
  } else if (e.inputType === "insertLineBreak" || e.inputType === "insertParagraph") {
    game.pressKey("Enter");
  } else if (e.inputType === "deleteContentBackward") {
    game.pressKey("Backspace");
  } else {
    return;
  }
  e.preventDefault();
});
keys.addEventListener("input", (e) => {
  if (e.isComposing) composeTo(keys.value);
  else if (!composed) keys.value = "";
});
keys.addEventListener("compositionend", () => {
  composeTo(keys.value);
  composed = "";
  keys.value = "";
});
// A tap on the picture brings up the phone's keyboard and is a key (Escape, which no question
// takes), for where the game waits for any key. A click gives the keys to the game.
let pointer = "mouse";
addEventListener("pointerdown", (e) => {
  pointer = e.pointerType;
  game.startSound();
});
stage.addEventListener("click", () => {
  if (pointer === "mouse") {
    stage.focus({ preventScroll: true });
  } else {
    keys.focus({ preventScroll: true });
    game.pressKey("Escape");
  }
});
new ResizeObserver(draw).observe(stage);

// A control clicked with the mouse gives the keys back to the game; one used from the keyboard or
// a touch screen keeps the focus where the player put it.
const button = (id, action) => $(id).addEventListener("click", (e) => {
  if (e.detail > 0 && pointer === "mouse") stage.focus({ preventScroll: true });
  action();
});
button("fullscreen", fullScreen);
button("break", () => game.breakKey());
button("shot", saveScreenshot);
button("print", () => print());
button("save-png", () => sheet && download(sheet.png, "paramoro-sheet.png"));
button("save-raw", () => sheet && download(new Blob([sheet.bytes]), "paramoro-sheet.prn"));
button("close-printout", () => { $("printout").hidden = true; });
button("again", () => play());
const music = /** @type {HTMLInputElement} */ ($("music"));
music.addEventListener("change", () => game.setMuted(!music.checked));

// The end of a run, in the player's words; the exit code stays on the element for scripts.
const endings = { 255: "The game was left with Ctrl-Break.", 1: "The game is over.", 0: "The game is over." };

async function play() {
  $("ended").hidden = true;
  stage.focus({ preventScroll: true });
  let text;
  try {
    const code = await game.run({ withoutMusic: !music.checked });
    text = endings[code] ?? "The game is over.";
    $("ended").dataset.exit = String(code);
    window.paramoroExit = code;
  } catch (error) {
    text = `The game stopped with an error: ${error.message ?? error}`;
  }
  $("ended-text").textContent = text;
  $("ended").hidden = false;
  $("again").focus();
}

try {
  await game.load();
  play();
} catch (error) {
  $("ended-text").textContent = `The game cannot start: ${error.message ?? error}`;
  $("ended").hidden = false;
  $("again").hidden = true;
}

// Offline and installable: the service worker keeps the page's files (sw.js, made by the build).
// Registered once the game has loaded, so that its copying does not slow the first visit; where
// there are no service workers (an address that is not secure, a blocked profile), the page is
// simply online only.
navigator.serviceWorker?.register(new URL("sw.js", import.meta.url)).catch(() => {});
