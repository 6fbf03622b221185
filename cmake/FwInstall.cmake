# `cmake --install build --prefix <prefix>` puts the programs in bin, the DeMux library and the
# decoder module in lib/framewright (found through the programs' RPATH and by the program
# itself), the language files in share/framewright, the desktop entry and the icon where desktops
# look for them.
include(GNUInstallDirs)
set(FW_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/framewright)

foreach(program framewright framewright-cli)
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
install(FILES ${CMAKE_SOURCE_DIR}/data/framewright.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/framewright.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
if(TARGET framewright)
  target_compile_definitions(framewright PRIVATE FW_MODULE_DIR="../${FW_PRIVATE_LIBDIR}")
endif()
