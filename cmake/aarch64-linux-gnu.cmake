# Cross-build for arm64 with Debian's g++-aarch64-linux-gnu, the arm64 zlib and GoogleTest
# through multiarch (zlib1g-dev:arm64, libgtest-dev:arm64, libstdc++6:arm64), and the tests
# run under qemu-aarch64 (qemu-user):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The arm64 libraries under /usr/lib/aarch64-linux-gnu; programs (python3, bash) of the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# The emulated programs load the multiarch arm64 libraries (/lib/aarch64-linux-gnu). Not the
# cross toolchain's (-L /usr/aarch64-linux-gnu): its loader with the multiarch C library
# leaves a forked child spinning under qemu 7.2.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
