# The installed game, laid out as Debian's games are: programs in games/, the document in
# share/games/paramoro, manual pages in section 6, a desktop entry, icons (cmake/Icons.cmake's)
# and AppStream metainfo with its screenshots; and the version and data folders the program is
# built to know.
include(GNUInstallDirs)

set(PARAMORO_GAMES_DIR games CACHE PATH "Where the programs go, under the prefix")
set(PARAMORO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/games/paramoro)
# The data folder as seen from the programs' folder, so that a game installed under any prefix
# finds its document; and where the configured prefix puts it.
file(RELATIVE_PATH PARAMORO_DATA_FROM_PROGRAM ${CMAKE_INSTALL_PREFIX}/${PARAMORO_GAMES_DIR}
     ${CMAKE_INSTALL_PREFIX}/${PARAMORO_DATA_DIR})
target_compile_definitions(paramoro PRIVATE
  PARAMORO_VERSION="${PROJECT_VERSION}"
  PARAMORO_DATA_DIR="${CMAKE_INSTALL_PREFIX}/${PARAMORO_DATA_DIR}"
  PARAMORO_DATA_FROM_PROGRAM="${PARAMORO_DATA_FROM_PROGRAM}")
target_compile_definitions(paramoro-render PRIVATE
  PARAMORO_DATA_DIR="${CMAKE_INSTALL_PREFIX}/${PARAMORO_DATA_DIR}"
  PARAMORO_DATA_FROM_PROGRAM="${PARAMORO_DATA_FROM_PROGRAM}")

# The AppStream screenshots, drawn by tools/shotgen from a game on the simulated PC: installed
# with the game, and named in the metainfo by where the project publishes the same files.
set(PARAMORO_SCREENSHOT_URL "https://paramoro.github.io/screenshots" CACHE STRING
    "The web folder that holds the metainfo's screenshots (copies of the installed ones)")
set(PARAMORO_SCREENSHOTS_INSTALLED ${CMAKE_INSTALL_PREFIX}/${PARAMORO_DATA_DIR}/screenshots)
set(SCREENSHOT_DIR ${CMAKE_BINARY_DIR}/screenshots)
set(SCREENSHOT_FILES)
foreach(shot match question shuffle)
  list(APPEND SCREENSHOT_FILES ${SCREENSHOT_DIR}/${shot}.png)
endforeach()
add_custom_command(
  OUTPUT ${SCREENSHOT_FILES}
  COMMAND shotgen ${CMAKE_SOURCE_DIR} ${SCREENSHOT_DIR}
  DEPENDS shotgen ${CMAKE_SOURCE_DIR}/Paramoro.doc
  COMMENT "Taking the screenshots")
add_custom_target(paramoro_screenshots ALL DEPENDS ${SCREENSHOT_FILES})

# The desktop entry and the metainfo are named by the AppStream id, and the window's Wayland app
# id is the same.
set(PARAMORO_APP_ID io.github.paramoro.Paramoro)
target_compile_definitions(paramoro_sdl PRIVATE PARAMORO_APP_ID="${PARAMORO_APP_ID}")
set(PARAMORO_PROGRAM_PATH ${CMAKE_INSTALL_PREFIX}/${PARAMORO_GAMES_DIR}/paramoro)
foreach(file ${PARAMORO_APP_ID}.desktop ${PARAMORO_APP_ID}.metainfo.xml)
  configure_file(dist/${file}.in ${CMAKE_BINARY_DIR}/dist/${file} @ONLY)
endforeach()

# A build of the game alone (./play's) brings the program that shows what it printed, and the
# one that turns its recordings into videos.
add_dependencies(paramoro paramoro-print paramoro-render)
install(TARGETS paramoro paramoro-print paramoro-render RUNTIME DESTINATION ${PARAMORO_GAMES_DIR})
install(FILES Paramoro.doc DESTINATION ${PARAMORO_DATA_DIR})
install(FILES docs/paramoro.6 docs/paramoro-print.6 docs/paramoro-render.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/dist/${PARAMORO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/dist/${PARAMORO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${SCREENSHOT_FILES} DESTINATION ${PARAMORO_DATA_DIR}/screenshots)
install(FILES LICENSE docs/credits.md docs/desktop.md docs/printing.md docs/faithfulness.md
              docs/capture.md docs/recording.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
