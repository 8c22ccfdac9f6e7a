# Cross-building for 64-bit Windows with Debian's mingw-w64 compilers (the
# POSIX-threads flavour, for std::thread). Libraries and headers come from
# the mingw-w64 tree and from the folders in CMAKE_PREFIX_PATH (the static
# SDL2 and libpng that scripts/build-windows.sh builds); programs are the
# build machine's own. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MOONLINE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MOONLINE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MOONLINE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MOONLINE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MOONLINE_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The static zlib: the game ships as one .exe.
set(ZLIB_LIBRARY /usr/${MOONLINE_MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "zlib, static")
set(ZLIB_INCLUDE_DIR /usr/${MOONLINE_MINGW_TRIPLE}/include CACHE PATH "zlib's headers")

find_program(MOONLINE_WINE NAMES wine)
if(MOONLINE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MOONLINE_WINE})
endif()
