# cmake -DPROBE=<DriverWall> -DBINARY=<folder> -DORLAN_CMAKE=<cmake/> -DCOMPILER=<c++> -P CheckDriverWall.cmake
# A driver compiles its include of a header of a driver it names in DEPENDS, not of one it does not name; a
# DEPENDS that names no driver added before stops the configuration.
function(configure_probe folder)
    file(REMOVE_RECURSE "${folder}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${PROBE}" -B "${folder}" -G Ninja "-DORLAN_CMAKE=${ORLAN_CMAKE}"
        "-DCMAKE_CXX_COMPILER=${COMPILER}" ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(status "${status}" PARENT_SCOPE)
    set(output "${output}" PARENT_SCOPE)
endfunction()
function(build_probe target)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BINARY}/probe" --target ${target}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(status "${status}" PARENT_SCOPE)
    set(output "${output}" PARENT_SCOPE)
endfunction()

configure_probe("${BINARY}/probe")
if(status)
    message(FATAL_ERROR "the probe project does not configure:\n${output}")
endif()
build_probe(beta_driver)
if(status)
    message(FATAL_ERROR "beta names alpha in DEPENDS, yet its include of alpha/Alpha.h does not compile:\n${output}")
endif()
build_probe(gamma_driver)
if(NOT status)
    message(FATAL_ERROR "gamma does not name alpha in DEPENDS, yet its include of alpha/Alpha.h compiles")
endif()
if(NOT output MATCHES "alpha/Alpha\\.h: No such file or directory")
    message(FATAL_ERROR "gamma fails to build, but not for its include of alpha/Alpha.h:\n${output}")
endif()

configure_probe("${BINARY}/unknown" -DPROBE_UNKNOWN_DEPENDENCY=ON)
if(NOT status OR NOT output MATCHES "DEPENDS names epsilon")
    message(FATAL_ERROR "a DEPENDS naming no driver does not stop the configuration:\n${output}")
endif()
