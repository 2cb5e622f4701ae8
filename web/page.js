// The page around the game: the scaled picture, the buttons, the printer setting, the printed
// sheets and the end of a run.
import { Paramoro, pageKey } from "./paramoro.js";

const $ = (id) => document.getElementById(id);
const screen = $("screen"), rows = $("rows"), stage = $("stage");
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

// ---- Printed sheets: US Letter at 200 dots an inch, each needle's mark a round dot.
const PaperDpi = 200, XUnits = 720, YUnits = 216, DotInches = 0.0142;
let sheet = null;

function drawSheet({ dots, bytes }) {
  const paper = document.createElement("canvas");
  paper.width = PaperDpi * 8.5;
  paper.height = PaperDpi * 11;
  const c = paper.getContext("2d");
  c.fillStyle = "#fff";
  c.fillRect(0, 0, paper.width, paper.height);
  c.fillStyle = "#000";
  const r = (DotInches * PaperDpi) / 2;
  c.beginPath();
  for (let i = 0; i < dots.length; i += 2) {
    const x = (dots[i] * PaperDpi) / XUnits, y = (dots[i + 1] * PaperDpi) / YUnits;
    c.moveTo(x + r, y);
    c.arc(x, y, r, 0, 2 * Math.PI);
  }
  c.fill();
  paper.toBlob((png) => {
    if (sheet) URL.revokeObjectURL(sheet.url);
    sheet = { png, bytes, url: URL.createObjectURL(png) };
    $("paper").src = sheet.url;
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

const game = new Paramoro({
  screen,
  presented: draw,
  printed: drawSheet,
  printerSelected: () => $("printer").value === "virtual",
});
window.paramoro = game;  // for tests and measurements

async function saveScreenshot() {
  const n = Number(localStorage.getItem("paramoro-shots") ?? 0) % 9999 + 1;
  localStorage.setItem("paramoro-shots", String(n));
  download(await game.screenshot(), `paramoro-${String(n).padStart(4, "0")}.png`);
}

function fullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else stage.requestFullscreen?.().catch(() => {});
}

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
  if (game.key(e)) e.preventDefault();
});
addEventListener("pointerdown", () => game.startSound());
new ResizeObserver(draw).observe(stage);

const button = (id, action) => $(id).addEventListener("click", (e) => {
  e.currentTarget.blur();  // keys go to the game, not to the button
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

async function play() {
  $("ended").hidden = true;
  $("status").textContent = "";
  let text;
  try {
    const code = await game.run({ withoutMusic: !$("music").checked });
    text = `The game has ended (exit code ${code}).`;
    $("status").textContent = `exit code ${code}`;
    window.paramoroExit = code;
  } catch (error) {
    text = `The game stopped with an error: ${error.message ?? error}`;
  }
  $("ended-text").textContent = text;
  $("ended").hidden = false;
}

try {
  await game.load();
  play();
} catch (error) {
  $("status").textContent = `Cannot start: ${error.message ?? error}`;
}
