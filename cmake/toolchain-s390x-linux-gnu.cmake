# Cross build for big-endian 64-bit IBM Z (s390x) with Debian's g++-s390x-linux-gnu;
# the programs and tests run under qemu-s390x (qemu-user).
set(TESSALOOM_CROSS_TRIPLE s390x-linux-gnu)
set(TESSALOOM_CROSS_PROCESSOR s390x)
set(TESSALOOM_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
