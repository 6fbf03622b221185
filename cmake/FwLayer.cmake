# The layers and the outside libraries.
#
# Outside libraries (libav, libdvdread, GStreamer, libjpeg) are each linked by one adapter only.
# Linking PRIVATE keeps their include folders from the layers above, but most of their headers sit
# in the compiler's own search path (/usr/include and its multiarch folder), where any file finds
# them whatever its target links. So each outside library also gets guard headers: for every header
# of the library a file of the same name under <build>/guards/<name>/ that stops the build with
# #error. Every target in src/ searches the guard folders first; an adapter's target drops the guard
# of the library it adapts.
set(FW_GUARD_ROOT ${CMAKE_BINARY_DIR}/guards)

# fw_outside_library(<name> ADAPTER <folder> PKG <pkg-config modules>... HEADERS <paths>...)
# finds the library (imported target FW_OUT_<name>) and writes its guards: each path is relative to
# one of the library's include folders, a folder (every header in it, recursively) or one file.
# ADAPTER names where the adapter lives, for the guard's message. Call it in src/CMakeLists.txt
# before the layers, so that every layer searches the guard first.
function(fw_outside_library name)
  cmake_parse_arguments(O "" "ADAPTER" "PKG;HEADERS" ${ARGN})
  pkg_check_modules(FW_OUT_${name} REQUIRED IMPORTED_TARGET GLOBAL ${O_PKG})
  list(GET O_PKG 0 first)
  pkg_get_variable(includedir ${first} includedir)
  set(roots ${FW_OUT_${name}_INCLUDE_DIRS} ${includedir} ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
  set(guard ${FW_GUARD_ROOT}/${name})
  foreach(path ${O_HEADERS})
    set(found "")
    foreach(root ${roots})
      if(IS_DIRECTORY ${root}/${path})
        file(GLOB_RECURSE headers RELATIVE ${root} ${root}/${path}/*.h)
        list(APPEND found ${headers})
      elseif(EXISTS ${root}/${path})
        list(APPEND found ${path})
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${name}: no header ${path} in ${roots}")
    endif()
    list(REMOVE_DUPLICATES found)
    foreach(header ${found})
      file(CONFIGURE OUTPUT ${guard}/${header} @ONLY CONTENT
           "#error \"<@header@> is @name@'s: only its adapter in @O_ADAPTER@ includes it (cmake/FwLayer.cmake)\"\n")
    endforeach()
  endforeach()
  include_directories(BEFORE ${guard})
  set_property(GLOBAL APPEND PROPERTY FW_OUTSIDE_LIBRARIES ${name})
endfunction()

# fw_adapt(<target> <name>...) makes target the adapter of the outside libraries named: it links
# them PRIVATE and sees their real headers.
function(fw_adapt target)
  get_target_property(dirs ${target} INCLUDE_DIRECTORIES)
  foreach(name ${ARGN})
    if(NOT TARGET PkgConfig::FW_OUT_${name})
      message(FATAL_ERROR "${target}: ${name} is not an outside library (fw_outside_library)")
    endif()
    list(REMOVE_ITEM dirs ${FW_GUARD_ROOT}/${name})
    target_link_libraries(${target} PRIVATE PkgConfig::FW_OUT_${name})
  endforeach()
  set_property(TARGET ${target} PROPERTY INCLUDE_DIRECTORIES ${dirs})
endfunction()

# fw_layer(<target> [DEPS <targets>...] [OUTSIDE <names>...] [SOURCES <files>...]) makes the static
# library of one layer. DEPS, our own layers, are linked PUBLIC; OUTSIDE names the outside libraries
# this target adapts (fw_adapt: linked PRIVATE). Without SOURCES it takes every .cpp of the calling
# folder that an earlier fw_layer of the folder did not take with SOURCES (a small adapter target
# beside its layer). A layer with no sources yet becomes an interface library, so the layers above
# can already link it.
function(fw_layer target)
  cmake_parse_arguments(L "" "" "DEPS;OUTSIDE;SOURCES" ${ARGN})
  if(L_SOURCES)
    list(TRANSFORM L_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set(sources ${L_SOURCES})
    set_property(DIRECTORY APPEND PROPERTY FW_TAKEN_SOURCES ${sources})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    get_property(taken DIRECTORY PROPERTY FW_TAKEN_SOURCES)
    if(taken AND sources)
      list(REMOVE_ITEM sources ${taken})
    endif()
  endif()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    if(L_DEPS)
      target_link_libraries(${target} PUBLIC ${L_DEPS})
    endif()
    if(L_OUTSIDE)
      fw_adapt(${target} ${L_OUTSIDE})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    if(L_DEPS)
      target_link_libraries(${target} INTERFACE ${L_DEPS})
    endif()
  endif()
endfunction()
