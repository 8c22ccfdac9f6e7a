# Writes a file's bytes as a C++ array, for a picture the program carries in
# itself rather than reads from data/.
#   cmake -DINPUT=icon.png -DOUTPUT=icon.cpp -DNAME=WindowIconPng -P embed_bytes.cmake
# OUTPUT defines `extern const unsigned char NAME[]` and
# `extern const std::size_t NAMESize`.
cmake_minimum_required(VERSION 3.25)
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}.new
"// Made at build time from ${INPUT}; not edited by hand.
#include <cstddef>

extern const unsigned char ${NAME}[] = {
    ${bytes}
};
extern const std::size_t ${NAME}Size = ${size};
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
