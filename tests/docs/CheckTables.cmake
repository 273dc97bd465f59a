execute_process(COMMAND ${PYTHON} ${CHECK} ${FIXTURE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "the table check passed a page whose tables cannot wrap (status ${status}):\n${out}")
endif()
# Exactly these, one line each: what a browser cannot wrap, and nothing it can.
set(expected
    "tables-fixture.html:5: the rule '.msg' forbids wrapping"
    "tables-fixture.html:11: <th nowrap>"
    "tables-fixture.html:13: a cell holds 41 characters without a break"
    "tables-fixture.html:14: a cell holds 43 characters without a break"
    "tables-fixture.html:16: <pre> in a cell"
    "tables-fixture.html:16: <span style=\"white-space:nowrap\"> forbids wrapping in a cell")
foreach(line ${expected})
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the table check did not report '${line}':\n${out}")
  endif()
endforeach()
string(REGEX MATCHALL "\n" lines "${out}")
list(LENGTH lines count)
list(LENGTH expected wanted)
if(NOT count EQUAL wanted)
  message(FATAL_ERROR "the table check reported ${count} faults, not ${wanted}:\n${out}")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK} ${GUIDE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the guide's tables cannot wrap to the page:\n${out}")
endif()
