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

# moonline_copy_host_assets(<folder> <list>): build rules that copy the ten
# assets from a native build folder, MOONLINE_HOST_BUILD, into <folder>; the
# copies' paths go into <list>. The cross builds (Windows, the browser) use
# it, since the asset maker runs on the build machine.
function(moonline_copy_host_assets folder list)
  set(copies)
  foreach(name ${MOONLINE_ASSET_FILES})
    add_custom_command(OUTPUT ${folder}/${name}
                       COMMAND ${CMAKE_COMMAND} -E copy ${MOONLINE_HOST_BUILD}/data/${name} ${folder}/${name}
                       DEPENDS ${MOONLINE_HOST_BUILD}/data/${name}
                       VERBATIM)
    list(APPEND copies ${folder}/${name})
  endforeach()
  set(${list} ${copies} PARENT_SCOPE)
endfunction()
