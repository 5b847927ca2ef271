# `cmake --install` of a Windows build: the static library, Vexlo.h, the
# static image and sound libraries it links, a CMake package (target
# Vexlo::Vexlo) and a pkg-config file, so that a game outside this tree links
# the library with find_package(Vexlo) or pkg-config.
#
# Prefix layout:
#   include/Vexlo.h
#   lib/libVexlo.a
#   lib/vexlo/*.a                 zlib, libpng, libjpeg, libogg, libvorbis(file):
#                                 in a folder of their own, so that they never
#                                 replace a game's own copies in the prefix
#   lib/cmake/Vexlo/              VexloConfig.cmake, version file, targets
#   lib/pkgconfig/vexlo.pc

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Library version 2.16e (GetVersionCodes reports 0x216E); e is the fifth
# revision of 2.16.
set(VEXLO_PACKAGE_VERSION 2.16.5)
set(VEXLO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vexlo)
set(VEXLO_INSTALL_DEPDIR ${CMAKE_INSTALL_LIBDIR}/vexlo)

# The file an imported library target links: IMPORTED_LOCATION, else that of
# the build type, else that of its first configuration.
function(vexlo_imported_file target out)
  get_target_property(file ${target} IMPORTED_LOCATION)
  if(NOT file)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
    get_target_property(configs ${target} IMPORTED_CONFIGURATIONS)
    foreach(c ${config} ${configs})
      get_target_property(file ${target} IMPORTED_LOCATION_${c})
      if(file)
        break()
      endif()
    endforeach()
  endif()
  # libpng.a is a link to libpng16.a: the file itself is installed.
  if(file)
    get_filename_component(file "${file}" REALPATH)
  endif()
  set(${out} "${file}" PARENT_SCOPE)
endfunction()

# Walks a link list through imported targets and appends to the variables
# named by files_var and names_var the static libraries (depth first, each
# library before those it needs) and the plain library names they bring.
function(vexlo_collect_links items files_var names_var)
  set(files ${${files_var}})
  set(names ${${names_var}})
  foreach(item ${items})
    # A static library's interface wraps its private needs in LINK_ONLY.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    # A condition fixed when the dependency was built ($<$<BOOL:1>:m>).
    if(item MATCHES "^\\$<\\$<BOOL:([^>]*)>:([^$]*)>$")
      if(CMAKE_MATCH_1)
        set(item "${CMAKE_MATCH_2}")
      else()
        continue()
      endif()
    endif()
    if(TARGET ${item})
      get_target_property(imported ${item} IMPORTED)
      if(NOT imported)
        message(FATAL_ERROR "Vexlo links the project target ${item}: it cannot be installed as a dependency")
      endif()
      get_target_property(type ${item} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        vexlo_imported_file(${item} file)
        if(NOT file)
          message(FATAL_ERROR "no library file found for ${item}")
        endif()
        list(APPEND files "${file}")
      endif()
      get_target_property(inner ${item} INTERFACE_LINK_LIBRARIES)
      if(inner)
        vexlo_collect_links("${inner}" files names)
      endif()
    elseif(item MATCHES "^\\$<")
      message(FATAL_ERROR "unexpected generator expression in Vexlo's links: ${item}")
    else()
      list(APPEND names "${item}")
    endif()
  endforeach()
  set(${files_var} "${files}" PARENT_SCOPE)
  set(${names_var} "${names}" PARENT_SCOPE)
endfunction()

# Keeps the last of repeated entries: a static library must come after every
# library that needs it.
function(vexlo_keep_last list_var)
  set(list ${${list_var}})
  list(REVERSE list)
  list(REMOVE_DUPLICATES list)
  list(REVERSE list)
  set(${list_var} "${list}" PARENT_SCOPE)
endfunction()

# The installed Vexlo::Vexlo carries the same link interface as the library
# in this build, with the imported dependency targets replaced by the copies
# installed beside it. Plain names (the DirectX, WinMM, WinSock, ACM, GDI and
# other system libraries) stay as they are.
function(vexlo_install)
  get_target_property(links Vexlo INTERFACE_LINK_LIBRARIES)
  set(dep_files "")
  set(system_libs "")
  set(build_links "")
  foreach(item ${links})
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" target "${item}")
    if(TARGET ${target})
      list(APPEND build_links "$<BUILD_INTERFACE:${item}>")
      vexlo_collect_links("${target}" dep_files system_libs)
    else()
      list(APPEND build_links "${item}")
      list(APPEND system_libs "${item}")
    endif()
  endforeach()
  vexlo_keep_last(dep_files)
  vexlo_keep_last(system_libs)

  set(install_links "")
  set(pc_libs "")
  foreach(file ${dep_files})
    get_filename_component(name "${file}" NAME)
    list(APPEND install_links "$<INSTALL_INTERFACE:$<INSTALL_PREFIX>/${VEXLO_INSTALL_DEPDIR}/${name}>")
    string(APPEND pc_libs " \${libdir}/vexlo/${name}")
  endforeach()
  foreach(name ${system_libs})
    string(APPEND pc_libs " -l${name}")
  endforeach()
  # Dependencies first, then the system libraries they and Vexlo call.
  list(FILTER build_links EXCLUDE REGEX "^[^$]")
  set_target_properties(Vexlo PROPERTIES INTERFACE_LINK_LIBRARIES
    "${build_links};${install_links};${system_libs}")

  # Headers: lib/ in this tree, include/ once installed.
  get_target_property(includes Vexlo INTERFACE_INCLUDE_DIRECTORIES)
  set(wrapped "")
  foreach(dir ${includes})
    list(APPEND wrapped "$<BUILD_INTERFACE:${dir}>")
  endforeach()
  set_target_properties(Vexlo PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
    "${wrapped};$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")

  # A Windows game carries its C and C++ runtime with it (a bare Windows has
  # neither libstdc++ nor winpthread): a program linked with the installed
  # target gets the same static runtime as our samples.
  target_link_options(Vexlo INTERFACE
    "$<INSTALL_INTERFACE:-static;-static-libgcc;-static-libstdc++>")

  install(TARGETS Vexlo EXPORT VexloTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/lib/Vexlo.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${dep_files} DESTINATION ${VEXLO_INSTALL_DEPDIR})
  install(EXPORT VexloTargets NAMESPACE Vexlo:: DESTINATION ${VEXLO_INSTALL_CMAKEDIR})

  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VexloConfig.cmake.in
    ${CMAKE_BINARY_DIR}/package/VexloConfig.cmake
    INSTALL_DESTINATION ${VEXLO_INSTALL_CMAKEDIR})
  # The library is built for one processor: a 64-bit package does not
  # satisfy a 32-bit game, nor the reverse (the version file checks
  # CMAKE_SIZEOF_VOID_P).
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/VexloConfigVersion.cmake
    VERSION ${VEXLO_PACKAGE_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES
    ${CMAKE_BINARY_DIR}/package/VexloConfig.cmake
    ${CMAKE_BINARY_DIR}/package/VexloConfigVersion.cmake
    DESTINATION ${VEXLO_INSTALL_CMAKEDIR})

  set(VEXLO_PC_LIBS "${pc_libs}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/vexlo.pc.in ${CMAKE_BINARY_DIR}/package/vexlo.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/vexlo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# Included from lib/, where the imported dependency targets are visible; run
# once the rest of lib/CMakeLists.txt has added its links.
cmake_language(DEFER CALL vexlo_install)
