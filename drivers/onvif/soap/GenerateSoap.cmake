# Runs soapcpp2 over the interface header at configure time, so the number of serializer chunks is known when the
# client unit that includes them is written. Files are copied into the build tree only when their content changed (the generation-time
# stamp line is ignored), which keeps timestamps, and ccache hits, stable across re-runs.

function(_onvif_soap_stripped_content file out)
    if(EXISTS "${file}")
        file(READ "${file}" content)
        string(REGEX REPLACE "SOAP_SOURCE_STAMP\\([^\n]*\\)" "" content "${content}")
    else()
        set(content "")
    endif()
    set(${out} "${content}" PARENT_SCOPE)
endfunction()

function(_onvif_soap_update from to)
    _onvif_soap_stripped_content("${from}" new)
    _onvif_soap_stripped_content("${to}" old)
    if(NOT EXISTS "${to}" OR NOT new STREQUAL old)
        file(COPY_FILE "${from}" "${to}")
    endif()
endfunction()

function(_onvif_soap_write_if_changed file content)
    if(EXISTS "${file}")
        file(READ "${file}" old)
        if(old STREQUAL content)
            return()
        endif()
    endif()
    file(WRITE "${file}" "${content}")
endfunction()

# onvif_soap_generate(HEADER <top header> OUTPUT_DIR <dir> CHUNK <n> IMPORT_PATH <dirs...>
#                     CLIENT_UNIT <file> OPERATIONS_VAR <var>)
# Writes CLIENT_UNIT, one translation unit of every serializer chunk and the client calls (parsing soapH.h costs
# more than compiling most chunks, so it is parsed once), and sets OPERATIONS_VAR to the server operation prototypes.
function(onvif_soap_generate)
    cmake_parse_arguments(G "" "HEADER;OUTPUT_DIR;CHUNK;CLIENT_UNIT;OPERATIONS_VAR" "IMPORT_PATH" ${ARGN})
    get_filename_component(header_dir "${G_HEADER}" DIRECTORY)
    file(GLOB headers "${header_dir}/*.h")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${headers})

    set(scratch "${G_OUTPUT_DIR}.run")
    file(REMOVE_RECURSE "${scratch}")
    file(MAKE_DIRECTORY "${scratch}" "${G_OUTPUT_DIR}")
    list(JOIN G_IMPORT_PATH ":" import_path)
    execute_process(
        COMMAND "${ONVIF_SOAPCPP2}" -2 -x -w -L -f${G_CHUNK} -d "${scratch}" -I "${header_dir}:${import_path}"
                "${G_HEADER}"
        RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "soapcpp2 failed on ${G_HEADER}:\n${log}")
    endif()

    file(GLOB chunks RELATIVE "${scratch}" "${scratch}/soapC*.cpp")
    list(FILTER chunks INCLUDE REGEX "^soapC(_[0-9]+)?\\.cpp$")
    list(SORT chunks)
    foreach(f IN LISTS chunks ITEMS soapClient.cpp soapServer.cpp soapH.h soapStub.h)
        _onvif_soap_update("${scratch}/${f}" "${G_OUTPUT_DIR}/${f}")
    endforeach()
    # Every service gets the same table; keep one under a fixed name.
    file(GLOB nsmaps "${scratch}/*.nsmap")
    list(GET nsmaps 0 nsmap)
    _onvif_soap_update("${nsmap}" "${G_OUTPUT_DIR}/onvif.nsmap")

    # Drop chunks that a smaller header no longer produces.
    file(GLOB old_chunks RELATIVE "${G_OUTPUT_DIR}" "${G_OUTPUT_DIR}/soapC*.cpp")
    list(FILTER old_chunks INCLUDE REGEX "^soapC(_[0-9]+)?\\.cpp$")
    foreach(f IN LISTS old_chunks)
        if(NOT f IN_LIST chunks)
            file(REMOVE "${G_OUTPUT_DIR}/${f}")
        endif()
    endforeach()
    file(REMOVE_RECURSE "${scratch}")

    # The server operations, one prototype a line, as soapStub.h declares them.
    file(STRINGS "${G_OUTPUT_DIR}/soapStub.h" prototypes REGEX "^ *SOAP_FMAC5 int SOAP_FMAC6 (__[a-z0-9]+__[A-Za-z0-9_]+|SOAP_ENV__Fault)\\(struct soap\\*")
    set(unit "// Written by the build: the serializer chunks and the client calls of one soapcpp2 run.\n")
    foreach(f IN LISTS chunks ITEMS soapClient.cpp)
        string(APPEND unit "#include \"${f}\"\n")
    endforeach()
    _onvif_soap_write_if_changed("${G_CLIENT_UNIT}" "${unit}")
    set(${G_OPERATIONS_VAR} "${prototypes}" PARENT_SCOPE)
endfunction()

# Writes <file>: a weak definition of every server operation that calls <handler>(soap), so a server defines only
# the operations it plays.
function(onvif_soap_write_defaults file handler prototypes)
    set(content "// Written by the build from the generated operation list.\n#include \"soapH.h\"\n\n")
    string(APPEND content "int ${handler}(struct soap *soap);\n\n")
    foreach(p IN LISTS prototypes)
        string(STRIP "${p}" p)
        string(REPLACE "SOAP_FMAC5 int SOAP_FMAC6 " "SOAP_FMAC5 int SOAP_FMAC6 __attribute__((weak)) " p "${p}")
        string(REPLACE "(struct soap*" "(struct soap *soap" p "${p}")
        string(REGEX REPLACE ";$" "" p "${p}")
        string(APPEND content "${p}\n{\n    return ${handler}(soap);\n}\n")
    endforeach()
    _onvif_soap_write_if_changed("${file}" "${content}")
endfunction()
