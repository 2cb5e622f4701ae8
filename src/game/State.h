// Everything one run of the game keeps, in one object so that every run starts fresh. Each group
// has one owner: game/ the cursor (TextInput.h) and names, pairing/ the orders and the match
// display's state, music/ the tune counters; the two music flags are shared with the tick routine.
// The folders game/ calls are handed the parts they use and never include this.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "game/TextInput.h"
#include "music/Tune.h"
#include "pairing/Orders.h"
#include "platform/Interrupts.h"

namespace game {

struct NameTables {
  std::string PlayerName;
  std::int16_t BoyCount = 0;
  std::array<std::string, 10> BoyNames;   // 1 to 9
  std::array<std::string, 10> GirlNames;  // 1 to 9
};

struct GameState {
  TextCursor Text;
  NameTables Names;
  pairing::Orders Orders;
  pairing::MatchState Match;
  music::MusicFlags Music;
  music::TunePosition Tune;
  platform::HandlerHook PlayHook;
};

}  // namespace game
