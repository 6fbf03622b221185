# The libFuzzer targets (scripts/fuzz.sh builds them with clang in build-fuzz/, FW_FUZZ=ON). Every
# library is compiled with the fuzzer's coverage and the address and undefined-behaviour
# sanitizers; only the targets link the fuzzer's main.
set(FW_FUZZ_SUPPORT ${CMAKE_SOURCE_DIR}/tests/support)

function(fw_add_fuzzer name source)
  add_executable(${name} ${source} ${ARGN})
  target_include_directories(${name} PRIVATE ${FW_FUZZ_SUPPORT} ${CMAKE_SOURCE_DIR}/src)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
endfunction()

add_custom_target(fuzzers)

# The DeMux library with small blocks and staging buffers, so that short inputs cross them.
file(GLOB FW_DEMUX_SOURCES ${CMAKE_SOURCE_DIR}/src/demux/*.cpp)
add_library(demux_fuzz STATIC ${FW_DEMUX_SOURCES})
target_include_directories(demux_fuzz PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(demux_fuzz PUBLIC DEMUX_BLOCK_SIZE=64 DEMUX_STAGING_SIZE=96)
fw_add_fuzzer(demux-fuzzer ${CMAKE_SOURCE_DIR}/tests/demux/fuzz/DemuxFuzzer.cpp)
target_link_libraries(demux-fuzzer PRIVATE demux_fuzz)

fw_add_fuzzer(video-fuzzer ${CMAKE_SOURCE_DIR}/tests/stream/fuzz/VideoStreamFuzzer.cpp)
target_link_libraries(video-fuzzer PRIVATE fw_stream)
fw_add_fuzzer(audio-fuzzer ${CMAKE_SOURCE_DIR}/tests/stream/fuzz/AudioStreamFuzzer.cpp)
target_link_libraries(audio-fuzzer PRIVATE fw_stream)
fw_add_fuzzer(wav-fuzzer ${CMAKE_SOURCE_DIR}/tests/stream/fuzz/WavFuzzer.cpp)
target_link_libraries(wav-fuzzer PRIVATE fw_stream)
fw_add_fuzzer(ini-fuzzer ${CMAKE_SOURCE_DIR}/tests/core/fuzz/IniFuzzer.cpp)
target_link_libraries(ini-fuzzer PRIVATE fw_core)
fw_add_fuzzer(cut-fuzzer ${CMAKE_SOURCE_DIR}/tests/edit/fuzz/CutFuzzer.cpp)
target_link_libraries(cut-fuzzer PRIVATE fw_edit)
fw_add_fuzzer(decoder-fuzzer ${CMAKE_SOURCE_DIR}/tests/mpeg2lib/fuzz/UnitReaderFuzzer.cpp
              ${CMAKE_SOURCE_DIR}/src/mpeg2lib/Mpeg2Lib.cpp)
target_link_libraries(decoder-fuzzer PRIVATE fw_av)

# The DVD navigator on patched IFO files, and the player's sub-picture and stream decoders.
fw_add_fuzzer(dvd-fuzzer ${CMAKE_SOURCE_DIR}/tests/dvdplayer/fuzz/DvdFuzzer.cpp)
target_link_libraries(dvd-fuzzer PRIVATE fw_dvdplayer)
fw_add_fuzzer(spu-fuzzer ${CMAKE_SOURCE_DIR}/tests/dvdplayer/fuzz/SpuFuzzer.cpp)
target_link_libraries(spu-fuzzer PRIVATE fw_dvdplayer)
fw_add_fuzzer(dvdstream-fuzzer ${CMAKE_SOURCE_DIR}/tests/dvdplayer/fuzz/DvdStreamFuzzer.cpp)
target_link_libraries(dvdstream-fuzzer PRIVATE fw_dvdplayer)

# Readers of the user's own files: projects and their subtitle side files, settings, chapter
# lists, SRT files, encoder job files, BMP and JPEG pictures.
fw_add_fuzzer(project-fuzzer ${CMAKE_SOURCE_DIR}/tests/app/fuzz/ProjectFuzzer.cpp)
target_link_libraries(project-fuzzer PRIVATE fw_app)
fw_add_fuzzer(sidefile-fuzzer ${CMAKE_SOURCE_DIR}/tests/app/fuzz/SideFileFuzzer.cpp)
target_link_libraries(sidefile-fuzzer PRIVATE fw_app)
fw_add_fuzzer(settings-fuzzer ${CMAKE_SOURCE_DIR}/tests/app/fuzz/SettingsFuzzer.cpp)
target_link_libraries(settings-fuzzer PRIVATE fw_app)
fw_add_fuzzer(chapters-fuzzer ${CMAKE_SOURCE_DIR}/tests/markers/fuzz/ChapterListFuzzer.cpp)
target_link_libraries(chapters-fuzzer PRIVATE fw_markers fw_preview)
fw_add_fuzzer(srt-fuzzer ${CMAKE_SOURCE_DIR}/tests/markers/fuzz/SrtFuzzer.cpp)
target_link_libraries(srt-fuzzer PRIVATE fw_markers fw_preview)
fw_add_fuzzer(job-fuzzer ${CMAKE_SOURCE_DIR}/tests/pictures/fuzz/JobFuzzer.cpp)
target_link_libraries(job-fuzzer PRIVATE fw_encoder)
fw_add_fuzzer(bmp-fuzzer ${CMAKE_SOURCE_DIR}/tests/pictures/fuzz/BitmapFuzzer.cpp)
target_link_libraries(bmp-fuzzer PRIVATE fw_pictures)
fw_add_fuzzer(jpeg-fuzzer ${CMAKE_SOURCE_DIR}/tests/pictures/fuzz/JpegFuzzer.cpp)
target_link_libraries(jpeg-fuzzer PRIVATE fw_pictures)
