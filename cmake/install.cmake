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
#
# The launcher runs the game in the player's own folder, with a data link to
# the installed assets (packaging/linux/moonline.in). It finds the game and the
# assets relative to itself, so these folders must stay relative to PREFIX.
#
# Debian keeps games' commands in /usr/games, a folder that is on PATH there
# but that no home prefix such as ~/.local has. So the launcher is installed
# twice, in two components: `cmake --install` puts it into bin/ (component
# path_command), and the package takes it from games/ (component
# games_command, left out of a plain install). Everything else is in CMake's
# default component, Unspecified, which both install.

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

# The game binary.
install(TARGETS moonline RUNTIME DESTINATION ${MOONLINE_GAME_DIR})

# Its assets, as the asset maker writes them into the build folder.
set(moonline_installed_assets ${MOONLINE_ASSET_FILES})
list(TRANSFORM moonline_installed_assets PREPEND ${CMAKE_BINARY_DIR}/data/)
install(FILES ${moonline_installed_assets} DESTINATION ${MOONLINE_ASSET_DIR})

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

# Desktop entry, AppStream metainfo and icons.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/${MOONLINE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/${MOONLINE_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/${MOONLINE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${MOONLINE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${MOONLINE_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/moonline.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The release date in the form Debian's changelog wants ("Sun, 20 Dec 2026
# 00:00:00 +0000"), worked out from the ISO date: string(TIMESTAMP) formats
# the time that SOURCE_DATE_EPOCH names, so that is set to the date's midnight.
function(moonline_changelog_date iso out)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "MOONLINE_RELEASE_DATE (${iso}) must be YYYY-MM-DD")
  endif()
  # Days since 1970-01-01 of a date in the Gregorian calendar, counting
  # years from March so that a leap day comes last.
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  set(year ${CMAKE_MATCH_1})
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR day_of_year "(153 * ((${month} + 9) % 12) + 2) / 5 + ${day} - 1")
  math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${day_of_year} - 719468")
  set(kept "$ENV{SOURCE_DATE_EPOCH}")
  math(EXPR midnight "${days} * 86400")
  set(ENV{SOURCE_DATE_EPOCH} ${midnight})
  string(TIMESTAMP formatted "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${kept}")
  set(${out} "${formatted}" PARENT_SCOPE)
endfunction()

# The manual page, the copyright file and the changelog. Debian wants the
# page and the changelog compressed, at the highest level and without a time
# stamp; man reads the page so in a home prefix too.
find_program(MOONLINE_GZIP gzip REQUIRED)
moonline_changelog_date(${MOONLINE_RELEASE_DATE} MOONLINE_CHANGELOG_DATE)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/moonline.6.in ${PROJECT_BINARY_DIR}/packaging/moonline.6 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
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
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont | sf2-soundfont-gm")
find_program(MOONLINE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(MOONLINE_DPKG_SHLIBDEPS)
  # The libraries' packages come from the binary itself.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(PREPEND CPACK_DEBIAN_PACKAGE_DEPENDS
         "libc6, libgcc-s1, libstdc++6, libsdl2-2.0-0, libpng16-16, libfluidsynth3, ")
endif()
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
