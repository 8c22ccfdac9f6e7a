# Building for the browser with Debian's Emscripten (scripts/build-web.sh):
# Emscripten's own CMake platform, with the static zlib, libpng and SDL2
# that the script builds found through CMAKE_PREFIX_PATH. C++ exceptions
# are on, as the game's platform layer uses them.
execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE MOONLINE_EMSCRIPTEN_ROOT
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
include(${MOONLINE_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_C_FLAGS_INIT "-fexceptions")
set(CMAKE_CXX_FLAGS_INIT "-fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions")
