# The catalogue as the command line prints it, then the check: it must name each fault of the
# fixture by line and fail, and pass README.
execute_process(COMMAND ${CLI} systems RESULT_VARIABLE status OUTPUT_FILE ${SYSTEMS} ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "praktikon-cli systems failed (status ${status}): ${err}")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK} ${SYSTEMS} ${FIXTURE} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "the code table check passed a table with faults (status ${status}):\n${out}")
endif()
# Exactly these, one line each.
set(expected
    "codes-fixture.md:6: code 1 reads 'АВК - Телеграма', the catalogue 'АВК - Телеграмма'"
    "codes-fixture.md:8: code 0 is listed again"
    "codes-fixture.md:10: code 11 is not in the catalogue"
    "codes-fixture.md:11: 'x' is no code"
    "codes-fixture.md: code 3 is missing")
foreach(line ${expected})
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the code table check did not report '${line}':\n${out}")
  endif()
endforeach()
string(REGEX MATCHALL "\n" lines "${out}")
list(LENGTH lines count)
list(LENGTH expected wanted)
if(NOT count EQUAL wanted)
  message(FATAL_ERROR "the code table check reported ${count} faults, not ${wanted}:\n${out}")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK} ${SYSTEMS} ${README} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "README's table of system codes does not agree with the catalogue:\n${out}")
endif()
