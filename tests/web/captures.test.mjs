// The page's sound and video captures in headless Chromium: the WAV file is the desktop
// synthesizer's rendering of the game's tone changes, sample for sample, with the tune's notes at
// their times and pitches; the video holds the picture as seen and the speaker's sound.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { GoldenAnswers, advance, answer, checkPlayed, openGame, start, toneWav } from "./lib.mjs";

let session;
before(async () => { session = await start(); });
after(async () => { await session?.stop(); });

const Rate = 48000;
const sinceRun = (page) => page.evaluate(() => performance.now() - window.paramoro.origin);

describe("sound capture", () => {
  test("Ctrl+F6 and the button give the speaker's WAV, as the desktop's synthesizer renders it", async () => {
    const { page, context, errors } = await openGame(session);
    await answer(page, GoldenAnswers);
    await advance(page, 1000);  // into the shuffle, between two ticks
    const startMs = await sinceRun(page);
    await page.keyboard.press("Control+F6");
    assert.equal(await page.getAttribute("#sound", "aria-pressed"), "true");
    await advance(page, 20000);  // the shuffle's beeps, the match display and its tune
    const endMs = await sinceRun(page);
    assert.match(await page.textContent("#keep-open"), /recording sound/);
    await page.click("#keep-open");
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#sound")]);
    assert.match(download.suggestedFilename(), /^paramoro-\d{4}\.wav$/);
    const wav = readFileSync(await download.path());
    const track = await page.evaluate(() => window.paramoro.soundCaptureTrack());
    assert.ok(wav.equals(toneWav(track)), "the WAV differs from the desktop's rendering of its track");

    // The track is the game's: what it sounded at the start, then each change it made, in time.
    const lines = track.trim().split("\n").map((l) => l.split(" "));
    const [, end] = lines.pop();
    const changes = lines.map(([ns, divisor]) => [Number(ns) / 1e6 + startMs, Number(divisor)]);
    assert.ok(Math.abs(Number(end) / 1e6 - (endMs - startMs)) < 1e-3, "the file's end");
    const made = (await page.evaluate(() => window.paramoro.log.speaker)).filter(([ms]) => ms > startMs && ms < endMs);
    assert.equal(changes.length, made.length + 1);
    made.forEach(([ms, divisor], i) => {
      assert.equal(changes[i + 1][1], divisor, `change ${i}`);
      assert.ok(Math.abs(changes[i + 1][0] - ms) < 1e-3, `change ${i} at ${changes[i + 1][0]}, made at ${ms}`);
    });

    // Heard in the file: each note's onset at its sample, at its pitch, silence in the gaps.
    assert.equal(wav.readUInt32LE(24), Rate);
    const samples = wav.subarray(44);
    assert.equal(samples.length / 2, Math.round(((endMs - startMs) * Rate) / 1000));
    const sent = changes.map(([ms, divisor]) => [Math.round(((ms - startMs) * Rate) / 1000), divisor]);
    const { notes, silences } = checkPlayed(sent, Rate, (f) => samples.readInt16LE(2 * f) / 32768);
    assert.ok(notes > 20 && silences > 20, `${notes} notes and ${silences} silences checked`);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe("video capture", () => {
  test("Ctrl+F7 records the picture as seen and the speaker's sound as a WebM download", async () => {
    // MediaRecorder takes real time: the page's clock runs.
    const { page, context, errors } = await openGame(session, { clock: false });
    await answer(page, GoldenAnswers);
    await page.keyboard.press("Control+F7");
    await page.waitForFunction(() => document.getElementById("video").getAttribute("aria-pressed") === "true");
    await page.waitForTimeout(3000);  // the shuffle, flashing and beeping
    const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Control+F7")]);
    assert.match(download.suggestedFilename(), /^paramoro-\d{4}\.webm$/);
    const probe = spawnSync("ffprobe", ["-v", "error", "-count_frames", "-show_streams", "-of", "json",
                                        await download.path()], { encoding: "utf8" });
    assert.equal(probe.status, 0, probe.stderr);
    const streams = JSON.parse(probe.stdout).streams;
    const video = streams.find((s) => s.codec_type === "video");
    const audio = streams.find((s) => s.codec_type === "audio");
    assert.ok(video && audio, `streams: ${streams.map((s) => s.codec_name)}`);
    assert.match(video.codec_name, /^vp[89]$/);
    assert.deepEqual([video.width, video.height], [1400, 1050]);
    assert.equal(audio.codec_name, "opus");
    assert.ok(Number(video.nb_read_frames) > 10, `${video.nb_read_frames} frames`);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
