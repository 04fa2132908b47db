# Cross build for 32-bit Arm, hard-float ABI (armhf) with Debian's g++-arm-linux-gnueabihf;
# the programs and tests run under qemu-arm (qemu-user).
set(TESSALOOM_CROSS_TRIPLE arm-linux-gnueabihf)
set(TESSALOOM_CROSS_PROCESSOR arm)
set(TESSALOOM_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
