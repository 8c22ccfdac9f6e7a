# Run by the browser build (cmake -P) for each picture of the page's folder:
# the picture made as small as zopflipng makes it without a pixel changed,
# kept only when the game's own decoder reads it as the same picture
# (moonline_png_same: the same pixels, and the same word on transparency);
# else, or without zopflipng, the picture as it is.
#
#   cmake -DFROM=<png> -DTO=<png> -DSAME=<moonline_png_same> [-DZOPFLIPNG=<zopflipng>] -P web-picture.cmake

set(smaller "${TO}.smaller.png")
file(REMOVE "${smaller}")
if(ZOPFLIPNG)
  execute_process(COMMAND "${ZOPFLIPNG}" -y -m "${FROM}" "${smaller}" OUTPUT_QUIET RESULT_VARIABLE made)
  if(made EQUAL 0 AND EXISTS "${smaller}")
    execute_process(COMMAND "${SAME}" "${FROM}" "${smaller}" RESULT_VARIABLE same)
    file(SIZE "${FROM}" size)
    file(SIZE "${smaller}" smaller_size)
    if(same EQUAL 0 AND smaller_size LESS size)
      file(RENAME "${smaller}" "${TO}")
      return()
    endif()
    if(NOT same EQUAL 0)
      message(WARNING "${FROM}: zopflipng's picture is not the same to the game; the picture goes as it is")
    endif()
  endif()
  file(REMOVE "${smaller}")
endif()
configure_file("${FROM}" "${TO}" COPYONLY)
