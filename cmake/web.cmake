# The browser build (cross-built with cmake/toolchains/emscripten.cmake, see
# scripts/build-web.sh): the game as moonline.js and moonline.wasm, and the
# folder of static files a web server hosts, MOONLINE_WEB_SITE: the page,
# its service worker and manifest, the game, its ten assets and icons, the
# synth with its soundfont, and the licences of everything in it. The tests run it in headless
# Chromium.
#
# The asset maker is a tool of the build machine: the assets come from a
# native build folder, MOONLINE_HOST_BUILD. The synth comes from its npm
# package, MOONLINE_WEB_SYNTH (build-web/npm/node_modules/js-synthesizer),
# and the licences of SDL2, libpng and zlib from MOONLINE_WEB_DEP_LICENSES.

set(MOONLINE_HOST_BUILD "${PROJECT_SOURCE_DIR}/build" CACHE PATH
    "A native build folder whose data/ the browser build uses")
set(MOONLINE_WEB_SITE "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the page's folder is made")
set(MOONLINE_WEB_SYNTH "" CACHE PATH "The js-synthesizer npm package's folder")
set(MOONLINE_WEB_DEP_LICENSES "" CACHE PATH "The licences of the libraries built into the game")
set(MOONLINE_WEB_SOUNDFONT /usr/share/sounds/sf2/TimGM6mb.sf2 CACHE FILEPATH
    "The soundfont that the page's is cut from")
get_filename_component(MOONLINE_WEB_SOUNDFONT_NAME ${MOONLINE_WEB_SOUNDFONT} NAME)
# The build of FluidSynth in the synth's package that the page loads.
set(MOONLINE_WEB_FLUIDSYNTH libfluidsynth-2.4.6.js)

foreach(needed ${MOONLINE_HOST_BUILD}/data/kusomusic.mid ${MOONLINE_HOST_BUILD}/tools/moonline_soundfont
               ${MOONLINE_WEB_SYNTH}/dist/js-synthesizer.min.js
               ${MOONLINE_WEB_SYNTH}/externals/${MOONLINE_WEB_FLUIDSYNTH} ${MOONLINE_WEB_SOUNDFONT}
               ${MOONLINE_WEB_DEP_LICENSES}/SDL2.txt ${MOONLINE_HOST_BUILD}/icons/hicolor/256x256/apps/moonline.png
               ${MOONLINE_HOST_BUILD}/icons/web/moonline-maskable-512.png
               ${MOONLINE_HOST_BUILD}/tools/moonline_png_same)
  if(NOT EXISTS "${needed}")
    message(FATAL_ERROR "${needed} is missing: run scripts/build-web.sh, which makes or fetches it")
  endif()
endforeach()

# The game. It runs on the page's own thread: ASYNCIFY lets the platform's
# waits give the thread back to the browser and WinMain's loop go on where
# it stood. MODULARIZE keeps the game's module out of the global `Module`,
# which the synth's own FluidSynth module takes.
add_executable(moonline ${MOONLINE_MAIN})
target_link_libraries(moonline PRIVATE moonline_game moonline_replay moonline_platform)
moonline_warnings(moonline)
set_target_properties(moonline PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${MOONLINE_WEB_SITE})
# JavaScript library functions that the platform's and SDL's JavaScript
# calls, by names that start with '$': from a file, so that no shell or
# CMake quoting touches them.
file(WRITE ${CMAKE_BINARY_DIR}/moonline-js-library.rsp
     "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[\"$autoResumeAudioContext\",\"$dynCall\",\"$stringToNewUTF8\"]\n")
# ASYNCIFY instruments every function that may be on the stack when a wait
# gives the thread back, which is all of them that may call through a
# pointer. These never do, and never wait: the pictures' decoding and
# blitting, zlib's and libpng's work, the allocator, the formatting and
# reading of text, the tune's and the replays' reading, and SDL's renderers,
# which the page does not use. Left as they are, they make the game's
# download a twelfth smaller.
file(WRITE ${CMAKE_BINARY_DIR}/moonline-asyncify.rsp
     "-sASYNCIFY_REMOVE=[\"SDL_Blit*\",\"Blit*\",\"SDL_Blend*\",\"SDL_ConvertPixels*\",\"SDL_RLE*\",\"SW_*\","
     "\"GLES2_*\",\"SDL_SoftStretch*\",\"SDL_FillRect*\",\"png_*\",\"inflate*\",\"adler32*\",\"crc32*\","
     "\"dlmalloc\",\"dlfree\",\"dlrealloc\",\"*DecodePngMemory*\",\"*ReadReplay*\",\"*LayOutTune*\","
     "\"*WalkTracks*\",\"__floatscan\",\"SDL_sscanf\",\"*printf*\",\"fmt_fp\","
     "\"printf_core\",\"SDL_PrivateGetControllerMapping*\",\"SDL_PrivateAddMappingForGUID*\"]\n")
target_link_options(moonline PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 "@${CMAKE_BINARY_DIR}/moonline-asyncify.rsp"
  -sMODULARIZE=1 -sEXPORT_NAME=createMoonline -sENVIRONMENT=web
  -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency
  "@${CMAKE_BINARY_DIR}/moonline-js-library.rsp")

# The page's other files: copied in, the page's script given the asset list
# and the soundfont's name.
macro(moonline_site_copy from to)
  add_custom_command(OUTPUT ${MOONLINE_WEB_SITE}/${to}
                     COMMAND ${CMAKE_COMMAND} -E copy ${from} ${MOONLINE_WEB_SITE}/${to}
                     DEPENDS ${from} VERBATIM)
  list(APPEND moonline_site_files ${MOONLINE_WEB_SITE}/${to})
endmacro()

# The pictures, the assets' and the icons', made smaller without a pixel
# changed (cmake/web-picture.cmake).
find_program(MOONLINE_ZOPFLIPNG zopflipng)
set(moonline_png_same ${MOONLINE_HOST_BUILD}/tools/moonline_png_same)
macro(moonline_site_picture from to)
  add_custom_command(OUTPUT ${MOONLINE_WEB_SITE}/${to}
                     COMMAND ${CMAKE_COMMAND} -DFROM=${from} -DTO=${MOONLINE_WEB_SITE}/${to}
                             -DSAME=${moonline_png_same} -DZOPFLIPNG=${MOONLINE_ZOPFLIPNG}
                             -P ${PROJECT_SOURCE_DIR}/cmake/web-picture.cmake
                     DEPENDS ${from} ${moonline_png_same} ${PROJECT_SOURCE_DIR}/cmake/web-picture.cmake
                     VERBATIM)
  list(APPEND moonline_site_files ${MOONLINE_WEB_SITE}/${to})
endmacro()
foreach(name ${MOONLINE_ASSET_FILES})
  if(name MATCHES "\\.png$")
    moonline_site_picture(${MOONLINE_HOST_BUILD}/data/${name} data/${name})
  else()
    moonline_site_copy(${MOONLINE_HOST_BUILD}/data/${name} data/${name})
  endif()
endforeach()
list(JOIN MOONLINE_ASSET_FILES "\", \"" moonline_asset_names)
set(MOONLINE_WEB_ASSETS "[\"${moonline_asset_names}\"]")
configure_file(${PROJECT_SOURCE_DIR}/web/moonline-page.js ${CMAKE_BINARY_DIR}/page/moonline-page.js @ONLY)
moonline_site_copy(${CMAKE_BINARY_DIR}/page/moonline-page.js moonline-page.js)
moonline_site_copy(${PROJECT_SOURCE_DIR}/web/manifest.webmanifest manifest.webmanifest)
# The game's icon, as the native build paints it: the tab's, and the
# installed page's.
foreach(size 32 64 128 256)
  moonline_site_picture(${MOONLINE_HOST_BUILD}/icons/hicolor/${size}x${size}/apps/moonline.png
                        icons/moonline-${size}.png)
endforeach()
# And the app icons the asset maker draws for the page alone: 192 and 512,
# and the maskable one.
foreach(name moonline-192 moonline-512 moonline-maskable-512)
  moonline_site_picture(${MOONLINE_HOST_BUILD}/icons/web/${name}.png icons/${name}.png)
endforeach()
moonline_site_copy(${MOONLINE_WEB_SYNTH}/dist/js-synthesizer.min.js js-synthesizer.js)
# FluidSynth's build as two files, its script and its WebAssembly, which the
# page compiles as it comes (web/split-synth.js).
find_program(MOONLINE_NODE NAMES node nodejs REQUIRED)
add_custom_command(OUTPUT ${MOONLINE_WEB_SITE}/libfluidsynth.js ${MOONLINE_WEB_SITE}/libfluidsynth.wasm
                   COMMAND ${MOONLINE_NODE} ${PROJECT_SOURCE_DIR}/web/split-synth.js
                           ${MOONLINE_WEB_SYNTH}/externals/${MOONLINE_WEB_FLUIDSYNTH}
                           ${MOONLINE_WEB_SITE}/libfluidsynth.js ${MOONLINE_WEB_SITE}/libfluidsynth.wasm
                   DEPENDS ${MOONLINE_WEB_SYNTH}/externals/${MOONLINE_WEB_FLUIDSYNTH} ${PROJECT_SOURCE_DIR}/web/split-synth.js
                   VERBATIM)
list(APPEND moonline_site_files ${MOONLINE_WEB_SITE}/libfluidsynth.js ${MOONLINE_WEB_SITE}/libfluidsynth.wasm)
# The soundfont, cut down by the build machine's own tool to what the
# game's tune plays: the tune sounds the same from it, and the page loads a
# fortieth of the whole font.
set(moonline_soundfont_tool ${MOONLINE_HOST_BUILD}/tools/moonline_soundfont)
add_custom_command(OUTPUT ${MOONLINE_WEB_SITE}/${MOONLINE_WEB_SOUNDFONT_NAME}
                   COMMAND ${moonline_soundfont_tool} ${MOONLINE_WEB_SOUNDFONT} ${MOONLINE_HOST_BUILD}/data/kusomusic.mid
                           ${MOONLINE_WEB_SITE}/${MOONLINE_WEB_SOUNDFONT_NAME}
                   DEPENDS ${moonline_soundfont_tool} ${MOONLINE_WEB_SOUNDFONT} ${MOONLINE_HOST_BUILD}/data/kusomusic.mid
                   COMMENT "Cutting the soundfont down to the tune"
                   VERBATIM)
list(APPEND moonline_site_files ${MOONLINE_WEB_SITE}/${MOONLINE_WEB_SOUNDFONT_NAME})

# The licences: ours, and each of the others' as its package gives it.
moonline_site_copy(${PROJECT_SOURCE_DIR}/LICENSE LICENSES/Moonline.txt)
moonline_site_copy(${PROJECT_SOURCE_DIR}/web/LICENSES.txt LICENSES/README.txt)
moonline_site_copy(${MOONLINE_WEB_SYNTH}/LICENSE LICENSES/js-synthesizer.txt)
moonline_site_copy(${MOONLINE_WEB_SYNTH}/externals/LICENSE.fluidsynth.txt LICENSES/FluidSynth.txt)
moonline_site_copy(/usr/share/doc/timgm6mb-soundfont/copyright LICENSES/TimGM6mb.txt)
moonline_site_copy(/usr/share/common-licenses/GPL-2 LICENSES/GPL-2.txt)
moonline_site_copy(/usr/share/doc/emscripten/copyright LICENSES/Emscripten.txt)
foreach(library SDL2 libpng zlib)
  moonline_site_copy(${MOONLINE_WEB_DEP_LICENSES}/${library}.txt LICENSES/${library}.txt)
endforeach()
# Last, the page and its service worker, with the build's id: a hash of
# every other file in the folder (cmake/web-site.cmake).
set(moonline_site_names moonline.js moonline.wasm)
foreach(path ${moonline_site_files})
  file(RELATIVE_PATH name ${MOONLINE_WEB_SITE} ${path})
  list(APPEND moonline_site_names ${name})
endforeach()
list(JOIN moonline_site_names "\n" moonline_site_lines)
file(WRITE ${CMAKE_BINARY_DIR}/page/site-files.txt "${moonline_site_lines}\n")
# zopfli makes the compressed copies smaller than gzip does, in gzip's
# format.
find_program(MOONLINE_ZOPFLI zopfli)
find_program(MOONLINE_WEB_GZIP gzip REQUIRED)
set(moonline_site_gzip ${MOONLINE_WEB_GZIP})
if(MOONLINE_ZOPFLI)
  set(moonline_site_gzip ${MOONLINE_ZOPFLI})
endif()
add_custom_command(OUTPUT ${MOONLINE_WEB_SITE}/index.html ${MOONLINE_WEB_SITE}/sw.js
                   COMMAND ${CMAKE_COMMAND} -DSITE=${MOONLINE_WEB_SITE} -DFILES=${CMAKE_BINARY_DIR}/page/site-files.txt
                           -DPAGE=${PROJECT_SOURCE_DIR}/web/index.html -DWORKER=${PROJECT_SOURCE_DIR}/web/sw.js
                           -DGZIP=${moonline_site_gzip}
                           -P ${PROJECT_SOURCE_DIR}/cmake/web-site.cmake
                   DEPENDS moonline ${moonline_site_files} ${PROJECT_SOURCE_DIR}/web/index.html
                           ${PROJECT_SOURCE_DIR}/web/sw.js ${PROJECT_SOURCE_DIR}/cmake/web-site.cmake
                           ${CMAKE_BINARY_DIR}/page/site-files.txt
                   VERBATIM)
add_custom_target(moonline_site ALL DEPENDS ${moonline_site_files} ${MOONLINE_WEB_SITE}/index.html
                                            ${MOONLINE_WEB_SITE}/sw.js)

if(MOONLINE_TESTS)
  enable_testing()
  add_subdirectory(tests/web)
endif()
