// The page around the game: the scaled picture, where keys and a phone's keyboard go, the words
// on the screen for screen readers, the buttons, the printer setting, the printed sheets, the
// captures (screenshots, sound, video), recordings and share links, and the end of a run.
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

function presented() {
  draw();
  if (video) drawSeen(video.context);
}

// The picture as seen, as the desktop's screenshot has it (the same pixels), into a video's canvas.
function drawSeen(context) {
  const seen = game.seenPicture();
  if (seen) context.putImageData(seen, 0, 0);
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

// The page's files are named as the desktop names its screenshots, one count for all of them.
function fileName(suffix) {
  const { prefix, digits, last } = game.facts.screenshot;
  const n = Number(localStorage.getItem("paramoro-shots") ?? 0) % last + 1;
  localStorage.setItem("paramoro-shots", String(n));
  return `${prefix}${String(n).padStart(digits, "0")}${suffix}`;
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
  presented,
  texts: showWords,
  printed: drawSheet,
  printerSelected: () => /** @type {HTMLSelectElement} */ ($("printer")).value === "virtual",
});
window.paramoro = game;  // for tests and measurements

// The picture as seen (the desktop's screenshot, 4:3), or the page's own pixels when the setting
// says so; before the game has loaded there is no picture.
const exact = /** @type {HTMLInputElement} */ ($("exact"));
exact.checked = localStorage.getItem("paramoro-exact") === "1";
exact.addEventListener("change", () => localStorage.setItem("paramoro-exact", exact.checked ? "1" : "0"));
async function saveScreenshot() {
  if (!game.facts) return;
  const name = fileName(game.facts.screenshot.suffix);
  download(await game.screenshot({ exact: exact.checked }), name);
}

// A line for the player about the captures and links, below the picture.
function tell(text) {
  $("notice-text").textContent = text;
  $("notice").hidden = false;
}

// A capture's button, and the capture's mark beside "Keep and share" while it is folded away.
function pressed(id, on, label) {
  $(id).setAttribute("aria-pressed", String(on));
  $(id).textContent = label;
  const running = [capturingSound && "sound", video && "video"].filter(Boolean);
  $("keep-state").textContent = running.length > 0 ? ` (recording ${running.join(" and ")})` : "";
}

// ---- Sound: a WAV file of the speaker from start to stop, rendered by the game's synthesizer
// from its changes, so that it is exact whatever the browser's audio device does.
let capturingSound = false;
function toggleSound() {
  if (!game.facts) return;
  if (capturingSound) {
    download(new Blob([game.stopSoundCapture()], { type: "audio/wav" }), fileName(".wav"));
  } else {
    game.startSoundCapture();
  }
  capturingSound = !capturingSound;
  pressed("sound", capturingSound, capturingSound ? "Stop sound" : "Record sound");
}

// ---- Video: the picture as seen, a frame at each change of it, and the speaker's sound, with the
// browser's MediaRecorder. A hidden page does not run the game as it should (its timers are held
// back): the video pauses while the page is hidden and goes on once it is shown.
const VideoTypes = ["video/webm;codecs=vp9,opus", "video/webm;codecs=vp8,opus", "video/webm"];
/** @type {{ context: CanvasRenderingContext2D, recorder: MediaRecorder } | null} */
let video = null;
async function toggleVideo() {
  if (!game.facts) return;
  if (video) {
    video.recorder.stop();
    return;
  }
  if (typeof MediaRecorder === "undefined" || !HTMLCanvasElement.prototype.captureStream) {
    tell("This browser cannot record video.");
    return;
  }
  const { width, height } = game.facts.screenshot.seen;
  const canvas = Object.assign(document.createElement("canvas"), { width, height });
  const context = canvas.getContext("2d");
  drawSeen(context);
  const picture = canvas.captureStream();
  const sound = await game.takeSound();
  const tracks = [...picture.getVideoTracks(), ...(sound?.getAudioTracks() ?? [])];
  const type = VideoTypes.find((t) => MediaRecorder.isTypeSupported(t));
  const recorder = new MediaRecorder(new MediaStream(tracks), type ? { mimeType: type } : {});
  const parts = [];
  recorder.ondataavailable = (e) => { if (e.data.size > 0) parts.push(e.data); };
  recorder.onstop = () => {
    game.untakeSound();
    picture.getTracks().forEach((t) => t.stop());
    video = null;
    pressed("video", false, "Record video");
    download(new Blob(parts, { type: recorder.mimeType || "video/webm" }), fileName(".webm"));
  };
  video = { context, recorder };
  recorder.start(1000);
  if (document.hidden) recorder.pause();
  pressed("video", true, "Stop video");
  if (!sound) tell("The video records no sound: this browser gives the page none.");
}
document.addEventListener("visibilitychange", () => {
  if (!video) return;
  if (document.hidden && video.recorder.state === "recording") video.recorder.pause();
  else if (!document.hidden && video.recorder.state === "paused") video.recorder.resume();
});

// ---- Recordings: what a run needs to be played again exactly (the lead's text format), saved
// as a file or handed on in a link's fragment, which browsers never send to a server: base64url
// of the text (#r=), or of the text deflated (#rz=) where the browser can.
function recorded() {
  const text = game.module ? game.recording() : "";
  if (!text) tell("There is no recording yet: a game must have begun.");
  return text;
}

function saveRecording() {
  const text = recorded();
  if (text) download(new Blob([text], { type: "text/plain" }), fileName(".txt"));
}

const toBase64Url = (bytes) => btoa(String.fromCharCode(...bytes))
  .replaceAll("+", "-").replaceAll("/", "_").replace(/=+$/, "");
function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error("it is not base64url");
  const binary = atob(text.replaceAll("-", "+").replaceAll("_", "/"));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}
const through = async (bytes, transform) =>
  new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(transform)).arrayBuffer());

// toMatch: the link's game starts at its match display (m=1), played through to there at once.
async function shareLink(text, toMatch) {
  const plain = new TextEncoder().encode(text);
  const [key, bytes] = typeof CompressionStream === "undefined"
    ? ["r", plain] : ["rz", await through(plain, new CompressionStream("deflate-raw"))];
  return `${location.origin}${location.pathname}${location.search}#${key}=${toBase64Url(bytes)}${toMatch ? "&m=1" : ""}`;
}

// The recording a link holds; null when it holds none, an Error when it holds a broken one.
async function linkedRecording() {
  const fields = new URLSearchParams(location.hash.slice(1));
  const [plain, deflated] = [fields.get("r"), fields.get("rz")];
  if (plain === null && deflated === null) return null;
  try {
    let bytes = fromBase64Url(plain ?? deflated);
    if (plain === null) {
      if (typeof DecompressionStream === "undefined") throw new Error("this browser cannot unpack it");
      bytes = await through(bytes, new DecompressionStream("deflate-raw")).catch(() => {
        throw new Error("it does not unpack");
      });
    }
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch (error) {
    return new Error(error instanceof TypeError ? "it is not text" : error.message);
  }
}

// The recording shared: taken when Share is pressed, its link made again when the choice of start
// changes.
let sharedText = "";
const shareMatch = /** @type {HTMLInputElement} */ ($("share-match"));
async function showLink() {
  const link = /** @type {HTMLInputElement} */ ($("share-link"));
  link.value = await shareLink(sharedText, shareMatch.checked && game.matchMs(sharedText) >= 0);
  link.select();
}
shareMatch.addEventListener("change", () => { if (sharedText) showLink(); });

async function share() {
  sharedText = recorded();
  if (!sharedText) return;
  shareMatch.disabled = game.matchMs(sharedText) < 0;
  await showLink();
  $("share-box").hidden = false;
  tell("This link plays this game again, in any browser that opens it. It contains the names typed. " +
       "The page sends nothing anywhere: the game is in the link itself.");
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
    const actions = { screenshot: saveScreenshot, fullscreen: fullScreen, sound: toggleSound, video: toggleVideo };
    if (!e.repeat) actions[action]();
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
button("sound", toggleSound);
button("video", toggleVideo);
button("save-recording", saveRecording);
button("share", share);
button("copy-link", () => {
  const link = /** @type {HTMLInputElement} */ ($("share-link"));
  link.select();
  navigator.clipboard?.writeText(link.value).then(() => tell("The link is copied."), () => {});
});
button("print", () => print());
button("save-png", () => sheet && download(sheet.png, "paramoro-sheet.png"));
button("save-raw", () => sheet && download(new Blob([sheet.bytes]), "paramoro-sheet.prn"));
button("close-printout", () => { $("printout").hidden = true; });
button("again", () => play());
button("close-notice", () => { $("notice").hidden = true; });
button("skip", () => {
  if (replaying) game.skipTo(replaying.matchMs);
  $("skip").hidden = true;
});
// The shared game ended from the page, and a new one begun.
let ownNext = false;
button("own", () => {
  ownNext = true;
  game.stop();
});
const music = /** @type {HTMLInputElement} */ ($("music"));
music.addEventListener("change", () => game.setMuted(!music.checked));

// The end of a run, in the player's words; the exit code stays on the element for scripts.
const endings = { 255: "The game was left with Ctrl-Break.", 1: "The game is over.", 0: "The game is over." };

// A shared game being played again: its recording, when its match display begins (-1: never),
// and whether to go straight there.
/** @type {{ text: string, matchMs: number, toMatch?: boolean } | null} */
let replaying = null;

async function play(shared = null) {
  $("ended").hidden = true;
  stage.focus({ preventScroll: true });
  replaying = shared;
  $("replay").hidden = !shared;
  $("skip").hidden = !(shared && shared.matchMs >= 0 && !shared.toMatch);
  if (!shared && location.hash) history.replaceState(null, "", location.pathname + location.search);
  let text;
  try {
    const run = shared ? game.replay(shared.text) : game.run({ withoutMusic: !music.checked });
    if (shared?.toMatch) game.skipTo(shared.matchMs);
    const code = await run;
    text = shared ? "The shared game is over: Play again for a game of your own." : endings[code] ?? "The game is over.";
    $("ended").dataset.exit = String(code);
    window.paramoroExit = code;
  } catch (error) {
    text = `The game stopped with an error: ${error.message ?? error}`;
  }
  replaying = null;
  $("replay").hidden = true;
  if (ownNext) {
    ownNext = false;
    play();
    return;
  }
  $("ended-text").textContent = text;
  $("ended").hidden = false;
  $("again").focus();
}

// A link with a recording plays that game again from its start; a broken one is said, and the
// page plays as usual.
addEventListener("hashchange", () => {
  const fields = new URLSearchParams(location.hash.slice(1));
  if (fields.has("r") || fields.has("rz")) location.reload();
});

async function firstGame() {
  const text = await linkedRecording();
  if (typeof text === "string" && game.recordingValid(text)) {
    const matchMs = game.matchMs(text);
    play({ text, matchMs, toMatch: matchMs >= 0 && new URLSearchParams(location.hash.slice(1)).get("m") === "1" });
    return;
  }
  if (text !== null) {
    const reason = text instanceof Error ? text.message : game.lastError.replace(/^paramoro: /, "");
    tell(`This link holds no game that this page can play again (${reason}). Here is a new game.`);
  }
  play();
}

try {
  await game.load();
  firstGame();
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
