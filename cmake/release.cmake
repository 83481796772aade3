# What an HSP user downloads: the release tree and its zip, staged from the shipped
# libraries of the other presets' builds (build them first) and checked against them.
set(BUILDS ${CMAKE_SOURCE_DIR}/build)
set(SHIPPED ${BUILDS}/win32/bin/Chronolap.dll ${BUILDS}/win32/bin/Chronotick.dll
  ${BUILDS}/win64/bin/Chronolap64.dll ${BUILDS}/win64/bin/Chronotick64.dll
  ${BUILDS}/linux/bin/libchronolap.so ${BUILDS}/linux-arm64/bin/libchronolap.so ${BUILDS}/linux-armhf/bin/libchronolap.so)
file(GLOB_RECURSE RELEASE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/hsp/*)
set(RELEASE_DIR ${CMAKE_BINARY_DIR})
set(ARCHIVE ${RELEASE_DIR}/chronolap-${PROJECT_VERSION}.zip)
add_custom_command(OUTPUT ${ARCHIVE}
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/stage-release.sh ${CMAKE_SOURCE_DIR} ${RELEASE_DIR} ${PROJECT_VERSION}
          ${CHRONO_RELEASE_DATE} ${BUILDS}/win32/bin ${BUILDS}/win64/bin ${BUILDS}/linux/bin ${BUILDS}/linux-arm64/bin
          ${BUILDS}/linux-armhf/bin
  DEPENDS ${SHIPPED} ${RELEASE_SOURCES} ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/docs/pacing.png
          ${CMAKE_SOURCE_DIR}/tools/stage-release.sh
  COMMENT "Staging the release tree and archive")
add_custom_target(release ALL DEPENDS ${ARCHIVE})
add_test(NAME release_contents
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dist/check_release.sh ${RELEASE_DIR} ${PROJECT_VERSION}
          ${CMAKE_SOURCE_DIR}/tests/dist/hsp3_keywords.txt)
add_test(NAME release_help
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dist/check_help.sh ${RELEASE_DIR} ${PROJECT_VERSION})
add_test(NAME release_from_crlf_checkout
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dist/check_crlf_checkout.sh ${CMAKE_SOURCE_DIR} ${RELEASE_DIR} ${PROJECT_VERSION}
          ${CHRONO_RELEASE_DATE})
add_test(NAME release_docs
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dist/check_docs.sh ${CMAKE_SOURCE_DIR} ${RELEASE_DIR} ${PROJECT_VERSION})
add_test(NAME release_docs_check_catches
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dist/check_docs_selftest.sh ${CMAKE_SOURCE_DIR} ${RELEASE_DIR} ${PROJECT_VERSION})
