# A cross build for another Debian architecture with Debian 12's cross
# compiler (crossbuild-essential-ARCH): the runtime and test libraries are
# installed through multiarch, and what cannot be installed beside the
# machine's own packages (ncurses' development files) is unpacked into the
# sysroot that tools/packages.sh prepares. Programs and tests run under
# qemu-user. Set up and used by tools/cross-test and tools/check-package:
#   cmake -DCROSS_ARCH=armhf --toolchain cmake/cross.cmake ...
set(CMAKE_SYSTEM_NAME Linux)
if(NOT CROSS_ARCH)
    set(CROSS_ARCH "$ENV{CROSS_ARCH}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CROSS_ARCH)

# Debian architecture: GNU triplet, processor, qemu-user emulator.
set(_cross_i386 i686-linux-gnu i686 qemu-i386)
set(_cross_armhf arm-linux-gnueabihf armv7l qemu-arm)
set(_cross_arm64 aarch64-linux-gnu aarch64 qemu-aarch64)
set(_cross_s390x s390x-linux-gnu s390x qemu-s390x)
set(_cross_ppc64el powerpc64le-linux-gnu ppc64le qemu-ppc64le)
set(_cross_armel arm-linux-gnueabi armv5tel qemu-arm)
set(_cross_mips64el mips64el-linux-gnuabi64 mips64 qemu-mips64el)
set(_cross_riscv64 riscv64-linux-gnu riscv64 qemu-riscv64)
if(NOT DEFINED _cross_${CROSS_ARCH})
    message(FATAL_ERROR
            "CROSS_ARCH must be one of i386 armhf armel arm64 s390x ppc64el mips64el riscv64, not '${CROSS_ARCH}'")
endif()
list(GET _cross_${CROSS_ARCH} 0 _triplet)
list(GET _cross_${CROSS_ARCH} 1 CMAKE_SYSTEM_PROCESSOR)
list(GET _cross_${CROSS_ARCH} 2 _emulator)
# Debian's multiarch folder is the triplet, but for i386.
set(_multiarch ${_triplet})
if(CROSS_ARCH STREQUAL "i386")
    set(_multiarch i386-linux-gnu)
endif()

set(CMAKE_CXX_COMPILER ${_triplet}-g++)
set(CMAKE_C_COMPILER ${_triplet}-gcc)
set(CMAKE_LIBRARY_ARCHITECTURE ${_multiarch})
# An amd64 kernel runs 32-bit x86 programs as they are; the rest run under
# qemu-user.
cmake_host_system_information(RESULT _host_processor QUERY OS_PLATFORM)
if(NOT (CROSS_ARCH STREQUAL "i386" AND _host_processor STREQUAL "x86_64"))
    set(CMAKE_CROSSCOMPILING_EMULATOR ${_emulator})
endif()

set(_sysroot "$ENV{CROSS_SYSROOT}")
if(NOT _sysroot)
    set(_sysroot ${CMAKE_CURRENT_LIST_DIR}/../build/cross/sysroot-${CROSS_ARCH})
endif()
set(CMAKE_FIND_ROOT_PATH ${_sysroot} /usr/${_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${_multiarch}/pkgconfig:/usr/share/pkgconfig)
