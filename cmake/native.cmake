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

add_library(chronotick_logic STATIC ${CHRONOTICK_SOURCES})
target_include_directories(chronotick_logic PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(chronotick_logic PUBLIC fake_clock)

add_subdirectory(tests/native)
