# Shared part of the Linux cross builds with Debian's cross compilers
# (g++-<triple>) whose programs and tests run under qemu-user:
#
#   set(TESSALOOM_CROSS_TRIPLE aarch64-linux-gnu)   # the compiler prefix
#   set(TESSALOOM_CROSS_PROCESSOR aarch64)          # CMAKE_SYSTEM_PROCESSOR
#   set(TESSALOOM_CROSS_QEMU qemu-aarch64)          # qemu-user's program
#   include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
#
# Debian installs each target's C library and libstdc++ under /usr/<triple>,
# which is both the search root for libraries and headers and the prefix
# qemu reads the dynamic loader and shared libraries from (-L).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TESSALOOM_CROSS_PROCESSOR})

find_program(CMAKE_C_COMPILER NAMES ${TESSALOOM_CROSS_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TESSALOOM_CROSS_TRIPLE}-g++ REQUIRED)

set(TESSALOOM_CROSS_SYSROOT /usr/${TESSALOOM_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${TESSALOOM_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TESSALOOM_QEMU NAMES ${TESSALOOM_CROSS_QEMU} NO_CMAKE_FIND_ROOT_PATH)
if(TESSALOOM_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSALOOM_QEMU} -L ${TESSALOOM_CROSS_SYSROOT})
endif()
