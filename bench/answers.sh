# Sourced by the measurement scripts: typing answers into the game's focused window (DISPLAY set),
# and the answers that lead to the match display and its tune (a girl, Ann, friends, three boys,
# two girlfriends, LOVE).
answer() {
  xdotool type --delay 40 "$1"
  xdotool key Return
  sleep 0.4
}
play_to_match() {
  local reply
  for reply in y Ann y 3 Bob Tom Max Eve Zoe y; do answer "$reply"; done
  sleep 12  # the shuffle effect, then the match display and its tune begin
}
