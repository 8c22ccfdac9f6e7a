# The Python the end-to-end and install tests run with: the first python3
# that can import Pillow and numpy, Debian's own /usr/bin/python3 (which sees
# python3-pil and python3-numpy) before any other on PATH, such as a pyenv
# one. Sets the cache variable MOONLINE_PYTHON3, or leaves it NOTFOUND.
include_guard(GLOBAL)

function(moonline_python_has_picture_modules result candidate)
  execute_process(COMMAND ${candidate} -c "import PIL.Image, numpy"
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(failed)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

find_program(MOONLINE_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH
             VALIDATOR moonline_python_has_picture_modules)
find_program(MOONLINE_PYTHON3 NAMES python3 VALIDATOR moonline_python_has_picture_modules)
if(NOT MOONLINE_PYTHON3)
  message(WARNING "No python3 with Pillow and numpy (Debian: python3-pil, python3-numpy): "
                  "the end-to-end and install tests are not registered (scripts/test.sh installs them)")
endif()
