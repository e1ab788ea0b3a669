# cmake -DFILE=x.exe -DCERT=cert.pem -DKEY=key.pem [-DPASS_FILE=f] [-DTIME=unix] -P sign.cmake
# Signs FILE in place (SHA-256, description "Kestrune Setup").
set(args sign -certs ${CERT} -key ${KEY} -h sha256 -n "Kestrune Setup")
if(PASS_FILE)
  list(APPEND args -readpass ${PASS_FILE})
endif()
if(TIME)
  list(APPEND args -time ${TIME})
endif()
file(REMOVE ${FILE}.signed)
execute_process(COMMAND osslsigncode ${args} -in ${FILE} -out ${FILE}.signed
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  file(REMOVE ${FILE}.signed)
  # osslsigncode's messages name files, never the password; show them for diagnosis.
  message(FATAL_ERROR "signing ${FILE} failed (${result}): ${err}")
endif()
file(RENAME ${FILE}.signed ${FILE})
