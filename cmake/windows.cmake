# The Windows build (cross-built with cmake/toolchains/mingw-w64-x86_64.cmake, see
# scripts/build-windows.sh): moonline.exe, a GUI program linked statically
# so that it needs only Windows' own DLLs, with the game's icon and version
# as a resource; the players' zip; and the tests, run under Wine.
#
# The asset maker is a tool of the build machine: its output comes from a
# native build folder, MOONLINE_HOST_BUILD (data/ and icons/moonline.ico).
# The licences of SDL2 and libpng, as their Debian sources state them, come
# from MOONLINE_WINDOWS_DEP_LICENSES (scripts/build-windows.sh keeps them
# beside the libraries it builds); those of zlib, the MinGW-w64 runtime and
# GCC's runtime from the cross packages' own copyright files.

set(MOONLINE_HOST_BUILD "${PROJECT_SOURCE_DIR}/build" CACHE PATH
    "A native build folder whose data/ and icons/ the Windows build uses")
set(MOONLINE_WINDOWS_ICON "${MOONLINE_HOST_BUILD}/icons/moonline.ico")
set(MOONLINE_WINDOWS_DEP_LICENSES "" CACHE PATH "The licences of SDL2 and libpng, built into the game")
# Each licence in the zip's licenses\ folder, and the file it is copied from.
set(MOONLINE_WINDOWS_LICENSES
  SDL2.txt ${MOONLINE_WINDOWS_DEP_LICENSES}/SDL2.txt
  libpng.txt ${MOONLINE_WINDOWS_DEP_LICENSES}/libpng.txt
  zlib.txt /usr/share/doc/libz-mingw-w64-dev/copyright
  MinGW-w64.txt /usr/share/doc/mingw-w64-x86-64-dev/copyright
  GCC-runtime.txt /usr/share/doc/gcc-mingw-w64-base/copyright
  GPL-3.txt /usr/share/common-licenses/GPL-3)
set(moonline_licence_sources ${MOONLINE_WINDOWS_LICENSES})
list(FILTER moonline_licence_sources INCLUDE REGEX "/")
foreach(needed ${moonline_licence_sources})
  if(NOT EXISTS "${needed}")
    message(FATAL_ERROR "${needed} is missing: run scripts/build-windows.sh, which keeps the libraries' licences")
  endif()
endforeach()

foreach(needed data/kusomusic.mid icons/moonline.ico)
  if(NOT EXISTS "${MOONLINE_HOST_BUILD}/${needed}")
    message(FATAL_ERROR "${MOONLINE_HOST_BUILD}/${needed} is missing: build the native assets first "
                        "(cmake --build build --target moonline_data), or run scripts/build-windows.sh")
  endif()
endforeach()

# Static C and C++ runtimes and winpthread: one .exe that runs anywhere.
add_link_options(-static -static-libgcc -static-libstdc++)

set(MOONLINE_WINDOWS_MANIFEST ${CMAKE_BINARY_DIR}/moonline.exe.manifest)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/moonline.exe.manifest ${MOONLINE_WINDOWS_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/moonline.rc.in ${CMAKE_BINARY_DIR}/moonline.rc @ONLY)
# WIN32: the GUI subsystem (-mwindows), so no console window opens.
add_executable(moonline WIN32 ${MOONLINE_MAIN} ${CMAKE_BINARY_DIR}/moonline.rc)
target_link_libraries(moonline PRIVATE moonline_game moonline_replay moonline_platform)
moonline_warnings(moonline)
# Players get no debug information: -s strips it from the .exe.
target_link_options(moonline PRIVATE -s)
set_source_files_properties(${CMAKE_BINARY_DIR}/moonline.rc PROPERTIES
                            OBJECT_DEPENDS "${MOONLINE_WINDOWS_ICON};${MOONLINE_WINDOWS_MANIFEST}")

# The assets beside the game, as players get them.
set(MOONLINE_DATA_DIR ${CMAKE_BINARY_DIR}/data)
moonline_copy_host_assets(${MOONLINE_DATA_DIR} moonline_data_copies)
add_custom_target(moonline_data ALL DEPENDS ${moonline_data_copies})

# The players' zip: moonline.exe, data\, README.txt, the game's licence as
# LICENSE.txt and the others in licenses\, every text file with Windows
# line ends, as Notepad shows them.
set(MOONLINE_ZIP_STAGE ${CMAKE_BINARY_DIR}/zip)
set(moonline_licence_copies)
set(moonline_licence_names)
set(moonline_crlf_texts)
set(licences LICENSE.txt ${PROJECT_SOURCE_DIR}/LICENSE ${MOONLINE_WINDOWS_LICENSES})
while(licences)
  list(POP_FRONT licences name from)
  set(crlf ${CMAKE_BINARY_DIR}/crlf/${name})
  file(READ ${from} moonline_text)
  string(REPLACE "\n" "\r\n" moonline_text "${moonline_text}")
  file(WRITE ${crlf} "${moonline_text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${from})
  list(APPEND moonline_crlf_texts ${crlf})
  if(NOT name STREQUAL "LICENSE.txt")
    list(APPEND moonline_licence_copies COMMAND ${CMAKE_COMMAND} -E copy ${crlf} ${MOONLINE_ZIP_STAGE}/licenses/${name})
    list(APPEND moonline_licence_names ${name})
  endif()
endwhile()
# Named for the version, so that a player who keeps two sees which is which.
set(MOONLINE_WINDOWS_ZIP_NAME moonline-${PROJECT_VERSION}-windows.zip)
set(MOONLINE_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/${MOONLINE_WINDOWS_ZIP_NAME})
# Read here: an edit of it configures the build again, and so packs it anew.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in)
file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in moonline_readme)
string(CONFIGURE "${moonline_readme}" moonline_readme @ONLY)
string(REPLACE "\n" "\r\n" moonline_readme "${moonline_readme}")
file(WRITE ${CMAKE_BINARY_DIR}/README.txt "${moonline_readme}")
add_custom_command(
  OUTPUT ${MOONLINE_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${MOONLINE_ZIP_STAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MOONLINE_ZIP_STAGE}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:moonline> ${CMAKE_BINARY_DIR}/README.txt ${MOONLINE_ZIP_STAGE}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${MOONLINE_DATA_DIR} ${MOONLINE_ZIP_STAGE}/data
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/crlf/LICENSE.txt ${MOONLINE_ZIP_STAGE}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MOONLINE_ZIP_STAGE}/licenses
  ${moonline_licence_copies}
  COMMAND ${CMAKE_COMMAND} -E chdir ${MOONLINE_ZIP_STAGE}
          ${CMAKE_COMMAND} -E tar cf ${MOONLINE_WINDOWS_ZIP} --format=zip moonline.exe README.txt LICENSE.txt licenses data
  DEPENDS moonline ${moonline_data_copies} ${CMAKE_BINARY_DIR}/README.txt ${moonline_crlf_texts}
  COMMENT "Packing ${MOONLINE_WINDOWS_ZIP_NAME}"
  VERBATIM)
add_custom_target(moonline_windows_zip ALL DEPENDS ${MOONLINE_WINDOWS_ZIP})

# The floors bench/cpu_use.py and bench/key_latency.py measure the game
# beside under Wine: the bare window-surface program and the bare window
# that draws on a key press, built with the same compiler and the same
# SDL2, in build-windows/game/bench/.
foreach(floor moonline_bare_surface_window moonline_bare_key_window)
  string(REPLACE "moonline_" "" floor_source ${floor})
  add_executable(${floor} WIN32 ${PROJECT_SOURCE_DIR}/bench/${floor_source}.cpp)
  target_link_libraries(${floor} PRIVATE SDL2::SDL2)
  set_target_properties(${floor} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  moonline_warnings(${floor})
endforeach()

if(MOONLINE_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
