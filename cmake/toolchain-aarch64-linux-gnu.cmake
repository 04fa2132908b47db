# Cross build for 64-bit Arm (arm64) with Debian's g++-aarch64-linux-gnu;
# the programs and tests run under qemu-aarch64 (qemu-user).
set(TESSALOOM_CROSS_TRIPLE aarch64-linux-gnu)
set(TESSALOOM_CROSS_PROCESSOR aarch64)
set(TESSALOOM_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
