# Run by the browser build (cmake -P) once every other file of the page's
# folder is in place: names the build by a hash of those files and of the
# page's and worker's own sources, and writes the page and its service worker
# with that id, so that a player's browser takes a new build for new files.
# The page learns each file's size (for its progress bar), the worker each
# file's SHA-256 (it keeps a copy only of this build's very bytes).
#
#   cmake -DSITE=<folder> -DFILES=<list file> -DPAGE=<index.html> -DWORKER=<sw.js>
#         -DGZIP=<zopfli or gzip> -P web-site.cmake
#
# FILES names the folder's files, one a line, relative to SITE; the page
# and the worker themselves are not among them. The worker keeps them all
# for offline visits but the licences and the icons other than the tab's,
# which it keeps once they are asked for. Last, every file that compresses gets a gzip copy
# beside it (name.gz), which a web server sends in its place to a browser
# that takes it (web/serve.py does; the README says how others do).

file(STRINGS "${FILES}" names)
# The tab's icons, which every visit asks for: those the page links as
# rel="icon".
file(STRINGS "${PAGE}" icon_links REGEX "<link rel=\"icon\" href=\"[^\"]+\"")
set(tab_icons "")
foreach(link IN LISTS icon_links)
  string(REGEX REPLACE ".*href=\"([^\"]+)\".*" "\\1" icon "${link}")
  list(APPEND tab_icons "${icon}")
endforeach()
set(digests "")
set(quoted "")
set(asked "")
set(sizes "")
set(hashes "")
foreach(name IN LISTS names)
  file(SHA256 "${SITE}/${name}" digest)
  file(SIZE "${SITE}/${name}" size)
  string(APPEND digests "${name} ${digest}\n")
  list(FIND tab_icons "${name}" tab_icon)
  if(name MATCHES "^(icons|LICENSES)/" AND tab_icon EQUAL -1)
    list(APPEND asked "\"${name}\"")
  else()
    list(APPEND quoted "\"${name}\"")
  endif()
  list(APPEND sizes "\"${name}\": ${size}")
  list(APPEND hashes "\"${name}\": \"${digest}\"")
endforeach()
foreach(source IN ITEMS "${PAGE}" "${WORKER}")
  file(SHA256 "${source}" digest)
  string(APPEND digests "source ${digest}\n")
endforeach()
string(SHA256 id "${digests}")
string(SUBSTRING "${id}" 0 16 MOONLINE_WEB_BUILD_ID)
list(JOIN quoted ", " joined)
set(MOONLINE_WEB_CACHED_FILES "[${joined}]")
list(JOIN asked ", " joined)
set(MOONLINE_WEB_ASKED_FILES "[${joined}]")
list(JOIN sizes ", " joined)
set(MOONLINE_WEB_FILE_SIZES "{${joined}}")
list(JOIN hashes ",\n  " joined)
set(MOONLINE_WEB_FILE_DIGESTS "{\n  ${joined},\n}")
configure_file("${PAGE}" "${SITE}/index.html" @ONLY)
configure_file("${WORKER}" "${SITE}/sw.js" @ONLY)

# The compressed copies: gzip's format, which every browser takes, made as
# small as zopfli makes it when the build machine has it. A picture is
# compressed already; a copy no smaller than its file is left out.
foreach(name IN LISTS names ITEMS index.html sw.js)
  set(file "${SITE}/${name}")
  file(REMOVE "${file}.gz")
  if(name MATCHES "\\.png$")
    continue()
  endif()
  get_filename_component(tool "${GZIP}" NAME)
  if(tool STREQUAL "zopfli")
    execute_process(COMMAND "${GZIP}" -c "${file}" OUTPUT_FILE "${file}.gz" COMMAND_ERROR_IS_FATAL ANY)
  else()
    execute_process(COMMAND "${GZIP}" -9 -n -c "${file}" OUTPUT_FILE "${file}.gz" COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(SIZE "${file}" size)
  file(SIZE "${file}.gz" compressed)
  if(NOT compressed LESS size)
    file(REMOVE "${file}.gz")
  endif()
endforeach()
