# The key pair that signs the drivers' repository files. The build makes it
# once per build tree with openssl; the private half stays in the build tree
# (never committed, never installed), the public half becomes DeviceHub's
# built-in default of the registry value RepositorySignatureKey.
set(ORLAN_SIGNING_FOLDER "${CMAKE_BINARY_DIR}/signing")
set(ORLAN_SIGNING_KEY "${ORLAN_SIGNING_FOLDER}/repository-key.pem")
find_program(ORLAN_OPENSSL openssl REQUIRED)
if(NOT EXISTS "${ORLAN_SIGNING_KEY}")
    file(MAKE_DIRECTORY "${ORLAN_SIGNING_FOLDER}")
    execute_process(COMMAND "${ORLAN_OPENSSL}" genrsa -out "${ORLAN_SIGNING_KEY}" 1024
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status)
        message(FATAL_ERROR "openssl could not make the repository signing key")
    endif()
endif()
execute_process(COMMAND "${ORLAN_OPENSSL}" rsa -in "${ORLAN_SIGNING_KEY}" -pubout -outform DER
    COMMAND "${ORLAN_OPENSSL}" base64 -A
    OUTPUT_VARIABLE ORLAN_SIGNING_PUBLIC_KEY OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
if(status)
    message(FATAL_ERROR "openssl could not read the repository signing key")
endif()

# orlan_sign_repository(<plug-in target> <repository file>)
# Writes the signed repository file "<plug-in base name>.rep" beside the
# plug-in each time the plug-in is linked.
function(orlan_sign_repository target source)
    get_filename_component(source "${source}" ABSOLUTE)
    # An edited description relinks the plug-in, and so is signed again.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${source}")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DKEY=${ORLAN_SIGNING_KEY}" "-DMODULE=$<TARGET_FILE:${target}>"
            "-DSOURCE=${source}" "-DOUTPUT=$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.rep"
            -P "${PROJECT_SOURCE_DIR}/cmake/SignRepository.cmake"
        VERBATIM)
endfunction()
