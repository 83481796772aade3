# The plug-in logic compiled for the host, linked with the fake clock layer, tested with
# GoogleTest under AddressSanitizer and UndefinedBehaviorSanitizer.
find_package(GTest REQUIRED)
include(GoogleTest)

# CHRONO_COVERAGE builds the same suites instrumented for gcov instead of the sanitizers.
option(CHRONO_COVERAGE "instrument for coverage instead of sanitizing" OFF)
if(CHRONO_COVERAGE)
  set(SANITIZE --coverage -O0)
else()
  set(SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
endif()
add_compile_options(-Wall -Wextra -Werror ${SANITIZE})
add_link_options(${SANITIZE})

add_library(fake_clock STATIC tests/fake/fake_clock.cpp)
target_include_directories(fake_clock PUBLIC ${CMAKE_SOURCE_DIR})

add_library(chronolap_logic STATIC ${CHRONOLAP_SOURCES} chronolap/dll_main.cpp)
target_include_directories(chronolap_logic PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(chronolap_logic PUBLIC fake_clock)

add_library(fake_host STATIC tests/fake/fake_host.cpp)
target_link_libraries(fake_host PUBLIC chronolap_logic)

# Each suite is its own process: the plug-ins' statics start as at load in every one.
function(native_suite name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ${NATIVE_SUITE_LIBS} GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
endfunction()

set(NATIVE_SUITE_LIBS fake_host)
native_suite(lap_timer_test tests/native/lap_timer_test.cpp)
native_suite(fresh_load_test tests/native/fresh_load_test.cpp)
native_suite(host_binding_test tests/native/host_binding_test.cpp)
native_suite(clock_exports_test tests/native/clock_exports_test.cpp)
native_suite(lap_table_test tests/native/lap_table_test.cpp tests/laps/lap_runner.cpp)
target_compile_definitions(lap_table_test PRIVATE CHRONO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# The reference arithmetic runs under each rounding mode: no folding as if it were fixed.
set_source_files_properties(tests/native/lap_table_test.cpp tests/native/lap_timer_test.cpp PROPERTIES COMPILE_OPTIONS -frounding-math)

add_library(chronotick_logic STATIC ${CHRONOTICK_SOURCES})
target_include_directories(chronotick_logic PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(chronotick_logic PUBLIC fake_clock)

set(NATIVE_SUITE_LIBS chronotick_logic)
native_suite(chronotick_test tests/native/chronotick_test.cpp)
