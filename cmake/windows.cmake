# The shipped DLLs, cross-built for 32- or 64-bit Windows, and the programs that test
# and show them under Wine. Both builds come from the same sources and export the same
# decorated names; the 64-bit DLLs carry "64" in their file names.
enable_language(ASM)
enable_language(RC)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/tools/wine-run.sh;${CMAKE_SOURCE_DIR}/build/wineprefix")
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")

# What differs between the two architectures: file names, code generation, the loader
# entry's symbol and the test programs' assembly probes.
include(cmake/windows-${CMAKE_SYSTEM_PROCESSOR}.cmake)

# No runtime, no timestamp, no symbols: the DLL imports only the clock functions it calls.
# Each export keeps its own body rather than a jump to an identical one.
set(PLUGIN_COMPILE_OPTIONS -O2 ${PLUGIN_ARCH_OPTIONS} -fno-ipa-icf
  -fno-exceptions -fno-rtti -fno-stack-protector -fno-stack-check -ffreestanding -fno-ident
  -Wall -Wextra -Werror)
set(PLUGIN_LINK_OPTIONS
  -nostdlib -Wl,--entry,${PLUGIN_ENTRY} -Wl,--no-insert-timestamp -Wl,-s
  -Wl,--subsystem,windows -Wl,--enable-auto-image-base)

# The .def files name the 32-bit symbols; x64 symbols carry no decoration, so the 64-bit
# build maps the same export strings onto the plain names.
function(export_definitions def name out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${def})
  file(READ ${CMAKE_SOURCE_DIR}/${def} content)
  string(REGEX REPLACE "LIBRARY [A-Za-z]+\\.dll" "LIBRARY ${name}.dll" content "${content}")
  if(DLL_SUFFIX)
    string(REGEX REPLACE "= ([A-Za-z0-9_]+)@[0-9]+" "= \\1" content "${content}")
  endif()
  file(CONFIGURE OUTPUT ${out} CONTENT "${content}" @ONLY)
endfunction()

# Each DLL carries a VERSIONINFO resource made from the project version.
function(plugin_dll plugin def description)
  set(DLL_NAME ${plugin}${DLL_SUFFIX})
  set(DLL_DESCRIPTION "${DLL_NAME}: ${description}")
  if(DLL_SUFFIX)
    string(APPEND DLL_DESCRIPTION " (64-bit runtime)")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_BINARY_DIR}/generated/${DLL_NAME}.rc @ONLY)
  export_definitions(${def} ${DLL_NAME} ${CMAKE_BINARY_DIR}/generated/${DLL_NAME}.def)
  add_library(${plugin} SHARED ${ARGN} ${CMAKE_BINARY_DIR}/generated/${DLL_NAME}.def
              ${CMAKE_BINARY_DIR}/generated/${DLL_NAME}.rc)
  set_target_properties(${plugin} PROPERTIES PREFIX "" OUTPUT_NAME ${DLL_NAME}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_include_directories(${plugin} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${plugin} PRIVATE ${PLUGIN_COMPILE_OPTIONS})
  target_link_options(${plugin} PRIVATE ${PLUGIN_LINK_OPTIONS})
  target_link_libraries(${plugin} PRIVATE kernel32 winmm gcc)
endfunction()

plugin_dll(Chronolap chronolap/Chronolap.def "clock and lap-timer plug-in for HSP 3.x"
  ${CHRONOLAP_SOURCES} chronolap/dll_main.cpp)
plugin_dll(Chronotick chronotick/Chronotick.def "four-argument timer plug-in for HSP 2.x" ${CHRONOTICK_SOURCES})

# Test and tool programs: ordinary MinGW programs, linked statically so that Wine
# needs no MinGW runtime DLL.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(PROGRAM_LINK_OPTIONS -static -static-libgcc -static-libstdc++)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(windows_test_support STATIC ${CHECKED_CALL} tests/windows/checked_call.cpp tests/windows/loaded_dll.cpp
            tests/windows/import_patch.cpp)
target_include_directories(windows_test_support PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(windows_test_support PUBLIC winmm kernel32)

function(windows_suite name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE windows_test_support gtest_main)
  target_link_options(${name} PRIVATE ${PROGRAM_LINK_OPTIONS})
  add_dependencies(${name} Chronolap Chronotick)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

windows_suite(chronolap_dll_test tests/windows/chronolap_dll_test.cpp)
windows_suite(chronotick_dll_test tests/windows/chronotick_dll_test.cpp)
windows_suite(failure_paths_test tests/windows/failure_paths_test.cpp)
windows_suite(version_info_test tests/windows/version_info_test.cpp)
target_link_libraries(version_info_test PRIVATE version)
target_compile_definitions(version_info_test PRIVATE CHRONO_VERSION="${PROJECT_VERSION}"
  CHRONO_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} CHRONO_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  CHRONO_VERSION_PATCH=${PROJECT_VERSION_PATCH})

add_executable(lap_table tests/windows/lap_table_main.cpp tests/laps/lap_runner.cpp)
target_link_libraries(lap_table PRIVATE windows_test_support)
target_link_options(lap_table PRIVATE ${PROGRAM_LINK_OPTIONS})
add_dependencies(lap_table Chronolap)
add_test(NAME lap_table COMMAND lap_table ${CMAKE_SOURCE_DIR}/tests/laps/expected.txt WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Checks on the built files themselves.
foreach(plugin Chronolap Chronotick)
  string(TOLOWER ${plugin} lower)
  add_test(NAME ${lower}_pe_shape
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/pe/check_pe.sh ${OBJDUMP} $<TARGET_FILE:${plugin}>
            ${CMAKE_SOURCE_DIR}/tests/pe/${lower}.exports ${CMAKE_SOURCE_DIR}/tests/pe/${lower}.imports)
endforeach()
if(DLL_SUFFIX)
  foreach(plugin Chronolap Chronotick)
    string(TOLOWER ${plugin} lower)
    add_test(NAME ${lower}_unwind_entries COMMAND bash ${CMAKE_SOURCE_DIR}/tests/pe/check_unwind.sh ${OBJDUMP} $<TARGET_FILE:${plugin}>)
  endforeach()
endif()
add_test(NAME dll_reproducible
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/pe/check_reproducible.sh ${CMAKE_SOURCE_DIR}
          ${CMAKE_BINARY_DIR} ${CMAKE_TOOLCHAIN_FILE} "${DLL_SUFFIX}" Chronolap Chronotick)

add_executable(hsp3_host tools/host/main.cpp tools/host/records.cpp tools/host/script.cpp tools/host/sweep.cpp
               tools/host/soak.cpp tools/host/plugin_windows.cpp)
target_link_libraries(hsp3_host PRIVATE windows_test_support)
target_link_options(hsp3_host PRIVATE ${PROGRAM_LINK_OPTIONS})
add_dependencies(hsp3_host Chronolap Chronotick)
add_test(NAME stand_in_host_cases COMMAND hsp3_host --check ${CMAKE_SOURCE_DIR}/tests/host/cases.txt
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_test(NAME stand_in_host_every_code COMMAND hsp3_host --sweep 20261222 WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_test(NAME stand_in_host_sustained_load COMMAND hsp3_host --soak 10000000 WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

add_executable(demo tools/demo.cpp)
target_link_options(demo PRIVATE ${PROGRAM_LINK_OPTIONS})
target_link_libraries(demo PRIVATE windows_test_support)
add_dependencies(demo Chronolap Chronotick)

# Not tests: `make bench` runs them.
add_executable(count_instructions tools/count_instructions.cpp tools/quiet_host.cpp ${STEPPED_CALL})
target_link_options(count_instructions PRIVATE ${PROGRAM_LINK_OPTIONS})
target_link_libraries(count_instructions PRIVATE windows_test_support)
add_dependencies(count_instructions Chronolap Chronotick)

add_executable(bench tools/bench.cpp tools/quiet_host.cpp)
target_link_options(bench PRIVATE ${PROGRAM_LINK_OPTIONS})
target_link_libraries(bench PRIVATE windows_test_support)
add_dependencies(bench Chronolap Chronotick)
