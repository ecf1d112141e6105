# veilon_add_test(NAME name SOURCES ... LIBS ... [TIMEOUT seconds])
# One GoogleTest executable, each of its tests a CTest test of its own named
# "name.Suite.Test", so that `ctest -R` picks single tests and a failure or a
# hang is reported by the test's name. Every test has a time-out (TIMEOUT,
# 120 s unless given): a test that hangs fails the run instead of holding it.
# The tests are listed when CTest runs (PRE_TEST), so the windows build lists
# its executables under Wine (CMAKE_CROSSCOMPILING_EMULATOR, set by the
# toolchain) only where the tests run, not while building.
include(GoogleTest)

function(veilon_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} veilon_gtest_main)
    target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    gtest_discover_tests(${T_NAME}
        TEST_PREFIX "${T_NAME}."
        EXTRA_ARGS --gtest_color=no
        NO_PRETTY_VALUES
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
