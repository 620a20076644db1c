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
# With the cache's base directory the compiler sees sources by their path from
# the build folder (where Ninja runs), so that form is mapped as well.
file(RELATIVE_PATH ORLAN_SOURCE_FROM_BUILD "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
string(REGEX REPLACE "/$" "" ORLAN_SOURCE_FROM_BUILD "${ORLAN_SOURCE_FROM_BUILD}")
if(ORLAN_SOURCE_FROM_BUILD)
    add_compile_options("-fmacro-prefix-map=${ORLAN_SOURCE_FROM_BUILD}/=")
endif()

if(ORLAN_SANITIZE AND ORLAN_TSAN)
    message(FATAL_ERROR "ORLAN_SANITIZE and ORLAN_TSAN exclude each other")
endif()
if(ORLAN_SANITIZE)
    add_compile_options(-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(ORLAN_TSAN)
    add_compile_options(-O1 -g -fno-omit-frame-pointer -fsanitize=thread)
    add_link_options(-fsanitize=thread)
endif()

# The ThreadSanitizer tree builds only what joins this target: the test
# executables with tests where threads meet, and the plug-ins they load.
# orlan_tsan_targets(<targets...>)
add_custom_target(orlan_tsan)
function(orlan_tsan_targets)
    add_dependencies(orlan_tsan ${ARGN})
endfunction()

# orlan_add_driver_plugin(<target> OUTPUT_NAME <name> [FOLDER <dir>] SOURCES <files...> [LIBS <targets...>])
# A driver plug-in "<name>.ipd": a module with hidden symbols that finds its
# libraries beside itself. -fno-gnu-unique: a unique symbol would keep the
# plug-in mapped after dlclose, and a reload would find its old statics.
function(orlan_add_driver_plugin target)
    cmake_parse_arguments(P "" "OUTPUT_NAME;FOLDER" "SOURCES;LIBS" ${ARGN})
    add_library(${target} MODULE ${P_SOURCES})
    target_link_libraries(${target} PRIVATE ${P_LIBS})
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".ipd" OUTPUT_NAME "${P_OUTPUT_NAME}"
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
        BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
    if(P_FOLDER)
        set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${P_FOLDER}")
    endif()
endfunction()

# orlan_add_test(<name> SOURCES <files...> LIBS <targets...> [TSAN_FILTER <gtest filter>])
# One GoogleTest executable per module, discovered by ctest when the tests run.
# The tests the filter selects (where threads meet) carry the label "tsan".
# Listing the tests may be slow on a loaded machine with sanitizers: a long
# discovery time-out.
function(orlan_add_test name)
    cmake_parse_arguments(T "" "TSAN_FILTER" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} orlan_test_support GTest::gtest GTest::gtest_main GTest::gmock)
    set(environment "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
    if(T_TSAN_FILTER)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "-${T_TSAN_FILTER}"
            PROPERTIES ENVIRONMENT "${environment}")
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "${T_TSAN_FILTER}"
            PROPERTIES ENVIRONMENT "${environment};TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1"
            LABELS tsan)
    else()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ENVIRONMENT "${environment}")
    endif()
endfunction()

include(OrlanSigning)
