# cmake -DKEY=<private key> -DMODULE=<.ipd> -DSOURCE=<.rep> -DOUTPUT=<signed .rep> -P SignRepository.cmake
# Appends to the description the comment with the Base64 RSA signature (PKCS #1
# v1.5, SHA-1) over the module's bytes followed by the description's bytes.
file(READ "${SOURCE}" text)
# One message file per output: plug-ins that share a folder are signed in parallel.
set(message "${OUTPUT}.signed-message")
execute_process(COMMAND cat "${MODULE}" "${SOURCE}" OUTPUT_FILE "${message}" RESULT_VARIABLE status)
if(status)
    message(FATAL_ERROR "cannot build the message to sign")
endif()
execute_process(COMMAND openssl dgst -sha1 -sign "${KEY}" "${message}" COMMAND openssl base64 -A
    OUTPUT_VARIABLE signature RESULT_VARIABLE status)
file(REMOVE "${message}")
if(status)
    message(FATAL_ERROR "openssl could not sign ${SOURCE}")
endif()
file(WRITE "${OUTPUT}" "${text}<!--${signature}-->")
