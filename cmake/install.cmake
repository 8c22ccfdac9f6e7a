# Installing Moonline as a Linux game, and packing it for Debian.
#
#   PREFIX/bin/moonline                      the launcher (on PATH)
#   PREFIX/libexec/moonline/moonline         the game itself (not on PATH)
#   PREFIX/share/moonline/data/              its ten assets
#   PREFIX/share/applications/<id>.desktop   the menu entry
#   PREFIX/share/metainfo/<id>.metainfo.xml  the software-centre entry
#   PREFIX/share/icons/hicolor/NxN/apps/moonline.png
#
# The launcher runs the game in the player's own folder, with a data link to
# the installed assets (packaging/moonline.in). It finds the game and the
# assets relative to itself, so these folders must stay relative to PREFIX.

include(GNUInstallDirs)

set(MOONLINE_APP_ID io.github.moonline.Moonline)
set(MOONLINE_GAME_DIR ${CMAKE_INSTALL_LIBEXECDIR}/moonline)
set(MOONLINE_ASSET_DIR ${CMAKE_INSTALL_DATADIR}/moonline/data)
set(MOONLINE_ICON_SIZES 32 48 64 128 256)
set(MOONLINE_PACKAGE_MAINTAINER "Moonline developers <moonline@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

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

# The launcher, told the way from its own folder to the game and the assets.
file(RELATIVE_PATH MOONLINE_BIN_TO_GAME /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${MOONLINE_GAME_DIR}/moonline)
file(RELATIVE_PATH MOONLINE_BIN_TO_DATA /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${MOONLINE_ASSET_DIR})
configure_file(${PROJECT_SOURCE_DIR}/packaging/moonline.in ${PROJECT_BINARY_DIR}/packaging/moonline @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/moonline DESTINATION ${CMAKE_INSTALL_BINDIR})

# Desktop entry, AppStream metainfo and icons.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${MOONLINE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PROJECT_SOURCE_DIR}/packaging/${MOONLINE_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/${MOONLINE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${MOONLINE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${MOONLINE_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/moonline.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME moonline)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Moonline developers")
set(CPACK_PACKAGE_CONTACT "${MOONLINE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: steer a line across the moon")
set(CPACK_PACKAGE_DESCRIPTION "A small single-player arcade game. You steer a one-pixel line across a \
moon with the arrow keys, and every cell the head leaves stays behind as \
trail. Run into your own trail or off the edge of the moon and the game is \
over. Every step scores a point, and a golden star travelling across the \
moon is worth 1000 more.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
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
