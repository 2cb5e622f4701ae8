// What the page leaves on its window for tests and measurements (web/page.js).
import type { Paramoro } from "./paramoro.js";

declare global {
  interface Window {
    paramoro: Paramoro;
    paramoroExit?: number;
  }
}
