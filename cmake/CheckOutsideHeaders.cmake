# cmake -DBUILD=<build folder> -P cmake/CheckOutsideHeaders.cmake
# A file that includes an outside library's header outside its adapter does not build. Each case
# preprocesses a one-line file "#include <header>" with the very command the build uses for the
# files of a target (from BUILD/compile_commands.json), and expects it refused by the guard of
# cmake/FwLayer.cmake (Qt: not found), or, in the adapter, taken. Fails with the cases that did not
# go as expected.

# target | header | refused (by the guard), missing (not found at all) or taken
set(cases
  "fw_app|libavcodec/avcodec.h|refused"
  "fw_app|libavformat/avformat.h|refused"
  "fw_app|dvdread/dvd_reader.h|refused"
  "fw_app|gst/gst.h|refused"
  "fw_app|jpeglib.h|refused"
  "fw_app|QtCore/QString|missing"
  "fw_core|QtWidgets/QWidget|missing"
  "framewright-encode|QtWidgets/QWidget|missing"
  "fw_gui|libavcodec/avcodec.h|refused"
  "fw_gui|libswscale/swscale.h|refused"
  "fw_gui|libswresample/swresample.h|refused"
  "fw_gui|dvdread/ifo_read.h|refused"
  "fw_gui|gst/gst.h|refused"
  "fw_gui|jpeglib.h|refused"
  "fw_dvdplayer|dvdread/dvd_reader.h|refused"
  "fw_dvdplayer|libavcodec/avcodec.h|refused"
  "fw_pictures|jpeglib.h|refused"
  "fw_encoder|libavformat/avformat.h|refused"
  "fw_preview|libswscale/swscale.h|refused"
  "mpeg2lib|libavcodec/avcodec.h|refused"
  "demux|libavformat/avformat.h|refused"
  "fw_av|libavcodec/avcodec.h|taken"
  "fw_av|libswresample/swresample.h|taken"
  "fw_dvdread|dvdread/dvd_reader.h|taken"
  "fw_jpeg|jpeglib.h|taken"
  "fw_gst|gst/gst.h|taken"
  "fw_gui|QtCore/QString|taken"
)

if(NOT BUILD OR NOT EXISTS ${BUILD}/compile_commands.json)
  message(FATAL_ERROR "usage: cmake -DBUILD=<build folder with compile_commands.json> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
set(probes ${BUILD}/outside-header-probes)
file(MAKE_DIRECTORY ${probes})
set(failed "")
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 target)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  # The command of the target's first file, as the build runs it.
  file(STRINGS ${BUILD}/compile_commands.json lines REGEX "\"command\": .*/CMakeFiles/${target}\\.dir/" LIMIT_COUNT 1)
  if(NOT lines)
    list(APPEND failed "${target}: no file of the target in compile_commands.json")
    continue()
  endif()
  string(REGEX REPLACE "^ *\"command\": \"(.*)\",? *$" "\\1" command "${lines}")
  string(REPLACE "\\\"" "\"" command "${command}")
  string(REPLACE "\\\\" "\\" command "${command}")
  separate_arguments(args UNIX_COMMAND "${command}")
  # Its output, input and dependency file go; the probe is preprocessed only.
  set(kept "")
  set(skip 0)
  foreach(arg ${args})
    if(skip)
      set(skip 0)
    elseif(arg MATCHES "^-(o|c|MT|MF|MQ)$")
      set(skip 1)
    elseif(NOT arg MATCHES "^-(MD|MMD)$")
      list(APPEND kept "${arg}")
    endif()
  endforeach()
  string(MAKE_C_IDENTIFIER "${target}_${header}" id)
  file(WRITE ${probes}/${id}.cpp "#include <${header}>\n")
  execute_process(COMMAND ${kept} -E ${probes}/${id}.cpp -o ${probes}/${id}.i
                  WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCH "[^\n]*(error|fatal)[^\n]*" said "${err}")
  if(expected STREQUAL "taken")
    if(NOT rc EQUAL 0)
      list(APPEND failed "${target}: <${header}> should build in its adapter: ${said}")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND failed "${target}: <${header}> builds outside its adapter")
  elseif(expected STREQUAL "refused" AND NOT err MATCHES "only its adapter in")
    list(APPEND failed "${target}: <${header}> refused, but not by its guard: ${said}")
  else()
    message(STATUS "${target}: <${header}> refused: ${said}")
  endif()
endforeach()
if(failed)
  list(JOIN failed "\n  " text)
  message(FATAL_ERROR "outside headers:\n  ${text}")
endif()
list(LENGTH cases n)
message(STATUS "all ${n} cases as expected")
