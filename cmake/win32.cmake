# The shipped DLLs, cross-built for i686 Windows, and the programs that test and show
# them under Wine in a prefix of this build's own.
enable_language(ASM)
enable_language(RC)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/tools/wine-run.sh;${CMAKE_BINARY_DIR}/wineprefix")
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")

# binary64 in SSE2 registers, no newer instruction set; no unwinder, no runtime, no
# timestamp, no symbols: the DLL imports only the clock functions it calls.
set(PLUGIN_COMPILE_OPTIONS
  -O2 -march=pentium4 -mtune=generic -msse2 -mfpmath=sse
  -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fno-stack-protector -fno-stack-check -ffreestanding -fno-ident
  -Wall -Wextra -Werror)
set(PLUGIN_LINK_OPTIONS
  -nostdlib -Wl,--entry,_DllMain@12 -Wl,--no-insert-timestamp -Wl,-s
  -Wl,--subsystem,windows -Wl,--enable-auto-image-base)

# Each DLL carries a VERSIONINFO resource made from the project version.
function(plugin_dll name def description)
  set(DLL_NAME ${name})
  set(DLL_DESCRIPTION ${description})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_BINARY_DIR}/generated/${name}.rc @ONLY)
  add_library(${name} SHARED ${ARGN} ${def} ${CMAKE_BINARY_DIR}/generated/${name}.rc)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${PLUGIN_COMPILE_OPTIONS})
  target_link_options(${name} PRIVATE ${PLUGIN_LINK_OPTIONS})
  target_link_libraries(${name} PRIVATE kernel32 winmm gcc)
endfunction()

plugin_dll(Chronolap chronolap/Chronolap.def "Chronolap: clock and lap-timer plug-in for HSP 3.x" ${CHRONOLAP_SOURCES})
plugin_dll(Chronotick chronotick/Chronotick.def "Chronotick: four-argument timer plug-in for HSP 2.x" ${CHRONOTICK_SOURCES})

# Test and tool programs: ordinary MinGW programs, linked statically so that Wine
# needs no MinGW runtime DLL.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(PROGRAM_LINK_OPTIONS -static -static-libgcc -static-libstdc++)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(win32_test_support STATIC tools/call_counted.S tests/win32/loaded_dll.cpp)
target_include_directories(win32_test_support PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(win32_test_support PUBLIC winmm kernel32)

function(win32_suite name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE win32_test_support gtest_main)
  target_link_options(${name} PRIVATE ${PROGRAM_LINK_OPTIONS})
  add_dependencies(${name} Chronolap Chronotick)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

win32_suite(chronolap_dll_test tests/win32/chronolap_dll_test.cpp)
win32_suite(chronotick_dll_test tests/win32/chronotick_dll_test.cpp)
win32_suite(failure_paths_test tests/win32/failure_paths_test.cpp tests/win32/import_patch.cpp)
win32_suite(version_info_test tests/win32/version_info_test.cpp)
target_link_libraries(version_info_test PRIVATE version)
target_compile_definitions(version_info_test PRIVATE CHRONO_VERSION="${PROJECT_VERSION}"
  CHRONO_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} CHRONO_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  CHRONO_VERSION_PATCH=${PROJECT_VERSION_PATCH})

# Checks on the built file itself.
set(OBJDUMP i686-w64-mingw32-objdump)
add_test(NAME chronolap_pe_shape
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/pe/check_pe.sh ${OBJDUMP} $<TARGET_FILE:Chronolap>
          ${CMAKE_SOURCE_DIR}/tests/pe/chronolap.exports ${CMAKE_SOURCE_DIR}/tests/pe/chronolap.imports)
add_test(NAME chronotick_pe_shape
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/pe/check_pe.sh ${OBJDUMP} $<TARGET_FILE:Chronotick>
          ${CMAKE_SOURCE_DIR}/tests/pe/chronotick.exports ${CMAKE_SOURCE_DIR}/tests/pe/chronotick.imports)
add_test(NAME dll_reproducible
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/pe/check_reproducible.sh ${CMAKE_SOURCE_DIR}
          ${CMAKE_BINARY_DIR} ${CMAKE_TOOLCHAIN_FILE} Chronolap Chronotick)

add_executable(hsp3_host tools/hsp3_host.cpp tools/call_counted.S tests/win32/import_patch.cpp)
target_include_directories(hsp3_host PRIVATE ${CMAKE_SOURCE_DIR})
target_link_options(hsp3_host PRIVATE ${PROGRAM_LINK_OPTIONS})
target_link_libraries(hsp3_host PRIVATE kernel32)
add_dependencies(hsp3_host Chronolap)
add_test(NAME stand_in_host_cases COMMAND hsp3_host --check ${CMAKE_SOURCE_DIR}/tests/host/cases.txt
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_test(NAME stand_in_host_every_code COMMAND hsp3_host --sweep 20261222 WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_test(NAME stand_in_host_sustained_load COMMAND hsp3_host --soak 10000000 WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

add_executable(demo tools/demo.cpp)
target_link_options(demo PRIVATE ${PROGRAM_LINK_OPTIONS})
target_link_libraries(demo PRIVATE kernel32 winmm)
add_dependencies(demo Chronolap Chronotick)

# Not a test: `make bench` runs it.
add_executable(bench tools/bench.cpp)
target_link_options(bench PRIVATE ${PROGRAM_LINK_OPTIONS})
target_link_libraries(bench PRIVATE kernel32 winmm)
add_dependencies(bench Chronolap Chronotick)

# What an HSP user downloads: the release tree and its zip, checked against the DLLs.
set(RELEASE_DIR ${CMAKE_BINARY_DIR}/release)
add_custom_target(release ALL
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/stage-release.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/bin
          ${RELEASE_DIR} ${PROJECT_VERSION} ${CHRONO_RELEASE_DATE}
  DEPENDS Chronolap Chronotick
  COMMENT "Staging the release tree and archive")
add_test(NAME release_contents
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dist/check_release.sh ${OBJDUMP} ${RELEASE_DIR} ${PROJECT_VERSION}
          ${CMAKE_SOURCE_DIR}/tests/dist/hsp3_keywords.txt)
