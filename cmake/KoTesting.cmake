# ko_add_test_binary(<name> SOURCES ... LIBS ... [PRECOMPILE <header>...])
#
# One GoogleTest binary per area. Every test runs in a process of its own
# (the core keeps process-wide state), discovered at test time. Labels come
# from the suite name: suites ending in E2E are "e2e", in Slow are "slow",
# everything else is "unit".
#
# The sources are compiled in batches of KO_TEST_UNITY_BATCH per folder
# (cmake/KoUnity.cmake), and every batch starts from one precompiled header:
# GoogleTest, GoogleMock, nlohmann/json and the standard library, plus the
# binary's own PRECOMPILE headers (stable, heavy and used by many of its
# sources). See docs/ARCHITECTURE.md, "Build budget".
find_package(GTest REQUIRED)
include(GoogleTest)

set(KO_TEST_UNITY_BATCH 8 CACHE STRING "Test sources compiled as one")

set(KO_TEST_PRECOMPILED
  <gmock/gmock.h> <gtest/gtest.h> <nlohmann/json.hpp>
  <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <filesystem> <fstream>
  <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <thread> <vector>)

function(ko_add_test_binary name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRECOMPILE" ${ARGN})
  ko_unity_batches(sources TARGET ${name} BATCH ${KO_TEST_UNITY_BATCH} DEPTH 2 SOURCES ${ARG_SOURCES})
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ko_test_support GTest::gmock ko_warnings)
  if(KO_PCH)
    target_precompile_headers(${name} PRIVATE ${KO_TEST_PRECOMPILED} ${ARG_PRECOMPILE})
  endif()
  set(_env "ZANTOKO_DEPLOYMENT_FILE=${PROJECT_SOURCE_DIR}/tests/data/deployment.json")
  gtest_discover_tests(${name}
    TEST_FILTER "-*E2E.*:*Slow.*"
    TEST_LIST ${name}_unit
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS unit ENVIRONMENT "${_env}" TIMEOUT 60)
  gtest_discover_tests(${name}
    TEST_FILTER "*E2E.*"
    TEST_LIST ${name}_e2e
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS e2e ENVIRONMENT "${_env}" TIMEOUT 120)
  gtest_discover_tests(${name}
    TEST_FILTER "*Slow.*"
    TEST_LIST ${name}_slow
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS slow ENVIRONMENT "${_env}" TIMEOUT 300)
endfunction()
