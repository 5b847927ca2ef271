# Cross toolchain: 64-bit Windows with Debian's clang, on the MinGW-w64
# headers, C runtime and libstdc++ (posix thread model) of the installed
# gcc-mingw-w64. Debian keeps that libstdc++ under a "12-posix" folder,
# which clang's MinGW driver does not find by itself: its headers and
# libraries are named here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VEXLO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${VEXLO_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${VEXLO_MINGW_TRIPLE})
set(CMAKE_RC_COMPILER ${VEXLO_MINGW_TRIPLE}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)
set(VEXLO_MINGW_ROOT /usr/${VEXLO_MINGW_TRIPLE})
file(GLOB VEXLO_MINGW_GCC_DIR LIST_DIRECTORIES true /usr/lib/gcc/${VEXLO_MINGW_TRIPLE}/*-posix)
if(NOT VEXLO_MINGW_GCC_DIR)
  message(FATAL_ERROR "no /usr/lib/gcc/${VEXLO_MINGW_TRIPLE}/*-posix: install g++-mingw-w64-x86-64-posix")
endif()
list(GET VEXLO_MINGW_GCC_DIR 0 VEXLO_MINGW_GCC_DIR)
# GCC for MinGW defines the two type_info macros as 0 (type_info equality is
# out of line in libstdc++, type names are compared as strings); clang does
# not, and its inline copy of type_info::operator== would clash with
# libstdc++'s.
set(CMAKE_CXX_FLAGS_INIT
  "-isystem ${VEXLO_MINGW_GCC_DIR}/include/c++ -isystem ${VEXLO_MINGW_GCC_DIR}/include/c++/${VEXLO_MINGW_TRIPLE} -isystem ${VEXLO_MINGW_GCC_DIR}/include/c++/backward -D__GXX_TYPEINFO_EQUALITY_INLINE=0 -D__GXX_MERGED_TYPEINFO_NAMES=0")
# libgcc_eh of the posix thread model needs winpthread: -pthread puts it in
# the driver's group of runtime libraries. LLVM's linker: GNU ld warns at
# every link that GCC's and clang's copies of a type name differ in size
# (GCC marks the names it compares by address with a '*').
set(CMAKE_EXE_LINKER_FLAGS_INIT "-L${VEXLO_MINGW_GCC_DIR} -pthread -fuse-ld=lld")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Literals in code page 932, as GCC's -fexec-charset=CP932 makes them
# (scripts/clang-cp932.py); a launcher from the environment (ccache) runs
# the real compilation.
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_LAUNCHER python3 ${CMAKE_CURRENT_LIST_DIR}/../scripts/clang-cp932.py $ENV{CMAKE_${lang}_COMPILER_LAUNCHER})
endforeach()
