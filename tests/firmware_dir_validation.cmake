# Builds a firmware folder from the stand-ins, damages one file at a time and checks that
# the verifier the build runs on QUILLMATE_FIRMWARE_DIR refuses it with a precise message.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/good)
execute_process(COMMAND ${GENERATOR} ${WORK}/good ${WORK}/good.S RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "generator failed")
endif()

function(expect_verdict dir expected_rc expected_text)
  execute_process(COMMAND ${VERIFIER} ${dir} ${WORK}/embed.S RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "verifier on ${dir}: exit ${rc}, expected ${expected_rc}: ${err}")
  endif()
  if(expected_text AND NOT err MATCHES "${expected_text}")
    message(FATAL_ERROR "verifier on ${dir}: message '${err}' lacks '${expected_text}'")
  endif()
endfunction()

expect_verdict(${WORK}/good 0 "")

# One byte short.
file(COPY ${WORK}/good/ DESTINATION ${WORK}/short)
execute_process(COMMAND head -c 349051 ${WORK}/good/ns1030.bin OUTPUT_FILE ${WORK}/short/ns1030.bin)
expect_verdict(${WORK}/short 1 "ns1030.bin: length: expected 349052, found 349051")

# One flipped byte inside the covered range of the almanac.
file(COPY ${WORK}/good/ DESTINATION ${WORK}/flipped)
execute_process(COMMAND sh -c "printf '\\377' | dd of=${WORK}/flipped/almanac.bin bs=1 seek=3000 conv=notrunc status=none")
expect_verdict(${WORK}/flipped 1 "almanac.bin: checksum: expected 0xF0CA8C37, found 0x")
