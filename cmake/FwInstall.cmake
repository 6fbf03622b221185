# `cmake --install build --prefix <prefix>` puts the programs in bin, the DeMux library and the
# decoder module in lib/framewright (found through the programs' RPATH and by the program
# itself), the language files in share/framewright, and the desktop integration where desktops
# look for it: the desktop entry, the AppStream metainfo, the file types, the icons, the man pages
# and the shell completion. `make package` (CPack) makes a Debian package of the same.
include(GNUInstallDirs)
# The private folder takes the multiarch name on Debian (lib/x86_64-linux-gnu/framewright), where
# the dynamic linker's cache is not concerned with it.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(FW_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/framewright)
else()
  set(FW_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/framewright)
endif()

# The desktop's name for the program: the desktop entry, the metainfo and the window's app id.
set(FW_APP_ID "org.framewright.Framewright")
set(FW_HOMEPAGE "https://framewright.org" CACHE STRING "The project's web address (metainfo, package)")
# The day this version was released (metainfo and changelog): set with the version.
set(FW_RELEASE_DATE 2027-01-02)
set(FW_CHANGELOG_DATE "Sat, 02 Jan 2027 12:00:00 +0000")
set(FW_MAINTAINER "Framewright developers <developers@framewright.org>" CACHE STRING "The package's maintainer")

foreach(program framewright framewright-cli framewright-encode)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${FW_PRIVATE_LIBDIR}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(library demux mpeg2lib)
  if(TARGET ${library})
    install(TARGETS ${library} LIBRARY DESTINATION ${FW_PRIVATE_LIBDIR})
  endif()
endforeach()
file(GLOB FW_INSTALL_LANGUAGES ${CMAKE_SOURCE_DIR}/data/*.lng)
install(FILES ${FW_INSTALL_LANGUAGES} DESTINATION ${CMAKE_INSTALL_DATADIR}/framewright)
install(FILES ${CMAKE_SOURCE_DIR}/data/framewright.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        RENAME ${FW_APP_ID}.desktop)
configure_file(${CMAKE_SOURCE_DIR}/data/framewright.metainfo.xml.in ${CMAKE_BINARY_DIR}/${FW_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${FW_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/data/framewright-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME framewright.xml)
install(FILES ${CMAKE_SOURCE_DIR}/data/framewright.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The sizes drawn from framewright.svg (rsvg-convert -w N -h N).
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/framewright-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME framewright.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/data/framewright-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME framewright-cli)
if(TARGET framewright)
  target_compile_definitions(framewright PRIVATE FW_MODULE_DIR="../${FW_PRIVATE_LIBDIR}" FW_APP_ID="${FW_APP_ID}")
endif()

# The package's documents: the Debian changelog and the man pages, made from the programs' own
# --help and --version so that they say what the programs do.
set(FW_PACKAGE_DOCS ${CMAKE_BINARY_DIR}/package/changelog.gz)
configure_file(${CMAKE_SOURCE_DIR}/data/debian/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
  COMMAND gzip -n -9 -f -k ${CMAKE_BINARY_DIR}/package/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog VERBATIM)
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/framewright)
if(TARGET framewright AND TARGET framewright-cli AND TARGET framewright-encode)
  set(FW_MAN_PAGES)
  foreach(entry "framewright|MPEG-2 editor for DVD authoring"
                "framewright-cli|the engines of Framewright from the command line"
                "framewright-encode|encode the MPEG video of an encoder job file")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 program)
    list(GET entry 1 summary)
    set(page ${CMAKE_BINARY_DIR}/package/${program}.1.gz)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/man-page.sh $<TARGET_FILE:${program}> "${summary}" ${page}
      DEPENDS ${program} ${CMAKE_SOURCE_DIR}/scripts/man-page.sh COMMENT "Man page of ${program}" VERBATIM)
    list(APPEND FW_MAN_PAGES ${page})
  endforeach()
  list(APPEND FW_PACKAGE_DOCS ${FW_MAN_PAGES})
  install(FILES ${FW_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
add_custom_target(package_docs ALL DEPENDS ${FW_PACKAGE_DOCS})

# The Debian package: framewright_VERSION_ARCH.deb under /usr, its library dependencies found by
# dpkg-shlibdeps in the programs and libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME framewright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${FW_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MPEG-2 editor for DVD authoring")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Framewright prepares MPEG-2 material for DVD authoring: it demultiplexes"
  "program streams, indexes elementary streams so that any frame is found at"
  "once, cuts video and audio at GOP boundaries without re-encoding, places"
  "chapter points and two-language subtitles, makes chapter pictures and jacket"
  "pictures, checks a stream for DVD compliance and plays DVD-Video volumes."
  ""
  "The package holds the window (framewright), the command line"
  "(framewright-cli) and the encoder for job files (framewright-encode).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${FW_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
# Audio playback decodes MPEG audio, AC-3 and WAV through GStreamer plugins loaded at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, qt6-translations-l10n")
# Author DVD starts mplex (mjpegtools), spumux and dvdauthor, and genisoimage for an image; the
# subtitles are drawn in DejaVu Sans. Without them the rest works and the export says what is missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, mjpegtools, dvdauthor, genisoimage, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
