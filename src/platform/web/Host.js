// The backend's calls into the page (Host.h), handed on to the host object that paramoro.js gives
// the module; the picture's and palette's places in memory as they are (the page knows their
// sizes from the module's facts). Linked with --js-library.
mergeInto(LibraryManager.library, {
  paramoro_host_now: function () {
    return Module.host.now();
  },
  paramoro_host_start: function (originMs) {
    return Module.host.start(originMs);
  },
  paramoro_host_wait__async: true,
  paramoro_host_wait: function (untilMs) {
    return Asyncify.handleAsync(function () {
      return Module.host.wait(untilMs);
    });
  },
  paramoro_host_next_input: function (code, codeSize, modifiers, text, textSize) {
    var input = Module.host.nextInput();
    // Only a key carries a code, its modifiers and a text.
    if (input.code !== undefined) {
      stringToUTF8(input.code, code, codeSize);
      HEAP32[modifiers >> 2] = input.modifiers;
      stringToUTF8(input.text, text, textSize);
    }
    return input.kind;
  },
  paramoro_host_present: function (pixels, rgb) {
    Module.host.present(pixels, rgb);
  },
  paramoro_host_speaker: function (atMs, divisor) {
    Module.host.speaker(atMs, divisor);
  },
  paramoro_host_text: function (utf8, length) {
    Module.host.text(UTF8ToString(utf8, length));
  },
  paramoro_host_tick: function (tick, latenessMs) {
    Module.host.tick(tick, latenessMs);
  },
  paramoro_host_printer_selected: function () {
    return Module.host.printerSelected() ? 1 : 0;
  },
  paramoro_host_printed: function (xy, count, bytes, length) {
    Module.host.printed(HEAP32.slice(xy >> 2, (xy >> 2) + 2 * count), HEAPU8.slice(bytes, bytes + length));
  },
});
