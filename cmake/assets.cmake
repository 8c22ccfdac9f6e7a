# The game's asset files, as the one list in cmake/assets.txt names them:
# MOONLINE_ASSET_LIST is the list's path and MOONLINE_ASSET_FILES its file
# names, in order.
set(MOONLINE_ASSET_LIST ${CMAKE_CURRENT_LIST_DIR}/assets.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MOONLINE_ASSET_LIST})
file(STRINGS ${MOONLINE_ASSET_LIST} moonline_asset_lines REGEX "^[ \t]*[^# \t]")
set(MOONLINE_ASSET_FILES)
foreach(line IN LISTS moonline_asset_lines)
  string(REGEX MATCH "[^ \t]+" file "${line}")
  list(APPEND MOONLINE_ASSET_FILES ${file})
endforeach()
