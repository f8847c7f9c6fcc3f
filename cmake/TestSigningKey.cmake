# Run at build time: makes the build tree's test signing key once. The key is
# not a build output, so neither a relinked signpackage nor `ninja clean`
# replaces it (packages signed before keep verifying); the stamp is the output.
#   cmake -DTOOL=<signpackage> -DKEY=<private.pem> -DSTAMP=<file> -P TestSigningKey.cmake
if(EXISTS "${KEY}")
  message(STATUS "Keeping the test signing key ${KEY}")
else()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 "${TOOL}" keygen "${KEY}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot make the test signing key ${KEY}")
  endif()
  message(STATUS "Made the test signing key ${KEY}")
endif()
file(TOUCH "${STAMP}")
