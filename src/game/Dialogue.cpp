// The dialogue, from the girl question to the wait screen: the questions, the counts read from
// their answers, and the farewells that a wrong answer leads to.
#include "game/Dialogue.h"

#include <limits>
#include <string>

#include "game/Endings.h"
#include "game/TextInput.h"
#include "platform/Graph.h"

namespace game {

using namespace platform;

// Walks the player through a fixed series of questions and fills the name tables in GameState as
// the answers come in. RunDialogue keeps the order; AskYesNo and AskCount repeat until they get a
// usable answer, and CountValue turns typed text into the number that ValidCount checks. The
// shared TextCursor carries the position from one question to the next. ShowFarewell never
// returns, so the code after a branch that calls it runs only when the game goes on.
std::int32_t CountValue(std::string_view answer) {
  std::size_t pos = 0;
  while (pos < answer.size() && answer[pos] == ' ') ++pos;
  if (pos == answer.size()) return 0;
  std::int64_t value = 0;
  for (; pos < answer.size(); ++pos) {
    const char c = answer[pos];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Capping inside the loop keeps value small enough that the next step, at most 2147483647 * 10
    // + 9, cannot overflow 64 bits, however many digits were typed.
    if (value > std::numeric_limits<std::int32_t>::max())
      value = std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}

namespace {

// The upper limit keeps indexes from 1 to BoyCount inside the ten-entry name tables.
bool ValidCount(std::int32_t count) { return count >= 1 && count <= 8; }

// Asks again on the same line until the answer is exactly Y or N; the question stays written.
bool AskYesNo(TextCursor& text, std::string_view question, int extraSteps) {
  WriteAtCursor(text, question);
  MovePast(text, question, extraSteps);
  std::string answer;
  // ReadLine returns on Enter even for an empty answer or for YY, so both are asked again; the
  // next answer starts to the right of the letters already typed.
  do {
    ReadLine(text, answer, true);
  } while (answer != "Y" && answer != "N");
  return answer == "Y";
}

std::int32_t ReadCount(TextCursor& text) {
  std::string answer;
  ReadLine(text, answer, false);
  return CountValue(answer);
}

void WriteLine(TextCursor& text, std::string_view s) {
  NextLine(text);
  WriteAtCursor(text, s);
}

void AskCount(TextCursor& text, NameTables& names) {
  WriteLine(text, "GREAT ! , How many boys do you know ?");
  MovePast(text, "GREAT ! , How many boys do you know ?", 1);
  std::int32_t count = ReadCount(text);
  if (!ValidCount(count)) {
    ResetPage(text, Blue);
    // Unreadable input such as 3a counts as 0 and gets the not-enough text; 9 gets the other.
    WriteAtCursor(text, count > 8 ? "That's too many boys - I'm going to ask you to type in"
                                  : "That's not enough - I'm going to ask you to type in");
    WriteLine(text, "their names so choose somewhere between 1 and 8 boys.");
    WriteLine(text, "1 - 8 ?");
    MovePast(text, "1 - 8 ?", 1);
    for (;;) {
      count = ReadCount(text);
      if (ValidCount(count)) break;
      ResetPage(text, Blue);
      const std::string comOn =
          Join({"Com'on ", names.PlayerName, " enter a number between 1 and 8."});
      WriteAtCursor(text, comOn);
      MovePast(text, comOn, 1);
    }
    WriteLine(text, "Phew ! that's better.");
  }
  names.BoyCount = static_cast<std::int16_t>(count);
}

}  // namespace

void RunDialogue(GameState& state) {
  TextCursor& text = state.Text;
  NameTables& names = state.Names;
  // A reference, so it shows the name typed further down.
  const std::string& name = names.PlayerName;

  if (!AskYesNo(text, "Are you a girl ? (y/n)", 0)) {
    ShowFarewell(text, "", "Sorry - This Game is For Girls !!", LightRed);
  }

  WriteLine(text, "What is your name ?");
  MovePast(text, "What is your name ?");
  ReadLine(text, names.PlayerName, false);

  WriteLine(text, "OK ");
  // OK and its blank fill three cells starting at one LineStep, so the name begins at four.
  text.CursorX = static_cast<std::int16_t>(4 * text.LineStep);
  WriteAtCursor(text, name);
  MovePast(text, name, 1);
  if (!AskYesNo(text, "do you happen to have any friends ? (y/n)", 0)) {
    WriteLine(text, Join({"I'm sorry ", name, " but you must have friends to play this game."}));
    NextLine(text);
    if (!AskYesNo(text, Join({"Would you like to try again, ", name, " ? (y/n)"}), 0)) {
      ShowFarewell(text, "", Join({"Goodby ", name}), LightGreen);
    }
  }

  AskCount(text, names);

  WriteLine(text, Join({"OK ", name, " you must type in their names and press the enter"}));
  WriteLine(text, "key between the names");
  NextLine(text);
  for (int i = 1; i <= names.BoyCount; ++i) {
    ReadLine(text, names.BoyNames[i], false);
    NextLine(text);
  }

  ResetPage(text, Blue);
  // With 3 boys, two girl names are read into slots 1 and 2 and the player takes slot 3; with 1
  // boy nothing is asked and she takes slot 1.
  if (names.BoyCount > 1) {
    WriteAtCursor(text, Join({"Thanks, ", name, " now you must type in ",
                              std::to_string(names.BoyCount - 1), " girlfriend names"}));
    NextLine(text);
    for (int i = 1; i <= names.BoyCount - 1; ++i) {
      ReadLine(text, names.GirlNames[i], false);
      NextLine(text);
    }
  }
  names.GirlNames[names.BoyCount] = name;

  if (!AskYesNo(text, Join({name, " Do you like the word LOVE ? (y/n)"}), 1)) {
    ShowFarewell(text, "", Join({"Goodby ", name}), LightGreen);
  }

  ResetPage(text, Blue);
  SetTextStyle(graphics::SansSerifFont, 0, 3);
  SetTextJustify(graphics::CenterText, graphics::CenterText);
  text.CursorX = static_cast<std::int16_t>(text.MaxX / 2);
  // TextHeight measures the font in use, so it must be called after SetTextStyle.
  text.CursorY = static_cast<std::int16_t>(text.MaxY / 2 - TextHeight("W"));
  WriteAtCursor(text, "MATCHMAKING NOW IN PROGRESS ");
  text.CursorY = static_cast<std::int16_t>(text.CursorY + TextHeight("W"));
  WriteAtCursor(text, "-- WAIT ONE MOMENT PLEASE !");
}

}  // namespace game
