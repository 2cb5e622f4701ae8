# The core, the simulated PC, the heart figure and the game's libraries, with the fonts they
# compile in; included by the project and by tools/ on its own, which builds them for this machine
# when the project is the web's.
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
# schedule, the key table, the speaker synthesizer and the ESC/P interpreter. Standard C++ only,
# so that it builds for every backend.
file(GLOB CORE_SOURCES CONFIGURE_DEPENDS
  ${PARAMORO_ROOT}/src/platform/*.cpp ${PARAMORO_ROOT}/src/platform/graphics/*.cpp
  ${PARAMORO_ROOT}/src/platform/escp/*.cpp)
add_library(paramoro_core STATIC ${CORE_SOURCES} ${FONT_SOURCE})
target_include_directories(paramoro_core PUBLIC ${PARAMORO_ROOT}/src)

# The simulated PC, a backend of its own: the tests, the fuzz targets, the benchmarks and the icon
# generator run on it, the game never.
file(GLOB SIM_SOURCES CONFIGURE_DEPENDS ${PARAMORO_ROOT}/src/platform/sim/*.cpp)
add_library(paramoro_sim STATIC ${SIM_SOURCES})
target_link_libraries(paramoro_sim PUBLIC paramoro_core)

# The heart figure, alone, for the icons, which are drawn with it and nothing else of the game.
add_library(paramoro_heart STATIC ${PARAMORO_ROOT}/src/pairing/Heart.cpp)
target_link_libraries(paramoro_heart PUBLIC paramoro_core)

# The game itself.
file(GLOB GAME_SOURCES CONFIGURE_DEPENDS
  ${PARAMORO_ROOT}/src/game/*.cpp ${PARAMORO_ROOT}/src/pairing/*.cpp
  ${PARAMORO_ROOT}/src/music/*.cpp ${PARAMORO_ROOT}/src/print/*.cpp)
list(REMOVE_ITEM GAME_SOURCES ${PARAMORO_ROOT}/src/pairing/Heart.cpp)
add_library(paramoro_game STATIC ${GAME_SOURCES})
target_link_libraries(paramoro_game PUBLIC paramoro_heart paramoro_core)
