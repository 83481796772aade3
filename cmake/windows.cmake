# The shipped DLLs, cross-built for 32- or 64-bit Windows; the programs that test and
# show them under Wine live beside their sources (harness/, tests/, tools/). Both builds
# come from the same sources and export the same decorated names; the 64-bit DLLs carry
# "64" in their file names.
enable_language(ASM)
enable_language(RC)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/wine-run.sh)
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")

# What differs between the two architectures: file names, code generation, the loader
# entry's symbol and the test programs' assembly probes.
include(cmake/windows-${CMAKE_SYSTEM_PROCESSOR}.cmake)

# No runtime, no timestamp, no symbols: the DLL imports only the clock functions it calls.
include(cmake/plugin_flags.cmake)
set(PLUGIN_COMPILE_OPTIONS ${PLUGIN_COMMON_OPTIONS} ${PLUGIN_ARCH_OPTIONS} -fno-stack-check -ffreestanding)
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
  # Only the two system DLLs' import libraries: with no runtime and no libgcc, a call the
  # compiler would make to a helper of its own fails the link rather than ship.
  target_link_libraries(${plugin} PRIVATE kernel32 winmm)
endfunction()

plugin_dll(Chronolap chronolap/Chronolap.def "clock and lap-timer plug-in for HSP 3.x"
  ${CHRONOLAP_SOURCES} chronolap/dll_main.cpp)
plugin_dll(Chronotick chronotick/Chronotick.def "four-argument timer plug-in for HSP 2.x" ${CHRONOTICK_SOURCES})

# Test and tool programs: ordinary MinGW programs, linked statically so that Wine
# needs no MinGW runtime DLL.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(PROGRAM_LINK_OPTIONS -static -static-libgcc -static-libstdc++)
set(GTEST_USES_PTHREADS OFF)
include(cmake/googletest.cmake)
add_subdirectory(harness)
add_subdirectory(tests/windows)
add_subdirectory(tests/pe)
add_subdirectory(tests/host)
add_subdirectory(tools)
