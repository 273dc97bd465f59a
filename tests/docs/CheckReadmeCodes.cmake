# The catalogue as the command line prints it, then the check against the fixture and README.
include(${CMAKE_CURRENT_LIST_DIR}/FixtureCheck.cmake)
execute_process(COMMAND ${CLI} systems RESULT_VARIABLE status OUTPUT_FILE ${SYSTEMS} ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "praktikon-cli systems failed (status ${status}): ${err}")
endif()
check_against_fixture("code table" "${PYTHON};${CHECK};${SYSTEMS}" ${FIXTURE} ${README}
    "codes-fixture.md:6: code 1 reads 'АВК - Телеграма', the catalogue 'АВК - Телеграмма'"
    "codes-fixture.md:8: code 0 is listed again"
    "codes-fixture.md:10: code 11 is not in the catalogue"
    "codes-fixture.md:11: 'x' is no code"
    "codes-fixture.md: code 3 is missing")
