# Build-wide settings: ccache, warnings, sanitizers, and the test helper.

find_program(ORLAN_CCACHE ccache)
if(ORLAN_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${ORLAN_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${ORLAN_CCACHE}")
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# Source paths in log lines and assertions are relative to the checkout.
add_compile_options("-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=")

if(ORLAN_SANITIZE)
    add_compile_options(-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# orlan_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One GoogleTest executable per module, discovered by ctest when the tests run.
function(orlan_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} orlan_test_support GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1"
        LABELS "${T_LABELS}")
endfunction()
