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
add_library(chronolap SHARED ${CHRONOLAP_SOURCES} platform/clock_linux.cpp)
set_target_properties(chronolap PROPERTIES LINKER_LANGUAGE C)
target_include_directories(chronolap PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(chronolap PRIVATE -O2 ${LIBRARY_ARCH_OPTIONS} -fno-ipa-icf -fPIC -fvisibility=hidden
  -fno-exceptions -fno-rtti -funwind-tables -fasynchronous-unwind-tables -fno-stack-protector -fno-ident
  -Wall -Wextra -Werror)
target_link_options(chronolap PRIVATE -nostdlib -Wl,-z,defs -Wl,-z,noexecstack -Wl,--build-id=none -Wl,-O1)
target_link_libraries(chronolap PRIVATE c)

set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -Wno-restrict)  # GCC 12 misreads one of its string concatenations

# Test programs export the scripted clock_gettime to the library; the C++ runtime is
# linked into them, so qemu-user needs only the sysroot's C library.
add_library(linux_test_support STATIC tests/linux/clock_script.cpp)
target_include_directories(linux_test_support PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(linux_test_support PUBLIC dl)
set(PROGRAM_LINK_OPTIONS -static-libstdc++ -static-libgcc -Wl,--export-dynamic-symbol=clock_gettime)
set(LIBRARY_UNDER_TEST CHRONOLAP_LIBRARY=$<TARGET_FILE:chronolap>)

add_executable(failure_paths_test tests/linux/failure_paths_test.cpp)
target_link_libraries(failure_paths_test PRIVATE linux_test_support gtest_main)
target_link_options(failure_paths_test PRIVATE ${PROGRAM_LINK_OPTIONS})
add_dependencies(failure_paths_test chronolap)
add_test(NAME failure_paths_test COMMAND failure_paths_test)
set_tests_properties(failure_paths_test PROPERTIES ENVIRONMENT ${LIBRARY_UNDER_TEST})

add_executable(lap_table tests/linux/lap_table_main.cpp tests/laps/lap_runner.cpp)
target_link_libraries(lap_table PRIVATE linux_test_support)
target_link_options(lap_table PRIVATE ${PROGRAM_LINK_OPTIONS})
add_dependencies(lap_table chronolap)
add_test(NAME lap_table COMMAND lap_table $<TARGET_FILE:chronolap> ${CMAKE_SOURCE_DIR}/tests/laps/expected.txt)

add_test(NAME library_elf_shape
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/elf/check_elf.sh ${BINUTILS_PREFIX}readelf ${BINUTILS_PREFIX}objdump $<TARGET_FILE:chronolap>
          ${CMAKE_SOURCE_DIR}/tests/elf/libchronolap.exports)

add_executable(hsp3_host tools/host/main.cpp tools/host/records.cpp tools/host/script.cpp tools/host/sweep.cpp
               tools/host/soak.cpp tools/host/plugin_linux.cpp)
target_link_libraries(hsp3_host PRIVATE linux_test_support)
target_link_options(hsp3_host PRIVATE ${PROGRAM_LINK_OPTIONS})
add_dependencies(hsp3_host chronolap)
set(HOST_DLL --dll $<TARGET_FILE:chronolap>)
add_test(NAME stand_in_host_cases COMMAND hsp3_host ${HOST_DLL} --check ${CMAKE_SOURCE_DIR}/tests/host/cases.txt)
add_test(NAME stand_in_host_every_code COMMAND hsp3_host ${HOST_DLL} --sweep 20261222)
add_test(NAME stand_in_host_sustained_load COMMAND hsp3_host ${HOST_DLL} --soak 10000000)
