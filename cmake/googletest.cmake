# GoogleTest for the cross-built test programs, from the sources Debian's googletest
# package ships, built with the target's toolchain. Set GTEST_USES_PTHREADS first: the
# Linux targets have pthreads, the MinGW programs run without GoogleTest's threads.
if(GTEST_USES_PTHREADS)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
else()
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -Wno-restrict)  # GCC 12 misreads one of its string concatenations
