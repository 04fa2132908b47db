# Cross build for 64-bit Windows with Debian's MinGW-w64 toolchain
# (g++-mingw-w64-x86-64); the programs and tests run under Wine (wine64).
#
#   cmake --workflow --preset test-mingw
#
# The posix flavour of the compiler is used (std::thread and friends through
# winpthreads); the C and C++ run-times and winpthreads are linked statically,
# so the .exe files need no DLL beyond the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSALOOM_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TESSALOOM_MINGW_TRIPLE}-gcc-posix ${TESSALOOM_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TESSALOOM_MINGW_TRIPLE}-g++-posix ${TESSALOOM_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TESSALOOM_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSALOOM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Windows x64 ABI keeps the stack 16-byte aligned, and GCC cannot realign
# it in functions that spill 256-bit vectors: it still addresses those spill
# slots with aligned moves (vmovdqa/vmovaps), which fault when the slot lands
# on an odd 16-byte boundary.  Having the assembler encode every aligned vector
# move as its unaligned form makes those spills safe; on current processors the
# unaligned form costs nothing when the address happens to be aligned.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs and tests built here run under Wine (through wine-run.sh), in a
# Wine prefix of the build tree unless WINEPREFIX says otherwise.
find_program(TESSALOOM_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TESSALOOM_WINE)
  if(DEFINED ENV{WINEPREFIX})
    set(TESSALOOM_WINEPREFIX "$ENV{WINEPREFIX}")
  else()
    set(TESSALOOM_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEPREFIX=${TESSALOOM_WINEPREFIX}
      sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${TESSALOOM_WINE})
endif()
