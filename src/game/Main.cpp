// The main routine: the command line, the graphics start-up and the document check, then the
// dialogue, the shuffles, the match display and the closing, in the game's order.
#include "game/Main.h"

#include "game/Closing.h"
#include "game/Dialogue.h"
#include "game/DocChecksum.h"
#include "game/Endings.h"
#include "game/TextInput.h"
#include "music/Tune.h"
#include "pairing/MatchDisplay.h"
#include "pairing/Shuffle.h"
#include "platform/Diagnostics.h"
#include "platform/Graph.h"
#include "platform/Interrupts.h"
#include "platform/graphics/StartUpFonts.h"

namespace game {

using namespace platform;

// Sorts the command line into a request and runs one game from graphics start-up to closing.
// Drivers and fonts are registered before InitGraph, the document check needs the open screen for
// its farewell, and the dialogue must fill BoyCount before the orders are shuffled. GameState
// passes through the stages, and the timer handler works on its tune and music parts while the
// match display runs. Endings leave by exception, so MainRoutine does not return.
Request ReadRequest(const std::vector<std::string>& args) {
  if (args.size() != 1) return Request::Play;
  if (args.front() == "--help") return Request::Help;
  if (args.front() == "--version") return Request::Version;
  return Request::Play;
}

void MainRoutine(const std::vector<std::string>& args, GameState& state) {
  state.Music.MusicPlaying = 0;
  state.Music.MusicEnabled = 1;
  std::string firstArgument = args.empty() ? std::string() : args.front().substr(0, MaxString);
  if (firstArgument == "-m") state.Music.MusicEnabled = 0;

  if (RegisterBGIdriver(BuiltInDriver::EgaVga) < 0) GraphAbort("EGA/VGA", GraphResult());
  for (const auto& [font, name] : graphics::StartUpFonts) {
    if (RegisterBGIfont(font) < 0) GraphAbort(name, GraphResult());
  }

  ClearNameTables(state);

  int graphDriver = VgaDriver, graphMode = VgaMed;
  InitGraph(graphDriver, graphMode, "");
  if (int error = GraphResult(); error != grOk) {
    GraphAbort("Sorry - Need EGA or better to run this program", error);
  }

  TextCursor& text = state.Text;
  // ResetPage puts the cursor one LineStep from the corner, so the width must be measured first.
  text.LineStep = static_cast<std::int16_t>(TextWidth("W"));
  ResetPage(text, Blue);

  std::uint16_t sum = 0;
  DocChecksum(sum);
  // A document that cannot be opened leaves its error code in sum, for example 2, which differs
  // from 9363 and so takes this same path.
  if (sum != ExpectedDocSum) {
    Report(DocumentProblem());
    ShowFarewell(text, "Sorry", "Paramoro.doc has been modified", LightRed);
  }

  SetTextStyle(graphics::DefaultFont, 0, 1);
  RunDialogue(state);

  pairing::ShuffleOrder(state.Names.BoyCount, state.Orders.BoyOrder);
  pairing::ShuffleOrder(state.Names.BoyCount, state.Orders.GirlOrder);
  pairing::ShuffleOrder(state.Names.BoyCount, state.Orders.SpareOrder1);
  pairing::ShuffleOrder(state.Names.BoyCount, state.Orders.SpareOrder2);

  state.Match.ActivePage = 1;
  state.Match.SpinAngle = 45;
  // The handler holds a reference to state, so state must outlive the hook; RunClosingSequence
  // removes it by the name Play.
  InstallHandler(
      state.PlayHook, TimerTickVector, 2048, 1,
      [&state](InterruptContext&, HandlerHook&) { music::PlayTick(state.Tune, state.Music); },
      "Play");
  pairing::RunMatchDisplay(state.Text, state.Names.BoyNames, state.Names.GirlNames, state.Orders,
                           state.Match, state.Music);

  RunClosingSequence(state);
}

void MainRoutine(const std::vector<std::string>& args) {
  GameState state;
  MainRoutine(args, state);
}

}  // namespace game
