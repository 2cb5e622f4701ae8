# The browser build (configured by emscripten): the core and the game only. The font and icon
# generators are built for this machine in their own folder and run from there.
include(ExternalProject)
set(PARAMORO_HOST_CXX c++ CACHE STRING "The compiler for the tools run during the build")
set(HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
ExternalProject_Add(host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools
  BINARY_DIR ${HOST_TOOLS_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${PARAMORO_HOST_CXX}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${HOST_TOOLS_DIR}/fontgen ${HOST_TOOLS_DIR}/icongen)
set(FONTGEN ${HOST_TOOLS_DIR}/fontgen)
set(FONTGEN_DEPENDS host_tools)
set(ICONGEN ${HOST_TOOLS_DIR}/icongen)

# The game's blocking waits suspend through Asyncify; the run ends by an exception.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
