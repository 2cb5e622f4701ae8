// The closing sequence: the last frame kept until a second key, the print question and the
// printout, then the thank-you farewell and the run's end.
#include "game/Closing.h"

#include <string>

#include "game/Endings.h"
#include "game/TextInput.h"
#include "platform/Exit.h"
#include "platform/Graph.h"
#include "platform/Interrupts.h"
#include "platform/Services.h"
#include "print/ScreenDump.h"

namespace game {

using namespace platform;

void RunClosingSequence(GameState& state) {
  TextCursor& text = state.Text;
  pairing::MatchState& match = state.Match;

  // The key that ended the display, then a second one while the last frame and the tune go on.
  ReadKey();
  WaitForKey();
  ReadKey();
  state.Music.MusicPlaying = 0;

  // The question is drawn on the hidden page and shown at one stroke.
  SetActivePage(match.ActivePage);
  SetTextJustify(graphics::LeftText, graphics::BottomText);
  ResetPage(text, Blue);
  text.CursorY = static_cast<std::int16_t>(text.CursorY + text.LineStep);
  const std::string question =
      Join({"Hey ", state.Names.PlayerName, " would you like to print that last screen ? (y/n)"});
  WriteAtCursor(text, question);
  MovePast(text, question);
  SetVisualPage(match.ActivePage);

  std::string answer;
  do {
    ReadLine(text, answer, true);
  } while (answer != "Y" && answer != "N");

  if (answer == "Y") {
    match.ActivePage = match.ActivePage == 1 ? 0 : 1;
    SetActivePage(match.ActivePage);
    SetVisualPage(match.ActivePage);
    std::uint8_t printerStatus = 0;
    print::QueryPrinter(0, printerStatus);
    if (printerStatus & print::PrinterSelected) print::PrintScreen(text.MaxY);
  }

  if (RemoveHandler(TimerTickVector, "Play") != 0) {
    // The speaker is ours again. A note the tune started before MusicPlaying was cleared is
    // silenced only at the next tick; keys typed ahead can bring us here before it, and the
    // removed player would leave that note sounding through the farewell.
    NoSound();
    ShowFarewell(text, Join({state.Names.PlayerName, " ,"}), "Thanks for playing the Paramoro !",
                 LightCyan);
  }
  // No handler to remove: the run ends at once, without the thank-you screen. The hook detaches
  // itself as the run's state goes, so no tick reaches it afterwards.
  Halt(0);
}

}  // namespace game
