# The Windows build (cross-built with cmake/toolchains/mingw-w64-x86_64.cmake, see
# scripts/build-windows.sh): moonline.exe, a GUI program linked statically
# so that it needs only Windows' own DLLs, with the game's icon and version
# as a resource; the players' zip; and the tests, run under Wine.
#
# The asset maker is a tool of the build machine: its output comes from a
# native build folder, MOONLINE_HOST_BUILD (data/ and icons/moonline.ico).

set(MOONLINE_HOST_BUILD "${PROJECT_SOURCE_DIR}/build" CACHE PATH
    "A native build folder whose data/ and icons/ the Windows build uses")
set(MOONLINE_WINDOWS_ICON "${MOONLINE_HOST_BUILD}/icons/moonline.ico")
foreach(needed data/kusomusic.mid icons/moonline.ico)
  if(NOT EXISTS "${MOONLINE_HOST_BUILD}/${needed}")
    message(FATAL_ERROR "${MOONLINE_HOST_BUILD}/${needed} is missing: build the native assets first "
                        "(cmake --build build --target moonline_data), or run scripts/build-windows.sh")
  endif()
endforeach()

# Static C and C++ runtimes and winpthread: one .exe that runs anywhere.
add_link_options(-static -static-libgcc -static-libstdc++)

configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/moonline.rc.in ${CMAKE_BINARY_DIR}/moonline.rc @ONLY)
# WIN32: the GUI subsystem (-mwindows), so no console window opens.
add_executable(moonline WIN32 ${MOONLINE_MAIN} ${CMAKE_BINARY_DIR}/moonline.rc)
target_link_libraries(moonline PRIVATE moonline_game moonline_platform)
moonline_warnings(moonline)
# Players get no debug information: -s strips it from the .exe.
target_link_options(moonline PRIVATE -s)
set_source_files_properties(${CMAKE_BINARY_DIR}/moonline.rc PROPERTIES OBJECT_DEPENDS ${MOONLINE_WINDOWS_ICON})

# The assets beside the game, as players get them.
set(MOONLINE_DATA_DIR ${CMAKE_BINARY_DIR}/data)
moonline_copy_host_assets(${MOONLINE_DATA_DIR} moonline_data_copies)
add_custom_target(moonline_data ALL DEPENDS ${moonline_data_copies})

# The players' zip: moonline.exe, data\ and README.txt (Windows line ends).
set(MOONLINE_ZIP_STAGE ${CMAKE_BINARY_DIR}/zip)
set(MOONLINE_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/moonline-windows.zip)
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
  COMMAND ${CMAKE_COMMAND} -E chdir ${MOONLINE_ZIP_STAGE}
          ${CMAKE_COMMAND} -E tar cf ${MOONLINE_WINDOWS_ZIP} --format=zip moonline.exe README.txt data
  DEPENDS moonline ${moonline_data_copies} ${CMAKE_BINARY_DIR}/README.txt
  COMMENT "Packing moonline-windows.zip"
  VERBATIM)
add_custom_target(moonline_windows_zip ALL DEPENDS ${MOONLINE_WINDOWS_ZIP})

if(MOONLINE_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
