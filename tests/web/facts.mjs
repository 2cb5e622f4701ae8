// The facts of the PC and the game that the browser tests and the measurements need, from the C++
// that owns them: `sim_reference --facts` of the native build (PARAMORO_SIM_REFERENCE).
import { spawnSync } from "node:child_process";

export const simReference = process.env.PARAMORO_SIM_REFERENCE;
if (!simReference) throw new Error("set PARAMORO_SIM_REFERENCE to the native build's tests/web/sim_reference");
const facts = JSON.parse(spawnSync(simReference, ["--facts"], { encoding: "utf8" }).stdout || "null");
if (!(facts?.startOfDayMs >= 0 && facts?.timerHz > 0 && facts?.tuneOpening > 0)) {
  throw new Error(`${simReference} --facts gave none`);
}
// The simulated PC's time of day at its start, in ms.
export const StartOfDayMs = facts.startOfDayMs;
export const TimerHz = facts.timerHz;
// The tune's opening note as the tune player's divisor.
export const TuneOpening = facts.tuneOpening;
