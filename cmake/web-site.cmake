# Run by the browser build (cmake -P) once every other file of the page's
# folder is in place: names the build by a hash of those files and of the
# page's and worker's own sources, and writes the page and its service worker
# with that id, so that a player's browser takes a new build for new files.
# The page learns each file's size (for its progress bar), the worker each
# file's SHA-256 (it keeps a copy only of this build's very bytes).
#
#   cmake -DSITE=<folder> -DFILES=<list file> -DPAGE=<index.html> -DWORKER=<sw.js> -P web-site.cmake
#
# FILES names the folder's files, one a line, relative to SITE; the page
# and the worker themselves are not among them.

file(STRINGS "${FILES}" names)
set(digests "")
set(quoted "")
set(sizes "")
set(hashes "")
foreach(name IN LISTS names)
  file(SHA256 "${SITE}/${name}" digest)
  file(SIZE "${SITE}/${name}" size)
  string(APPEND digests "${name} ${digest}\n")
  list(APPEND quoted "\"${name}\"")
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
list(JOIN sizes ", " joined)
set(MOONLINE_WEB_FILE_SIZES "{${joined}}")
list(JOIN hashes ",\n  " joined)
set(MOONLINE_WEB_FILE_DIGESTS "{\n  ${joined},\n}")
configure_file("${PAGE}" "${SITE}/index.html" @ONLY)
configure_file("${WORKER}" "${SITE}/sw.js" @ONLY)
