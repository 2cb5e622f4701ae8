// Whole games played by a careless random player: junk, backspaces and odd keys around answers
// that mostly move the game on. Whatever is typed, the game ends in one of its ways, keeps its
// tables sound and prints all or nothing.
#include <gtest/gtest.h>

#include <random>

#include "GameHarness.h"

namespace {

using platform::Millis;

class Player {
 public:
  explicit Player(std::uint32_t seed) : rng_(seed) {}

  bool Chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }
  int Below(int n) { return static_cast<int>(rng_() % n); }

  std::string Junk(int most) {
    static const std::string keys = "aZq09 .?@:!,-+\x1b\t{\b\b";
    std::string s;
    for (int i = Below(most + 1); i > 0; --i) s += keys[Below(static_cast<int>(keys.size()))];
    return s;
  }
  // A yes/no answer, after refused tries on the same line.
  std::string YesNo(int yesPercent) {
    std::string s;
    for (int i = Below(3); i > 0; --i) s += Junk(3) + "\r";
    return s + (Chance(yesPercent) ? (Chance(50) ? "y" : "Y") : (Chance(50) ? "n" : "N")) + "\r";
  }
  std::string Name() {
    return Chance(5) ? std::string(260 + Below(60), 'x') + "\r" : Junk(12) + "\r";
  }
  std::string Count() {
    std::string s;
    for (int i = Below(3); i > 0; --i) {
      static const char* refused[] = {"0", "9", "", "abc", "65537", "99999999999", "3 ", "-2"};
      s += std::string(refused[Below(8)]) + "\r";
    }
    return s + std::string(Below(2), ' ') + std::to_string(1 + Below(8)) + "\r";
  }

 private:
  std::mt19937 rng_;
};

TEST(RandomPlay, EveryGameEndsSoundly) {
  int displays = 0, printouts = 0, thanks = 0;
  for (std::uint32_t game = 0; game < 40; ++game) {
    SCOPED_TRACE(game);
    Player p(game * 7919 + 1);
    test::GameRun run(Millis(p.Below(24 * 3600) * 1000LL + p.Below(1000)));
    run.sim.SetTimeLimit(Millis(120000));
    run.sim.Type(p.YesNo(90)).Type(p.Name()).Type(p.YesNo(80));
    run.sim.Type(p.YesNo(80));  // the try-again question, when friends was answered N
    run.sim.Type(p.Count());
    for (int i = 0; i < 16; ++i) run.sim.Type(p.Name());  // enough names for any count
    run.sim.Type(p.YesNo(90));
    // Keys while the ring turns, then the print question.
    if (p.Chance(30)) {
      run.sim.KeyAt(Millis(30000), 0, 0x48);
    } else {
      run.sim.KeyAt(Millis(30000), 'k').KeyAt(Millis(31000 + p.Below(5000)), 'k');
    }
    run.sim.Type(p.YesNo(60));
    if (p.Chance(10)) run.sim.BreakKey();
    run.printer.SetStatus(p.Chance(70) ? platform::PrinterBits::Selected : 0);

    const int code = run.Run();
    ASSERT_TRUE(code == 1 || code == 255 || code == test::ScriptRanOut) << code;
    const auto& names = run.state.Names;
    EXPECT_LE(names.PlayerName.size(), 255u);
    for (const auto& n : names.BoyNames) EXPECT_LE(n.size(), 255u);
    const std::size_t printed = run.printer.Bytes().size();
    EXPECT_TRUE(printed == 0 || printed == 28804u) << printed;
    if (run.state.Match.ActivePage != 0 || run.state.Match.SpinAngle != 0) {
      ++displays;
      const int count = names.BoyCount;
      ASSERT_GE(count, 1);
      ASSERT_LE(count, 8);
      EXPECT_EQ(names.GirlNames[count], names.PlayerName);
      for (const auto* order : {&run.state.Orders.BoyOrder, &run.state.Orders.GirlOrder}) {
        std::array<int, 10> seen{};
        for (int i = 1; i <= count; ++i) ++seen[(*order)[i]];
        for (int n = 1; n <= count; ++n) EXPECT_EQ(seen[n], 1);
        EXPECT_EQ((*order)[9], 0);
      }
    }
    printouts += printed != 0;
    thanks += code == 1 && run.pc.TickVector() == nullptr && run.state.Match.SpinAngle != 0;
    if (code == 1) {
      EXPECT_EQ(run.sim.SpeakerNow(), 0) << "every farewell is silent";
    }
  }
  // The player reaches the display, the printout and the thank-you screen in some games.
  EXPECT_GT(displays, 10);
  EXPECT_GT(printouts, 0);
  EXPECT_GT(thanks, 0);
}

}  // namespace
