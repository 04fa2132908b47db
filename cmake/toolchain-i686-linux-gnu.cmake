# Cross build for 32-bit x86 (i386) with Debian's g++-i686-linux-gnu;
# the programs and tests run under qemu-i386 (qemu-user).
set(TESSALOOM_CROSS_TRIPLE i686-linux-gnu)
set(TESSALOOM_CROSS_PROCESSOR i686)
set(TESSALOOM_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
