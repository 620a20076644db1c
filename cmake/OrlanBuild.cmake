# Build-wide settings: ccache, warnings, sanitizers, and the test helper.

# The cache is shared by every checkout on the machine: paths under the checkout
# are made relative before hashing, the build folder is not hashed, and the
# precompiled headers are cacheable, so a clone in another folder hits what an
# earlier build stored. Settings of the machine's ccache.conf are overridden.
find_program(ORLAN_CCACHE ccache)
if(ORLAN_CCACHE)
    set(ORLAN_CCACHE_LAUNCHER "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" "${ORLAN_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${ORLAN_CCACHE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ORLAN_CCACHE_LAUNCHER})
    add_compile_options(-fpch-preprocess)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# Source paths in log lines, assertions and debug information are relative to
# the checkout.
add_compile_options("-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=" "-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.")

if(ORLAN_SANITIZE)
    add_compile_options(-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# orlan_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per module, discovered by ctest when the tests run.
function(orlan_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} orlan_test_support GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
