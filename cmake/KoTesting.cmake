# ko_add_test_binary(<name> SOURCES ... LIBS ...)
#
# One GoogleTest binary per area. Every test runs in a process of its own
# (the core keeps process-wide state), discovered at test time. Labels come
# from the suite name: suites ending in E2E are "e2e", in Slow are "slow",
# everything else is "unit".
find_package(GTest REQUIRED)
include(GoogleTest)

function(ko_add_test_binary name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ko_test_support GTest::gmock ko_warnings)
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
