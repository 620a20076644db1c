# The one way a driver is built: orlan_add_driver, and the walls between drivers.

# orlan_include_root(<target> <name> <folder>)
# <target> and its users see <folder> as "<name>/" and nothing beside it: the
# include folder they get holds one link, <name>, to <folder>, so a header of a
# sibling folder is not found through it.
function(orlan_include_root target name folder)
    set(root "${CMAKE_BINARY_DIR}/include-roots/${name}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${folder}" "${root}/${name}" SYMBOLIC)
    get_target_property(type ${target} TYPE)
    set(scope PUBLIC)
    if(type STREQUAL "INTERFACE_LIBRARY")
        set(scope INTERFACE)
    endif()
    target_include_directories(${target} ${scope} "${root}")
    # Log lines and debug information name a header reached through the link
    # by its place in the checkout; with the compiler cache's base directory the
    # compiler sees the link by its path from the build folder.
    file(RELATIVE_PATH source "${CMAKE_SOURCE_DIR}" "${folder}")
    file(RELATIVE_PATH link "${CMAKE_BINARY_DIR}" "${root}/${name}")
    target_compile_options(${target} ${scope} "-fmacro-prefix-map=${root}/${name}/=${source}/"
        "-fmacro-prefix-map=${link}/=${source}/" "-fdebug-prefix-map=${root}/${name}=./${source}")
endfunction()

# The rules every driver's library and plug-in share, kept here so that one
# change reaches them all: the library compiles in unity batches of this size
# (ORLAN_UNITY off: no batches), the plug-in takes the export map and flags of
# orlan_add_driver_plugin.
set(ORLAN_DRIVER_UNITY_BATCH "${ORLAN_UNITY_BATCH}" CACHE STRING "Sources per unity batch of a driver's library")

# orlan_add_driver(<name> SOURCES <files...> [ENTRY <files...>] [DEPENDS <drivers...>] [LIBS <targets...>]
#                  [PLUGIN_LIBS <targets...>] [TESTS <folders...>] [LIBRARY <target>] [PLUGIN <target>]
#                  [OUTPUT_NAME <name>] [DESCRIPTION <file>] [FOLDER <dir>]
#                  [PCH <header> | PCH_FROM <driver>])
# Called from the driver's folder. Builds:
# - LIBRARY (default <name>_driver), a static library of SOURCES that the
#   plug-in and the driver's tests link, with LIBS and the libraries of the
#   DEPENDS drivers. It and its users include the driver's headers as
#   "<name>/X.h" and see no other driver's but those of DEPENDS (and theirs).
#   With precompiled headers on, it precompiles PCH or takes the precompiled
#   header of the driver PCH_FROM names, whose flags it must share; with
#   neither, none: a header a driver made for its own two batches cost more
#   than it saved them (Lanbase's common one saved 0.4-2.3 s a batch and
#   cost 10 s to make).
# - PLUGIN (default <name>), the plug-in "<OUTPUT_NAME>.ipd" of the ENTRY
#   sources (default ModuleEntry.cpp) with LIBRARY and PLUGIN_LIBS, in FOLDER
#   (default the driver folder ORLAN_DRIVER_DIR), exporting by the one map.
# - the signed description DESCRIPTION (default <OUTPUT_NAME>.rep) beside it,
#   signed again at each link.
# - with tests, the TESTS folders, each of whose executables sees the driver's
#   headers, linking its library or not, and waits for the plug-in.
# orlan_driver_library(<variable> <driver> <keyword> <named>): the library of the
# driver <named>, which <driver>'s <keyword> names; it must be added before.
function(orlan_driver_library variable driver keyword named)
    get_property(library GLOBAL PROPERTY ORLAN_DRIVER_${named}_LIBRARY)
    if(NOT library)
        message(FATAL_ERROR "orlan_add_driver(${driver}): ${keyword} names ${named}, which is no driver added before it")
    endif()
    set(${variable} ${library} PARENT_SCOPE)
endfunction()

function(orlan_add_driver name)
    cmake_parse_arguments(D "" "LIBRARY;PLUGIN;OUTPUT_NAME;DESCRIPTION;FOLDER;PCH;PCH_FROM"
        "SOURCES;ENTRY;DEPENDS;LIBS;PLUGIN_LIBS;TESTS" ${ARGN})
    if(NOT D_LIBRARY)
        set(D_LIBRARY "${name}_driver")
    endif()
    if(NOT D_PLUGIN)
        set(D_PLUGIN "${name}")
    endif()
    if(NOT D_OUTPUT_NAME)
        message(FATAL_ERROR "orlan_add_driver(${name}): OUTPUT_NAME is required")
    endif()
    if(NOT D_ENTRY)
        set(D_ENTRY ModuleEntry.cpp)
    endif()
    if(NOT D_DESCRIPTION)
        set(D_DESCRIPTION "${D_OUTPUT_NAME}.rep")
    endif()
    if(NOT D_FOLDER)
        set(D_FOLDER "${ORLAN_DRIVER_DIR}")
    endif()

    # A driver sees the drivers it names and those they name, through their libraries.
    set(dependencies)
    set(sees ${name})
    foreach(dependency IN LISTS D_DEPENDS)
        orlan_driver_library(library ${name} DEPENDS ${dependency})
        get_property(theirs GLOBAL PROPERTY ORLAN_DRIVER_${dependency}_SEES)
        list(APPEND dependencies ${library})
        list(APPEND sees ${theirs})
    endforeach()
    list(REMOVE_DUPLICATES sees)

    add_library(${D_LIBRARY} STATIC ${D_SOURCES})
    orlan_include_root(${D_LIBRARY} ${name} "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${D_LIBRARY} PUBLIC ${dependencies} ${D_LIBS})
    if(ORLAN_UNITY)
        set_target_properties(${D_LIBRARY} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE "${ORLAN_DRIVER_UNITY_BATCH}")
    endif()
    if(D_PCH_FROM)
        orlan_driver_library(host ${name} PCH_FROM ${D_PCH_FROM})
        target_precompile_headers(${D_LIBRARY} REUSE_FROM ${host})
    elseif(D_PCH)
        target_precompile_headers(${D_LIBRARY} PRIVATE "${D_PCH}")
    endif()

    orlan_add_driver_plugin(${D_PLUGIN} OUTPUT_NAME "${D_OUTPUT_NAME}" FOLDER "${D_FOLDER}"
        SOURCES ${D_ENTRY} LIBS ${D_LIBRARY} ${D_PLUGIN_LIBS})
    orlan_sign_repository(${D_PLUGIN} "${D_DESCRIPTION}")

    set_property(GLOBAL APPEND PROPERTY ORLAN_DRIVERS ${name})
    set_property(GLOBAL PROPERTY ORLAN_DRIVER_${name}_LIBRARY ${D_LIBRARY})
    set_property(GLOBAL PROPERTY ORLAN_DRIVER_${name}_PLUGIN ${D_PLUGIN})
    set_property(GLOBAL PROPERTY ORLAN_DRIVER_${name}_FOLDER "${D_FOLDER}")
    set_property(GLOBAL PROPERTY ORLAN_DRIVER_${name}_SEES ${sees})

    if(ORLAN_TESTS)
        foreach(folder IN LISTS D_TESTS)
            add_subdirectory(${folder})
            get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
            foreach(target IN LISTS targets)
                get_target_property(type ${target} TYPE)
                if(type STREQUAL "EXECUTABLE")
                    add_dependencies(${target} ${D_PLUGIN})
                    orlan_include_root(${target} ${name} "${CMAKE_CURRENT_SOURCE_DIR}")
                endif()
            endforeach()
        endforeach()
    endif()
endfunction()

# orlan_check_driver_walls()
# After the last driver: for each, a source compiled with its library's and
# its plug-in's include folders (syntax only, like the header checks) that
# fails when it sees a driver it does not name in DEPENDS, or misses one it
# does, so a library that hands all of drivers/ to its users breaks the build.
function(orlan_check_driver_walls)
    if(NOT ORLAN_TESTS)
        return()
    endif()
    get_property(drivers GLOBAL PROPERTY ORLAN_DRIVERS)
    foreach(driver IN LISTS drivers)
        get_property(library GLOBAL PROPERTY ORLAN_DRIVER_${driver}_LIBRARY)
        get_property(plugin GLOBAL PROPERTY ORLAN_DRIVER_${driver}_PLUGIN)
        get_property(sees GLOBAL PROPERTY ORLAN_DRIVER_${driver}_SEES)
        set(content "// Generated by orlan_check_driver_walls.\n")
        foreach(other IN LISTS drivers)
            if(other IN_LIST sees)
                string(APPEND content "#if !__has_include(\"${other}/CMakeLists.txt\")\n"
                    "#error \"${driver} does not see ${other}\"\n#endif\n")
            else()
                string(APPEND content "#if __has_include(\"${other}/CMakeLists.txt\")\n"
                    "#error \"${driver} sees ${other}, which it does not name in DEPENDS\"\n#endif\n")
            endif()
        endforeach()
        set(check orlan_${driver}_driver_wall)
        set(source "${CMAKE_CURRENT_BINARY_DIR}/${check}.cpp")
        file(CONFIGURE OUTPUT "${source}" CONTENT "${content}")
        add_library(${check} OBJECT "${source}")
        target_include_directories(${check} PRIVATE "$<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>"
            "$<TARGET_PROPERTY:${plugin},INCLUDE_DIRECTORIES>")
        target_compile_options(${check} PRIVATE -g0 -fno-sanitize=all)
        set_target_properties(${check} PROPERTIES
            CXX_COMPILER_LAUNCHER "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/SyntaxOnly.sh" UNITY_BUILD OFF)
    endforeach()
endfunction()

# orlan_shipped_driver_test(<test executable> [TSAN] [NAMES])
# A test of the whole product waits for the plug-in of every driver that goes
# into the driver folder (ORLAN_DRIVER_DIR, the default FOLDER), so a driver
# added with orlan_add_driver cannot be left out. NAMES: it gets their file
# names ("<OUTPUT_NAME>.ipd", space-separated) as ORLAN_SHIPPED_PLUGINS, to
# check that each is loaded. TSAN: the plug-ins join the ThreadSanitizer tree.
# From a folder added before drivers/, call it deferred to the end of the tree:
#   cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL orlan_shipped_driver_test <target>)
function(orlan_shipped_driver_test target)
    get_property(drivers GLOBAL PROPERTY ORLAN_DRIVERS)
    if(NOT drivers)
        message(FATAL_ERROR "orlan_shipped_driver_test(${target}): no driver is added yet")
    endif()
    set(plugins)
    set(files)
    foreach(driver IN LISTS drivers)
        get_property(folder GLOBAL PROPERTY ORLAN_DRIVER_${driver}_FOLDER)
        if(NOT folder STREQUAL "${ORLAN_DRIVER_DIR}")
            continue()
        endif()
        get_property(plugin GLOBAL PROPERTY ORLAN_DRIVER_${driver}_PLUGIN)
        get_target_property(output ${plugin} OUTPUT_NAME)
        list(APPEND plugins ${plugin})
        list(APPEND files "${output}.ipd")
    endforeach()
    add_dependencies(${target} ${plugins})
    if("TSAN" IN_LIST ARGN)
        orlan_tsan_targets(${plugins})
    endif()
    if("NAMES" IN_LIST ARGN)
        list(JOIN files " " files)
        target_compile_definitions(${target} PRIVATE "ORLAN_SHIPPED_PLUGINS=\"${files}\"")
    endif()
endfunction()
