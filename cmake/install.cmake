# Installing Moonline as a Linux game, and packing it for Debian.
#
#   PREFIX/bin/moonline                      the launcher (on PATH); in the
#                                            Debian package games/moonline
#   PREFIX/libexec/moonline/moonline         the game itself (not on PATH)
#   PREFIX/share/moonline/data/              its ten assets
#   PREFIX/share/applications/<id>.desktop   the menu entry
#   PREFIX/share/metainfo/<id>.metainfo.xml  the software-centre entry
#   PREFIX/share/icons/hicolor/NxN/apps/moonline.png
#   PREFIX/share/man/man6/moonline.6.gz      the manual page
#   PREFIX/share/doc/moonline/copyright      the licence, and changelog.gz
#   PREFIX/share/moonline/installed.txt      what a source install put in
#                                            place, for scripts/uninstall.sh
#
# The launcher runs the game in the player's own folder, with a data link to
# the installed assets (packaging/linux/moonline.in). It finds the game and the
# assets relative to itself, so these folders must stay relative to PREFIX.
#
# Debian keeps games' commands in /usr/games, a folder that is on PATH there
# but that no home prefix such as ~/.local has. So the launcher is installed
# twice, in two components: `cmake --install` puts it into bin/ (component
# path_command), and the package takes it from games/ (component
# games_command, left out of a plain install). The record for the uninstall
# and the word to the player after a source install are component
# moonline_record, which the package leaves out too. Everything else is in
# CMake's default component, Unspecified, which both install.
#
# The menu entry names the launcher by its full path when the prefix is
# not /usr or /usr/local, whose bin/ is on every PATH: a home prefix's
# bin/ joins PATH at the next login at the earliest.

include(GNUInstallDirs)

set(MOONLINE_APP_ID io.github.moonline.Moonline)
set(MOONLINE_GAME_DIR ${CMAKE_INSTALL_LIBEXECDIR}/moonline)
set(MOONLINE_ASSET_DIR ${CMAKE_INSTALL_DATADIR}/moonline/data)
set(MOONLINE_ICON_SIZES 32 48 64 128 256)
set(MOONLINE_PACKAGE_MAINTAINER "Moonline developers <moonline@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(MOONLINE_GAMES_BINDIR games)

foreach(dir CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBEXECDIR CMAKE_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} (${${dir}}) must be relative to the prefix: the launcher finds the game from where it lies")
  endif()
endforeach()

# Installed files are read-only to everyone but their owner, folders too.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Every file a plain install puts in place, relative to the prefix, for the
# record that scripts/uninstall.sh reads; and every file it takes from the
# build folder, which the install checks are all there before it starts.
set(MOONLINE_RECORD ${CMAKE_INSTALL_DATADIR}/moonline/installed.txt)
set(moonline_installed_files "")
set(moonline_built_files "")
# moonline_installs(<folder under the prefix> <file>...): what goes where.
# A target's file is named as $<TARGET_FILE:target>.
macro(moonline_installs folder)
  foreach(moonline_file ${ARGN})
    if(moonline_file MATCHES "^[$]<TARGET_FILE:(.+)>$")
      set(moonline_name "$<TARGET_FILE_NAME:${CMAKE_MATCH_1}>")
    else()
      get_filename_component(moonline_name "${moonline_file}" NAME)
    endif()
    list(APPEND moonline_installed_files "${folder}/${moonline_name}")
    if(moonline_file MATCHES "^[$]<|^${PROJECT_BINARY_DIR}/")
      list(APPEND moonline_built_files "${moonline_file}")
    endif()
  endforeach()
endmacro()

# The install's own steps (install_steps.cmake), in the order they run: the
# check and the record before any file is put in place (CMake runs the
# rules in the order they are given, and these are given first), the menu
# entry with the files, and what to run now after them all. The record and
# the word to the player are left out of the package (component
# moonline_record, which cpack does not take).
set(moonline_step_lists ${PROJECT_BINARY_DIR}/packaging/install_lists.cmake)
macro(moonline_install_step step)
  install(CODE "include(\"${moonline_step_lists}\")
set(MOONLINE_STEP ${step})
include(\"${CMAKE_CURRENT_LIST_DIR}/install_steps.cmake\")" ${ARGN})
endmacro()
moonline_install_step(check)
moonline_install_step(record COMPONENT moonline_record)

# The game binary.
install(TARGETS moonline RUNTIME DESTINATION ${MOONLINE_GAME_DIR})
moonline_installs(${MOONLINE_GAME_DIR} $<TARGET_FILE:moonline>)

# Its assets, as the asset maker writes them into the build folder.
set(moonline_installed_assets ${MOONLINE_ASSET_FILES})
list(TRANSFORM moonline_installed_assets PREPEND ${CMAKE_BINARY_DIR}/data/)
install(FILES ${moonline_installed_assets} DESTINATION ${MOONLINE_ASSET_DIR})
moonline_installs(${MOONLINE_ASSET_DIR} ${moonline_installed_assets})

# The launcher, told the way from its own folder to the game and the assets:
# moonline_launcher(<folder under the prefix> <component> [EXCLUDE_FROM_ALL])
function(moonline_launcher bindir component)
  file(RELATIVE_PATH MOONLINE_BIN_TO_GAME /prefix/${bindir} /prefix/${MOONLINE_GAME_DIR}/moonline)
  file(RELATIVE_PATH MOONLINE_BIN_TO_DATA /prefix/${bindir} /prefix/${MOONLINE_ASSET_DIR})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/moonline.in ${PROJECT_BINARY_DIR}/packaging/${bindir}/moonline @ONLY)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/${bindir}/moonline DESTINATION ${bindir}
          COMPONENT ${component} ${ARGN})
endfunction()
moonline_launcher(${CMAKE_INSTALL_BINDIR} path_command)
moonline_launcher(${MOONLINE_GAMES_BINDIR} games_command EXCLUDE_FROM_ALL)
moonline_installs(${CMAKE_INSTALL_BINDIR} ${PROJECT_BINARY_DIR}/packaging/${CMAKE_INSTALL_BINDIR}/moonline)

# The release trail: CHANGELOG.md gives the release date, the packaged
# changelog and the metainfo's release notes (changelog.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
moonline_read_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION} "${MOONLINE_PACKAGE_MAINTAINER}")
moonline_changelog_date(${MOONLINE_RELEASE_DATE} MOONLINE_CHANGELOG_DATE)
# Written through a copy, so that an unchanged changelog keeps its time and
# is not compressed again.
file(WRITE ${PROJECT_BINARY_DIR}/packaging/changelog.new "${MOONLINE_DEBIAN_CHANGELOG}")
configure_file(${PROJECT_BINARY_DIR}/packaging/changelog.new ${PROJECT_BINARY_DIR}/packaging/changelog COPYONLY)

# Desktop entry, AppStream metainfo and icons. The entry is written at
# install time, when the prefix is known (install_steps.cmake).
set(moonline_desktop_entry ${PROJECT_SOURCE_DIR}/packaging/linux/${MOONLINE_APP_ID}.desktop)
moonline_installs(${CMAKE_INSTALL_DATADIR}/applications ${moonline_desktop_entry})
moonline_install_step(desktop)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/${MOONLINE_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/${MOONLINE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${MOONLINE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
moonline_installs(${CMAKE_INSTALL_DATADIR}/metainfo ${PROJECT_BINARY_DIR}/packaging/${MOONLINE_APP_ID}.metainfo.xml)
foreach(size ${MOONLINE_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/moonline.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  moonline_installs(${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                    ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/moonline.png)
endforeach()

# The manual page, the copyright file and the changelog. Debian wants the
# page and the changelog compressed, at the highest level and without a time
# stamp; man reads the page so in a home prefix too.
find_program(MOONLINE_GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/moonline.6.in ${PROJECT_BINARY_DIR}/packaging/moonline.6 @ONLY)
set(moonline_compressed_docs ${PROJECT_BINARY_DIR}/packaging/moonline.6.gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
foreach(compressed ${moonline_compressed_docs})
  string(REGEX REPLACE "[.]gz$" "" plain ${compressed})
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${MOONLINE_GZIP} -n -9 -k -f ${plain}
                     DEPENDS ${plain}
                     COMMENT "Compressing ${plain}")
endforeach()
add_custom_target(moonline_docs ALL DEPENDS ${moonline_compressed_docs})
install(FILES ${PROJECT_BINARY_DIR}/packaging/moonline.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
moonline_installs(${CMAKE_INSTALL_MANDIR}/man6 ${PROJECT_BINARY_DIR}/packaging/moonline.6.gz)
moonline_installs(${CMAKE_INSTALL_DOCDIR} ${PROJECT_SOURCE_DIR}/packaging/linux/copyright
                  ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
moonline_install_step(told COMPONENT moonline_record)

# The lists the install's steps read, with the game's path as built.
set(MOONLINE_BUILD_DIR ${PROJECT_BINARY_DIR})
set(MOONLINE_BUILT_FILES ${moonline_built_files})
set(MOONLINE_INSTALLED_FILES ${moonline_installed_files})
set(MOONLINE_BINDIR ${CMAKE_INSTALL_BINDIR})
set(MOONLINE_DESKTOP_TEMPLATE ${moonline_desktop_entry})
set(MOONLINE_DESKTOP_DIR ${CMAKE_INSTALL_DATADIR}/applications)
set(moonline_lists "")
foreach(name MOONLINE_BUILD_DIR MOONLINE_RECORD MOONLINE_BUILT_FILES MOONLINE_INSTALLED_FILES MOONLINE_BINDIR
             MOONLINE_DESKTOP_TEMPLATE MOONLINE_DESKTOP_DIR)
  string(APPEND moonline_lists "set(${name} \"${${name}}\")\n")
endforeach()
file(GENERATE OUTPUT ${moonline_step_lists} CONTENT "${moonline_lists}")

# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME moonline)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Moonline developers")
set(CPACK_PACKAGE_CONTACT "${MOONLINE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: steer a line across the moon")
# Debian's lines of at most 80 characters, kept as they stand.
set(CPACK_PACKAGE_DESCRIPTION "A small single-player arcade game. You steer a one-pixel line across a
moon with the arrow keys, and every cell the head leaves stays behind as
trail. Run into your own trail or off the edge of the moon and the game is
over. Every step scores a point, and a golden star travelling across the
moon is worth 1000 more.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# One package of both components the package takes (see the top).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified games_command)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The tune needs a General MIDI soundfont; the game looks for TimGM6mb first
# and then the system's default-GM.sf2, which every such soundfont provides.
# FluidSynth's library is loaded by name once the game's first frame is
# shown, so that the binary itself does not name it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfluidsynth3, timgm6mb-soundfont | sf2-soundfont-gm")
find_program(MOONLINE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(MOONLINE_DPKG_SHLIBDEPS)
  # The libraries' packages come from the binary itself.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(PREPEND CPACK_DEBIAN_PACKAGE_DEPENDS
         "libc6, libgcc-s1, libstdc++6, libsdl2-2.0-0, libpng16-16, ")
endif()
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
