# Run by the browser build (cmake -P) once every other file of the page's
# folder is in place: names the build by a hash of those files, and writes
# the page and its service worker with that id, so that a player's browser
# takes a new build for new files.
#
#   cmake -DSITE=<folder> -DFILES=<list file> -DPAGE=<index.html> -DWORKER=<sw.js> -P web-site.cmake
#
# FILES names the folder's files, one a line, relative to SITE; the page
# and the worker themselves are not among them.

file(STRINGS "${FILES}" names)
set(digests "")
set(quoted "")
foreach(name IN LISTS names)
  file(SHA256 "${SITE}/${name}" digest)
  string(APPEND digests "${name} ${digest}\n")
  list(APPEND quoted "\"${name}\"")
endforeach()
string(SHA256 id "${digests}")
string(SUBSTRING "${id}" 0 16 MOONLINE_WEB_BUILD_ID)
list(JOIN quoted ", " joined)
set(MOONLINE_WEB_CACHED_FILES "[${joined}]")
configure_file("${PAGE}" "${SITE}/index.html" @ONLY)
configure_file("${WORKER}" "${SITE}/sw.js" @ONLY)
