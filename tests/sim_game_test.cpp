// How a stretch of the game on the simulated PC stops: it returns, it ends the program with an
// exit code, or it waits for a key the script lacks; anything else is not an ending.
#include "sim_game.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "GameHarness.h"
#include "platform/Exit.h"
#include "platform/sim/SimBackend.h"

namespace {

TEST(SimGame, RunUntilStoppedTellsHowThePartStopped) {
  const struct {
    const char* what;
    std::function<void()> part;
    std::optional<int> stop;
  } cases[] = {
      {"returned", [] {}, std::nullopt},
      {"ended the program with 0", [] { platform::Halt(0); }, 0},
      {"ended the program with 255", [] { platform::Halt(255); }, 255},
      {"the script ran out", [] { throw platform::sim::ScriptExhausted{}; },
       sim_game::ScriptRanOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sim_game::RunUntilStopped(c.part), c.stop);
  }
  EXPECT_THROW(sim_game::RunUntilStopped([] { throw std::logic_error("broken"); }),
               std::logic_error)
      << "a broken invariant stops the test, not the run";
}

TEST(SimGame, PlayGivesTheExitCodeOrThatTheScriptRanOut) {
  const struct {
    const char* what;
    const char* keys;
    platform::Nanos timeLimit;
    int code;
  } cases[] = {
      {"a boy's farewell", "n\r", platform::Millis(60000), 1},
      {"a key missing at the name question", "y\r", platform::Millis(60000),
       sim_game::ScriptRanOut},
      {"the farewell's wait past the time limit", "n\r", platform::Millis(3000),
       sim_game::ScriptRanOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::GameRun run;
    run.sim.Type(c.keys);
    run.sim.SetTimeLimit(c.timeLimit);
    const test::ScopedCwd cwd(test::SourceDir());
    EXPECT_EQ(sim_game::Play({}, run.state), c.code);
  }
}

}  // namespace
