# Runs praktikon-cli prepare through the cross-compiling emulator on a fresh copy of the demo
# installation, for every system code with a fixed New Year's Day clock, and checks the
# success message and a file of each system's three passes.
# -D EMULATOR=<list> -D CLI=<exe> -D DEMO=<demo dir> -D WORK=<scratch dir>
file(REMOVE_RECURSE "${WORK}")
file(COPY "${DEMO}/" DESTINATION "${WORK}")
get_filename_component(cli_name "${CLI}" NAME)
file(COPY "${CLI}" DESTINATION "${WORK}/praktikon/bin")
set(bin "${WORK}/praktikon/bin")

set(expect_0 "eol/2025/1/1.1.2025-11.30.INFO;eol/2024/12/31.12.2024-11.30.KN;eol/2024/12/31.12.2024-23.30.RAWDATA")
set(expect_1 "eol/2025/01/1.1.2025-11.30.PROF;eol/2024/12/31.12.2024-11.30.GROUND;eol/2024/12/31.12.2024-23.30.TAE3")
set(expect_2 "${expect_1}")
set(expect_3 "apmarl/2025/01/1.1.2025-11.30.RAW;apmarl/2024/12/31.12.2024-11.30.SP;apmarl/2024/12/31.12.2024-23.30.LAYERS")
set(expect_4 "${expect_3}")
set(expect_5 "vector/archive/20250101-1130.TU;vector/archive/20241231-1130.CRD;vector/archive/20241231-2330.INFO")
set(expect_6 "${expect_5}")
set(expect_7 "vector/archive/20250101-1130.GLAYER;vector/archive/20241231-1130.LAYER;vector/archive/20241231-2330.SPOINTS")
set(expect_8 "arm/result/2501/25010112.edt;arm/raw/2412/24123112.stg;arm/raw/2501/25010100.stg")
set(expect_9 "${expect_8}")

foreach(code RANGE 0 10)
  execute_process(
    COMMAND ${EMULATOR} "${bin}/${cli_name}" prepare --system ${code} --sample 1 --now 2025-01-01T00:30:00Z --yes
    WORKING_DIRECTORY "${bin}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(STRIP "${out}" out)
  string(REGEX REPLACE ".*\n" "" last "${out}")
  if(code EQUAL 10)
    if(NOT status EQUAL 1 OR NOT last STREQUAL "Функция не реализована")
      message(FATAL_ERROR "system 10: status ${status}, last line '${last}'")
    endif()
    continue()
  endif()
  if(NOT status EQUAL 0 OR NOT last STREQUAL "Файлы с данными для примера №1 готовы!")
    message(FATAL_ERROR "system ${code}: status ${status}\n${out}\n${err}")
  endif()
  foreach(f ${expect_${code}})
    if(NOT EXISTS "${WORK}/praktikon/${f}")
      message(FATAL_ERROR "system ${code}: ${f} was not written")
    endif()
  endforeach()
endforeach()
