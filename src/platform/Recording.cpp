// The recording's text: a header line, then a line for each kind of fact, each input event on a
// line of its own as differences from the one before, so that a game takes a few hundred bytes.
#include "platform/Recording.h"

#include <charconv>
#include <cstdio>

namespace platform {

namespace {

// Turns a Recording into text and back. The small helpers mostly come in pairs, one writing a
// token and the other reading it, so a change to one side needs the same change in the other.
// WriteRecording walks the vectors and stores inputs and clock ticks as differences;
// ParseRecording goes line by line and sums them up again. A reader that meets a malformed token
// returns nullopt, which ParseRecording turns into a refusal of the whole text.
constexpr std::string_view Magic = "paramoro-recording";
constexpr Nanos DayNanos = Millis(24LL * 3600 * 1000);
// No count, tick or millisecond in a recording comes near this (31 years): kept below it, the
// times in nanoseconds cannot overflow.
constexpr std::int64_t Largest = 1'000'000'000'000;

std::string Hex(unsigned value) {
  // Two digits and the terminator; the mask keeps larger values from being cut off.
  char buffer[3];
  std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFF);
  return buffer;
}

// A byte string as one token: printable ASCII as itself, the rest (and '%', '!') as %HH.
std::string Escape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    // Words splits at blanks, so a space must be escaped: "a b" becomes "a%20b". Bytes from 0x7F
    // up are escaped too, which needs the unsigned loop variable.
    if (c > 0x20 && c < 0x7F && c != '%' && c != '!') {
      out += static_cast<char>(c);
    } else {
      out += '%' + Hex(c);
    }
  }
  return out;
}

std::optional<unsigned> HexByte(std::string_view s) {
  unsigned value = 0;
  if (s.size() != 2) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + 2, value, 16);
  // Both characters must be digits: "1G" stops after the first and is refused.
  if (ec != std::errc() || end != s.data() + 2) return std::nullopt;
  return value;
}

std::optional<std::string> Unescape(std::string_view token) {
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '%') {
      out += token[i];
      continue;
    }
    // Near the end of the token substr gives fewer than two characters, which HexByte refuses, so
    // "a%2" fails instead of reading past the end.
    auto value = HexByte(token.substr(i + 1, 2));
    if (!value) return std::nullopt;
    out += static_cast<char>(*value);
    // Skips the two digits; the loop's own step passes the percent sign.
    i += 2;
  }
  return out;
}

std::string KeyToken(const InputEvent& event) {
  switch (event.Kind) {
    case InputKind::Break:
      return "!break";
    case InputKind::Quit:
      return "!quit";
    case InputKind::Key:
      break;
  }
  // The game reads a key's scan code only when it has no character.
  if (event.Char == 0) return "%00" + Hex(event.Scan);
  // The scan code is dropped here, so such a key comes back with scan code 0. Enter, code 13, is
  // written "%0D".
  return Escape(std::string(1, static_cast<char>(event.Char)));
}

std::optional<InputEvent> ParseKey(std::string_view token) {
  if (token == "!break") return InputEvent{InputKind::Break, 0, 0};
  if (token == "!quit") return InputEvent{InputKind::Quit, 0, 0};
  // Tested before Unescape, which would make three bytes of it. "%003B" is character 0 with scan
  // code 0x3B.
  if (token.size() == 5 && token.substr(0, 3) == "%00") {
    auto scan = HexByte(token.substr(3));
    if (!scan) return std::nullopt;
    return InputEvent{InputKind::Key, 0, static_cast<std::uint8_t>(*scan)};
  }
  auto text = Unescape(token);
  // One key is exactly one byte. A bare "%00" is refused, since a key without a character needs
  // its scan code.
  if (!text || text->size() != 1 || (*text)[0] == 0) return std::nullopt;
  return InputEvent{InputKind::Key, static_cast<std::uint8_t>((*text)[0]), 0};
}

// The words are views into the line, so the text behind it must outlive them.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Trailing blanks would otherwise add an empty word, and callers take front() of a word
    // unchecked.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

template <typename T>
std::optional<T> Number(std::string_view s) {
  T value{};
  if (s.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole token must be used up, so "12a" is no number. A minus sign is accepted for signed
  // types, so callers check the range.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// "N" or "NxCOUNT" (COUNT >= 1).
std::optional<std::pair<std::int64_t, std::int64_t>> Run(std::string_view token) {
  std::int64_t count = 1;
  if (auto x = token.find('x'); x != std::string_view::npos) {
    auto c = Number<std::int64_t>(token.substr(x + 1));
    if (!c || *c < 1) return std::nullopt;
    count = *c;
    // Only the part before the x is left to read: "18x3" gives value 18, count 3.
    token = token.substr(0, x);
  }
  auto value = Number<std::int64_t>(token);
  if (!value || *value < 0 || *value > Largest || count > Largest) return std::nullopt;
  return std::pair{*value, count};
}

std::string RunToken(std::int64_t value, std::int64_t count) {
  // A count of 1 is left out, and Run supplies it again.
  return std::to_string(value) + (count == 1 ? "" : "x" + std::to_string(count));
}

std::string TimeOfDayText(Nanos t) {
  const std::int64_t s = t / 1'000'000'000;
  char buffer[32];
  // The fixed widths matter: ParseTimeOfDay finds the fields by position. 3661.5 seconds give
  // "01:01:01.500000000".
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld.%09lld",
                static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60),
                static_cast<long long>(s % 60), static_cast<long long>(t % 1'000'000'000));
  return buffer;
}

std::optional<Nanos> ParseTimeOfDay(std::string_view s) {
  // HH:MM:SS.NNNNNNNNN
  if (s.size() != 18 || s[2] != ':' || s[5] != ':' || s[8] != '.') return std::nullopt;
  auto h = Number<std::int64_t>(s.substr(0, 2));
  auto m = Number<std::int64_t>(s.substr(3, 2));
  auto sec = Number<std::int64_t>(s.substr(6, 2));
  auto ns = Number<std::int64_t>(s.substr(9));
  if (!h || !m || !sec || !ns || *h > 23 || *m > 59 || *sec > 59) return std::nullopt;
  return ((*h * 60 + *m) * 60 + *sec) * 1'000'000'000 + *ns;
}

}  // namespace

std::optional<Nanos> Recording::LastReadingAt() const {
  if (Clock.empty()) return std::nullopt;
  return TickTime(Clock.back().Tick);
}

std::string WriteRecording(const Recording& r) {
  std::string out = std::string(Magic) + ' ' + std::to_string(Recording::FormatVersion) + '\n';
  out += "start " + TimeOfDayText(r.StartTimeOfDay) + '\n';
  if (!r.Args.empty()) {
    out += "args";
    // An empty switch would vanish between the blanks, so it is written as a lone "%". No other
    // switch looks like that, as a real percent sign becomes "%25".
    for (const std::string& arg : r.Args) out += ' ' + (arg.empty() ? "%" : Escape(arg));
    out += '\n';
  }
  if (!r.Clock.empty()) {
    out += "clock";
    std::int64_t last = 0;
    for (std::size_t i = 0; i < r.Clock.size(); ++i) {
      const auto& reading = r.Clock[i];
      out += ' ';
      if (i > 0) out += '+';
      // The first tick is absolute, later ones are steps: tick 100 read twice, then 118 once,
      // gives "100x2 +18".
      out += RunToken(reading.Tick - (i > 0 ? last : 0), reading.Count);
      last = reading.Tick;
    }
    out += '\n';
  }
  if (!r.Printer.empty()) {
    out += "printer";
    for (const auto& answers : r.Printer) out += ' ' + RunToken(answers.Status, answers.Count);
    out += '\n';
  }
  std::int64_t lastMs = 0, lastQuery = 0;
  for (const auto& input : r.Inputs) {
    // Cut to milliseconds before subtracting, so the losses don't add up: inputs at 1.6 and 3.5 ms
    // give steps 1 and 2, which sum to 3.
    const std::int64_t ms = input.At / 1'000'000;
    out += std::to_string(ms - lastMs) + ' ' + std::to_string(input.Query - lastQuery) + ' ' +
           KeyToken(input.Event) + '\n';
    lastMs = ms;
    lastQuery = input.Query;
  }
  out += "end " + std::to_string(r.End / 1'000'000) + '\n';
  return out;
}

std::optional<Recording> ParseRecording(std::string_view text, std::string& error) {
  Recording r;
  bool started = false, ended = false, haveStart = false;
  std::int64_t ms = 0, query = 0;
  int lineNumber = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNumber) + ": " + why;
    return std::nullopt;
  };
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    // Without a newline eol is npos and the rest of the text is the last line.
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto words = Words(line);
    // Blank and '#' lines are skipped anywhere, even before the header, but still count in the
    // line numbers.
    if (words.empty() || words[0].front() == '#') continue;
    if (!started) {
      if (words[0] != Magic || words.size() != 2) {
        error = "this is not a Paramoro recording";
        return std::nullopt;
      }
      // An unreadable number gives nullopt, which also compares unequal and is refused here.
      if (Number<int>(words[1]) != Recording::FormatVersion) {
        error = "a recording of format " + std::string(words[1]) + "; this game plays format " +
                std::to_string(Recording::FormatVersion);
        return std::nullopt;
      }
      started = true;
      continue;
    }
    if (ended) return fail("text after the end");
    const std::string_view kind = words[0];
    if (kind == "start") {
      auto t = words.size() == 2 ? ParseTimeOfDay(words[1]) : std::nullopt;
      if (!t || *t >= DayNanos) return fail("the start is no time of day");
      r.StartTimeOfDay = *t;
      haveStart = true;
    } else if (kind == "args") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        // The lone "%" must be caught first, because Unescape would refuse it.
        auto arg = words[i] == "%" ? std::optional<std::string>("") : Unescape(words[i]);
        if (!arg) return fail("a switch is badly written");
        r.Args.push_back(*arg);
      }
    } else if (kind == "clock") {
      std::int64_t last = 0;
      for (std::size_t i = 1; i < words.size(); ++i) {
        std::string_view token = words[i];
        const bool relative = token.front() == '+';
        // The first reading must have no plus sign and every later one must have it.
        if (relative != (i > 1)) return fail("a clock reading is badly written");
        auto run = Run(relative ? token.substr(1) : token);
        if (!run) return fail("a clock reading is badly written");
        // Both terms are at most Largest, so the sum cannot overflow before it is checked.
        last = (relative ? last : 0) + run->first;
        if (last > Largest) return fail("a clock reading is out of range");
        r.Clock.push_back({last, run->second});
      }
    } else if (kind == "printer") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        auto run = Run(words[i]);
        // The limit comes before the cast to one byte, which would wrap 256 to 0.
        if (!run || run->first > 255) return fail("a printer answer is badly written");
        r.Printer.push_back({static_cast<std::uint8_t>(run->first), run->second});
      }
    } else if (kind == "end") {
      auto end = words.size() == 2 ? Number<std::int64_t>(words[1]) : std::nullopt;
      // ms holds the time of the last input so far, and a run cannot end before it.
      if (!end || *end < ms || *end > Largest) return fail("the end is badly written");
      r.End = Millis(*end);
      ended = true;
    } else {
      // Whatever is no keyword must be an input line: milliseconds, queries, key. A misspelt
      // keyword fails as a number.
      auto dms = Number<std::int64_t>(words[0]);
      auto dq = words.size() == 3 ? Number<std::int64_t>(words[1]) : std::nullopt;
      auto key = words.size() == 3 ? ParseKey(words[2]) : std::nullopt;
      if (!dms || !dq || !key || *dms < 0 || *dq < 0) return fail("an unknown line");
      // Compared by subtraction, so that the check itself cannot overflow; both sums stay within
      // Largest.
      if (*dms > Largest - ms || *dq > Largest - query) return fail("an input is out of range");
      ms += *dms;
      query += *dq;
      // The text gives the time first, the struct the query first.
      r.Inputs.push_back({query, Millis(ms), *key});
    }
  }
  if (!started) {
    error = "this is not a Paramoro recording";
    return std::nullopt;
  }
  if (!haveStart) return fail("the recording has no start");
  // The end line is written last, so a text that stops before it is refused.
  if (!ended) return fail("the recording is cut short: it has no end");
  return r;
}

}  // namespace platform
