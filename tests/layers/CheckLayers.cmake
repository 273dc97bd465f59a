execute_process(COMMAND ${PYTHON} ${CHECK} ${FIXTURE} RESULT_VARIABLE status ERROR_VARIABLE out OUTPUT_VARIABLE out)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "check-layers passed a tree with broken arrows (status ${status}):\n${out}")
endif()
foreach(expected
    "src/unzdll/Engine.cpp:6: #include \"archive/Zip.h\""
    "src/archive/Component.cpp:4: #include \"unzdll/Session.h\""
    "src/archive/Component.cpp:5: #include \"../unzdll/Engine.h\""
    "src/files/Tree.cpp:4: #include \"settings/IniFile.h\""
    "4 include(s) break"
    "src/prepare/Reads.cpp:6: ifstream opens, creates, links, renames, deletes or changes a file by path outside the file layer"
    "1 file access(es) by path outside the file layer")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "check-layers did not report '${expected}':\n${out}")
  endif()
endforeach()
execute_process(COMMAND ${PYTHON} ${CHECK} ${REAL} RESULT_VARIABLE status ERROR_VARIABLE out OUTPUT_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "src/ breaks the arrows:\n${out}")
endif()
