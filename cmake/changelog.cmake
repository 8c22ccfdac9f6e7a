# CHANGELOG.md, read once at configure time: the packaged changelog and the
# software centre's release notes are both made from it, so they never say
# different things. Its form:
#
#   ## 1.1.0 (2027-01-02)          one heading a version, the newest first
#
#   - An item for players, at most 72 characters a line,
#     the next lines indented by two spaces.
#
# Lines before the first heading are the file's own preamble. The newest
# version must be the project()'s: the version is said once, in the build.
#
#   moonline_read_changelog(<file> <project version> <maintainer>)
#
# sets MOONLINE_RELEASE_DATE (the newest version's day),
# MOONLINE_DEBIAN_CHANGELOG (the whole Debian changelog) and
# MOONLINE_METAINFO_RELEASES (the metainfo's <release> elements).
#
# Run as a script it reads one file and prints the three:
#   cmake -DCHANGELOG=<file> -DVERSION=<version> -P cmake/changelog.cmake

# Debian's changelog lines are at most 80 characters: "    " and 72 of ours
# leave room.
set(MOONLINE_CHANGELOG_WIDTH 72)

# The date in the form Debian's changelog wants ("Sun, 20 Dec 2026
# 00:00:00 +0000"), worked out from the ISO date: string(TIMESTAMP) formats
# the time that SOURCE_DATE_EPOCH names, so that is set to the date's midnight.
function(moonline_changelog_date iso out)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "the release date (${iso}) must be YYYY-MM-DD")
  endif()
  # Days since 1970-01-01 of a date in the Gregorian calendar, counting
  # years from March so that a leap day comes last.
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  set(year ${CMAKE_MATCH_1})
  if(month LESS 1 OR month GREATER 12 OR day LESS 1 OR day GREATER 31)
    message(FATAL_ERROR "the release date (${iso}) is no day of the calendar")
  endif()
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

function(moonline_read_changelog file project_version maintainer)
  file(READ "${file}" text)
  # A list a line; the text's own semicolons kept aside meanwhile.
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(versions "")
  set(number 0)
  set(item "")
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    set(where "${file}:${number}")
    string(REPLACE "<semicolon>" ";" plain "${line}")
    string(LENGTH "${plain}" width)
    if(line MATCHES "^## (.*)$")
      set(heading "${CMAKE_MATCH_1}")
      if(NOT heading MATCHES "^([0-9]+[.][0-9]+[.][0-9]+) [(]([0-9-]+)[)]$")
        message(FATAL_ERROR "${where}: a version's heading is '## X.Y.Z (YYYY-MM-DD)', not '${line}'")
      endif()
      set(version ${CMAKE_MATCH_1})
      set(date ${CMAKE_MATCH_2})
      moonline_changelog_date(${date} signed)
      if(versions)
        list(GET versions -1 newer)
        if(NOT newer VERSION_GREATER version OR date STRGREATER date_${newer})
          message(FATAL_ERROR "${where}: ${version} (${date}) must be older than ${newer} (${date_${newer}}) above it")
        endif()
      endif()
      list(APPEND versions ${version})
      set(date_${version} ${date})
      set(signed_${version} "${signed}")
      set(items_${version} "")
    elseif(NOT versions)
      # The preamble.
    elseif(width GREATER MOONLINE_CHANGELOG_WIDTH)
      message(FATAL_ERROR "${where}: ${width} characters, more than ${MOONLINE_CHANGELOG_WIDTH}")
    elseif(line MATCHES "^- (.+)$")
      list(APPEND items_${version} "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ ].*)$" AND items_${version})
      list(POP_BACK items_${version} last)
      list(APPEND items_${version} "${last}\n${CMAKE_MATCH_1}")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${where}: a line under a version is an item ('- ') or its continuation ('  '), not '${line}'")
    endif()
  endforeach()

  if(NOT versions)
    message(FATAL_ERROR "${file}: no version ('## X.Y.Z (YYYY-MM-DD)')")
  endif()
  list(GET versions 0 newest)
  if(NOT newest STREQUAL project_version)
    message(FATAL_ERROR "${file}: the newest version is ${newest}, but project() says ${project_version}: "
                        "add the new version's heading and what changed, or set project()'s version")
  endif()

  set(debian "")
  set(releases "")
  foreach(version IN LISTS versions)
    if(NOT items_${version})
      message(FATAL_ERROR "${file}: ${version} tells nothing that changed")
    endif()
    string(APPEND debian "moonline (${version}) unstable; urgency=medium\n\n")
    string(APPEND releases "    <release version=\"${version}\" date=\"${date_${version}}\">\n"
                           "      <description>\n        <ul>\n")
    foreach(entry IN LISTS items_${version})
      string(REPLACE "`" "" entry "${entry}")
      string(REPLACE "\n" "\n    " lines "${entry}")
      string(APPEND debian "  * ${lines}\n")
      string(REPLACE "&" "&amp;" entry "${entry}")
      string(REPLACE "<" "&lt;" entry "${entry}")
      string(REPLACE ">" "&gt;" entry "${entry}")
      string(REPLACE "\n" " " entry "${entry}")
      string(APPEND releases "          <li>${entry}</li>\n")
    endforeach()
    string(APPEND debian "\n -- ${maintainer}  ${signed_${version}}\n\n")
    string(APPEND releases "        </ul>\n      </description>\n    </release>\n")
  endforeach()
  string(STRIP "${debian}" debian)
  string(STRIP "${releases}" releases)
  foreach(out debian releases)
    # The semicolons back (in the metainfo the kept-aside mark was escaped).
    string(REPLACE "&lt;semicolon&gt;" ";" ${out} "${${out}}")
    string(REPLACE "<semicolon>" ";" ${out} "${${out}}")
  endforeach()
  set(MOONLINE_RELEASE_DATE ${date_${newest}} PARENT_SCOPE)
  set(MOONLINE_DEBIAN_CHANGELOG "${debian}\n" PARENT_SCOPE)
  set(MOONLINE_METAINFO_RELEASES "    ${releases}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_policy(VERSION 3.25)
  moonline_read_changelog("${CHANGELOG}" "${VERSION}" "Moonline developers <moonline@example.org>")
  message("date: ${MOONLINE_RELEASE_DATE}\n${MOONLINE_DEBIAN_CHANGELOG}${MOONLINE_METAINFO_RELEASES}")
endif()
