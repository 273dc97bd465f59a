# scripts/run as README gives it, with PRAKTIKON_DEMO naming a copy of this build's demo
# installation (so it installs and builds nothing): each run ends with status 0 and shows the files
# of the code's output folder, which the program's own catalogue names.
# -D ROOT=<source tree> -D DEMO=<demo installation> -D WORK=<scratch folder>
file(REMOVE_RECURSE "${WORK}")
file(COPY "${DEMO}/" DESTINATION "${WORK}")
foreach(run "8 2;arm;.edt" "0 3;eol;.KN")
  list(GET run 0 args)
  list(GET run 1 folder)
  list(GET run 2 shown)
  separate_arguments(args)
  execute_process(COMMAND env PRAKTIKON_DEMO=${WORK} ${ROOT}/scripts/run ${args}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES "== files in ${WORK}/praktikon/${folder}\n" OR NOT out MATCHES "\\${shown} \\(code page")
    message(FATAL_ERROR "scripts/run ${args}: status ${status}\n${out}\n${err}")
  endif()
endforeach()
