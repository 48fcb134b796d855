# The x86-64 build run on a processor without FMA or AVX: the programs and
# the tests are the native ones, started under qemu-x86_64 with the Nehalem
# model (Debian's qemu-user), so that the suite sees what such a machine's
# glibc selects for it. Nothing kurvex computes may differ there.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-x86_64;-cpu;Nehalem)
