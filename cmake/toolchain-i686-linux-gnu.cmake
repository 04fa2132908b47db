# Cross build for 32-bit x86 (i386) with Debian's g++-i686-linux-gnu.
set(TESSALOOM_CROSS_TRIPLE i686-linux-gnu)
set(TESSALOOM_CROSS_PROCESSOR i686)
set(TESSALOOM_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)

# An x86-64 host runs 32-bit x86 code itself: the target's dynamic loader
# then starts the programs and tests with the target's libraries, and no
# emulator is involved.  qemu-i386 is only the fallback for hosts without
# 32-bit support, and a poor one: Debian 12's qemu-i386 (7.2) never returns
# from starting a thread, so the threaded tests cannot finish under it.
set(TESSALOOM_I386_LOADER ${TESSALOOM_CROSS_SYSROOT}/lib/ld-linux.so.2)
execute_process(COMMAND ${TESSALOOM_I386_LOADER} --version
                RESULT_VARIABLE TESSALOOM_I386_NATIVE OUTPUT_QUIET ERROR_QUIET)
if(TESSALOOM_I386_NATIVE EQUAL 0)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSALOOM_I386_LOADER} --library-path ${TESSALOOM_CROSS_SYSROOT}/lib)
elseif(NOT TESSALOOM_QEMU)
  message(FATAL_ERROR "i686 build: this host runs no 32-bit x86 programs and has no qemu-i386")
else()
  message(WARNING "i686 build: this host runs no 32-bit x86 programs; tests run under qemu-i386, "
                  "which cannot start threads (the threaded tests will not finish)")
endif()
