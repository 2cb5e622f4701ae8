# The desktop's icons, the game's own heart drawn by tools/icongen at build time, in the hicolor
# theme's layout; the window shows the 64-pixel one, compiled into the desktop backend.
set(ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
set(WINDOW_ICON_SOURCE ${CMAKE_BINARY_DIR}/generated/WindowIcon.cpp)
set(ICON_FILES ${ICON_DIR}/scalable/apps/paramoro.svg)
foreach(side 16 22 24 32 48 64 128 256)
  list(APPEND ICON_FILES ${ICON_DIR}/${side}x${side}/apps/paramoro.png)
endforeach()
add_custom_command(
  OUTPUT ${ICON_FILES} ${WINDOW_ICON_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND icongen ${ICON_DIR} ${WINDOW_ICON_SOURCE}
  DEPENDS icongen
  COMMENT "Drawing the icons")
target_sources(paramoro_sdl PRIVATE ${WINDOW_ICON_SOURCE})
