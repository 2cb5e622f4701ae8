// The command line: --help and --version only alone, "-m" only exactly and first; every other
// argument is ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameHarness.h"
#include "game/Main.h"

namespace {

TEST(CommandLine, EachCommandLineAndWhatItDoes) {
  using game::Request;
  const struct {
    std::vector<std::string> args;
    Request request;
    bool music;  // for a game
  } cases[] = {
      {{}, Request::Play, true},
      {{"--help"}, Request::Help, false},
      {{"--version"}, Request::Version, false},
      {{"-m"}, Request::Play, false},
      {{"-m", "x"}, Request::Play, false},
      {{"x", "-m"}, Request::Play, true},
      {{"--help", "-m"}, Request::Play, true},
      {{"-m", "--help"}, Request::Play, false},
      {{"--version", "--version"}, Request::Play, true},
      {{"-M"}, Request::Play, true},
      {{"-help"}, Request::Play, true},
      {{"-m "}, Request::Play, true},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += " '" + a + "'";
    SCOPED_TRACE("paramoro" + shown);
    EXPECT_EQ(game::ReadRequest(c.args), c.request);
    if (c.request != Request::Play) continue;
    // Up to the first question, where the script runs out.
    test::GameRun run;
    EXPECT_EQ(run.Run(c.args), test::ScriptRanOut);
    EXPECT_EQ(run.state.Music.MusicEnabled, c.music ? 1 : 0);
  }
}

}  // namespace
