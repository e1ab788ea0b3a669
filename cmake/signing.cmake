# Optional Authenticode signing of the shipped executables with osslsigncode. Nothing is
# signed unless a certificate and a key are given; the key's password, if any, is read from
# a file, so no secret appears on a command line or in the build log.
set(KESTRUNE_SIGN_CERT "" CACHE FILEPATH "PEM certificate (chain) used to sign the executables; empty: unsigned")
set(KESTRUNE_SIGN_KEY "" CACHE FILEPATH "PEM private key matching KESTRUNE_SIGN_CERT")
set(KESTRUNE_SIGN_PASS_FILE "" CACHE FILEPATH "File holding the private key's password (optional)")
set(KESTRUNE_SIGN_TIME "" CACHE STRING "Signing time in Unix seconds; fixed for reproducible signatures")

function(kestrune_sign target)
  if(NOT KESTRUNE_SIGN_CERT OR NOT KESTRUNE_SIGN_KEY)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> -DCERT=${KESTRUNE_SIGN_CERT}
            -DKEY=${KESTRUNE_SIGN_KEY} -DPASS_FILE=${KESTRUNE_SIGN_PASS_FILE} -DTIME=${KESTRUNE_SIGN_TIME}
            -P ${CMAKE_SOURCE_DIR}/cmake/sign.cmake
    VERBATIM)
endfunction()
