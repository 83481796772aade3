# The shipped libchronolap.so for the toolchain's Linux target, and the programs that
# test and show it (natively on x86-64, under qemu-user on the ARM targets).
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  # Raspberry Pi OS's 32-bit flavour runs on every Pi from the first: ARMv6 with VFPv2.
  set(LIBRARY_ARCH_OPTIONS -march=armv6 -mfpu=vfp -mfloat-abi=hard -marm)
  set(BINUTILS_PREFIX arm-linux-gnueabihf-)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64")
  set(BINUTILS_PREFIX aarch64-linux-gnu-)
else()
  set(BINUTILS_PREFIX "")
endif()

# Nothing but the C library: no C++ runtime, no libgcc_s, no start files. The unwind
# tables stay, since the runtime's C++ exceptions pass through our frames, and only
# the entry points are visible.
include(cmake/plugin_flags.cmake)
add_library(chronolap SHARED ${CHRONOLAP_SOURCES} platform/clock_linux.cpp)
set_target_properties(chronolap PROPERTIES LINKER_LANGUAGE C)
target_include_directories(chronolap PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(chronolap PRIVATE ${PLUGIN_COMMON_OPTIONS} ${LIBRARY_ARCH_OPTIONS} -fPIC -fvisibility=hidden
  -funwind-tables -fasynchronous-unwind-tables)
target_link_options(chronolap PRIVATE -nostdlib -Wl,-z,defs -Wl,-z,noexecstack -Wl,--build-id=none -Wl,-O1)
target_link_libraries(chronolap PRIVATE c)

# Test programs: the C++ runtime linked in, so qemu-user needs only the target's C
# library, and clock_gettime exported, so the library's one import binds to the script.
set(PROGRAM_LINK_OPTIONS -static-libstdc++ -static-libgcc -Wl,--export-dynamic-symbol=clock_gettime)
set(GTEST_USES_PTHREADS ON)
include(cmake/googletest.cmake)
add_subdirectory(harness)
add_subdirectory(tests/linux)
add_subdirectory(tests/elf)
add_subdirectory(tests/host)
