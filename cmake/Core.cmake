# The core and the game's libraries, with the fonts they compile in; included by the project and
# by tools/ on its own, which builds them for this machine when the project is the web's.
# FONTGEN (and FONTGEN_DEPENDS) name the font generator to run.
get_filename_component(PARAMORO_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

# Fonts are generated at build time from Debian's font packages and compiled in.
set(HERSHEY_DIR /usr/share/hershey-fonts CACHE PATH "Hershey .jhf files")
# Uni2 has nearly every glyph of the PC character set; Lat15 lacks most symbols below 32.
set(CONSOLE_FONT /usr/share/consolefonts/Uni2-VGA8.psf.gz CACHE FILEPATH "8x8 console font with a Unicode table")
set(FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/Fonts.cpp)
set(FONT_INPUTS ${HERSHEY_DIR}/gothiceng.jhf ${HERSHEY_DIR}/futural.jhf ${HERSHEY_DIR}/rowmans.jhf
                ${HERSHEY_DIR}/rowmant.jhf ${CONSOLE_FONT})
add_custom_command(
  OUTPUT ${FONT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${FONTGEN} ${FONT_SOURCE} ${CONSOLE_FONT} ${HERSHEY_DIR}/rowmant.jhf ${HERSHEY_DIR}/rowmans.jhf
          ${HERSHEY_DIR}/futural.jhf ${HERSHEY_DIR}/gothiceng.jhf
  DEPENDS ${FONTGEN_DEPENDS} ${FONT_INPUTS}
  COMMENT "Generating the built-in fonts")

# The core: the services as the game sees them, the in-memory graphics library, the tick
# schedule, the key table, the speaker synthesizer, the ESC/P interpreter and the simulated PC.
# Standard C++ only, so that it builds for every backend.
file(GLOB CORE_SOURCES CONFIGURE_DEPENDS
  ${PARAMORO_ROOT}/src/platform/*.cpp ${PARAMORO_ROOT}/src/platform/graphics/*.cpp
  ${PARAMORO_ROOT}/src/platform/escp/*.cpp ${PARAMORO_ROOT}/src/platform/sim/*.cpp)
add_library(paramoro_core STATIC ${CORE_SOURCES} ${FONT_SOURCE})
target_include_directories(paramoro_core PUBLIC ${PARAMORO_ROOT}/src)

# The game itself.
file(GLOB GAME_SOURCES CONFIGURE_DEPENDS
  ${PARAMORO_ROOT}/src/game/*.cpp ${PARAMORO_ROOT}/src/pairing/*.cpp
  ${PARAMORO_ROOT}/src/music/*.cpp ${PARAMORO_ROOT}/src/print/*.cpp)
add_library(paramoro_game STATIC ${GAME_SOURCES})
target_link_libraries(paramoro_game PUBLIC paramoro_core)
