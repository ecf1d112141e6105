# veilon_add_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable, registered with CTest. In the windows build the
# executable runs under Wine (CMAKE_CROSSCOMPILING_EMULATOR, set by the toolchain).
function(veilon_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} veilon_gtest_main)
    target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
endfunction()
