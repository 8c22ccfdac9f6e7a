# The install's own steps, run by `cmake --install` (and cpack) from the
# install rules in install.cmake, which set MOONLINE_STEP and what the step
# needs. CMAKE_INSTALL_PREFIX is the prefix being installed into; DESTDIR,
# when set, the staging root in front of it (cpack stages so).
#
#   check    every file the install takes from the build folder is there,
#            or the install stops before it has put anything in place
#   record   PREFIX/<MOONLINE_RECORD> lists every file this install puts in
#            place and every folder it makes, written before the first of
#            them, so that scripts/uninstall.sh can remove a half install too
#   desktop  the menu entry, naming the launcher by its full path unless
#            the prefix is one whose bin/ is on every user's PATH
#   told     what the player runs now

cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
set(moonline_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

if(MOONLINE_STEP STREQUAL "check")
  set(missing "")
  foreach(file IN LISTS MOONLINE_BUILT_FILES)
    if(NOT EXISTS "${file}")
      file(RELATIVE_PATH shown "${MOONLINE_BUILD_DIR}" "${file}")
      list(APPEND missing "${shown}")
    endif()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "Moonline is not built whole in ${MOONLINE_BUILD_DIR}; missing:\n  ${missing}\n"
                        "Nothing was installed. Build everything the install takes first:\n"
                        "  cmake --build ${MOONLINE_BUILD_DIR}\n"
                        "then install again.")
  endif()

elseif(MOONLINE_STEP STREQUAL "record")
  set(record "${moonline_root}/${MOONLINE_RECORD}")
  # What an earlier install here recorded stays recorded: a folder it made
  # is one that this install finds already there.
  set(files "")
  set(folders "")
  if(EXISTS "${record}")
    file(STRINGS "${record}" kept)
    foreach(line IN LISTS kept)
      if(line MATCHES "^file (.+)$")
        list(APPEND files "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^folder (.+)$")
        list(APPEND folders "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  list(APPEND files ${MOONLINE_INSTALLED_FILES} ${MOONLINE_RECORD})
  foreach(file IN LISTS files)
    get_filename_component(folder "${file}" DIRECTORY)
    while(NOT folder STREQUAL "")
      if(NOT IS_DIRECTORY "${moonline_root}/${folder}")
        list(APPEND folders "${folder}")
      endif()
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
  endforeach()
  if(NOT IS_DIRECTORY "${moonline_root}")
    list(APPEND folders ".")
  endif()
  list(REMOVE_DUPLICATES files)
  list(REMOVE_DUPLICATES folders)
  # Deepest first: a folder sorts after every folder inside it.
  list(SORT folders ORDER DESCENDING)
  list(TRANSFORM files PREPEND "file ")
  list(TRANSFORM folders PREPEND "folder ")
  list(JOIN files "\n" files)
  list(JOIN folders "\n" folders)
  file(WRITE "${record}"
       "# Moonline's install in this prefix, paths relative to it: what\n"
       "# scripts/uninstall.sh removes (a folder only once it is empty).\n"
       "${files}\n${folders}\n")

elseif(MOONLINE_STEP STREQUAL "desktop")
  string(REGEX REPLACE "(.)/+$" "\\1" prefix "${CMAKE_INSTALL_PREFIX}")
  if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
    set(exec moonline)
  else()
    # A home prefix's bin/ joins PATH only at the next login, if ever: the
    # entry names the launcher itself, quoted as desktop entries quote.
    set(exec "${prefix}/${MOONLINE_BINDIR}/moonline")
    if(exec MATCHES "[\n\r]")
      message(FATAL_ERROR "the prefix ${prefix} holds a line break, which no menu entry can name")
    endif()
    if(exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
      string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
      set(exec "\"${exec}\"")
      # Then the backslashes once more, as in every string of the entry.
      string(REPLACE "\\" "\\\\" exec "${exec}")
    endif()
    string(REPLACE "%" "%%" exec "${exec}")
  endif()
  file(READ "${MOONLINE_DESKTOP_TEMPLATE}" entry)
  string(REPLACE "\nExec=moonline" "\nExec=${exec}" entry "${entry}")
  # A folder of its own for each prefix, as two installs may run at once.
  string(MD5 place "${moonline_root}")
  get_filename_component(name "${MOONLINE_DESKTOP_TEMPLATE}" NAME)
  set(made "${MOONLINE_BUILD_DIR}/packaging/desktop-${place}/${name}")
  file(WRITE "${made}" "${entry}")
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${MOONLINE_DESKTOP_DIR}" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES "${made}")

elseif(MOONLINE_STEP STREQUAL "told")
  set(launcher "${CMAKE_INSTALL_PREFIX}/${MOONLINE_BINDIR}/moonline")
  set(on_path FALSE)
  string(REPLACE ":" ";" path "$ENV{PATH}")
  foreach(folder IN LISTS path)
    if(folder STREQUAL "${CMAKE_INSTALL_PREFIX}/${MOONLINE_BINDIR}")
      set(on_path TRUE)
    endif()
  endforeach()
  if(on_path)
    set(start "moonline")
  else()
    set(start "${launcher}\n  (plain moonline once ${CMAKE_INSTALL_PREFIX}/${MOONLINE_BINDIR} is on your PATH")
    if(CMAKE_INSTALL_PREFIX STREQUAL "$ENV{HOME}/.local")
      string(APPEND start ": Debian's ~/.profile puts it there at the next login")
    endif()
    string(APPEND start ")")
  endif()
  message(STATUS "Moonline is installed. Start it from the menu (Games), or in a shell:\n  ${start}\n"
                 "Remove it with: scripts/uninstall.sh ${CMAKE_INSTALL_PREFIX}")
endif()
cmake_policy(POP)
