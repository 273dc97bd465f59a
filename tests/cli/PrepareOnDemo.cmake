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

# The codes are the catalogue's, as the program lists them; a code without expected files is one
# that samples cannot be prepared for.
execute_process(COMMAND ${EMULATOR} "${bin}/${cli_name}" systems
  RESULT_VARIABLE status OUTPUT_VARIABLE systems ERROR_VARIABLE err)
string(REGEX MATCHALL "(^|\n)[0-9]+\t" codes "${systems}")
string(REGEX REPLACE "[\n\t]" "" codes "${codes}")
if(NOT status EQUAL 0 OR codes STREQUAL "")
  message(FATAL_ERROR "systems: status ${status}\n${systems}\n${err}")
endif()
foreach(code ${codes})
  # The check first: it passes the demo sample and names the path that pass 1 then writes.
  execute_process(
    COMMAND ${EMULATOR} "${bin}/${cli_name}" check --system ${code} --sample 1 --now 2025-01-01T00:30:00Z
    WORKING_DIRECTORY "${bin}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(STRIP "${out}" out)
  string(REGEX REPLACE ".*\n" "" last "${out}")
  if(DEFINED expect_${code})
    list(GET expect_${code} 0 first)
    get_filename_component(first "${first}" NAME)
    if(NOT status EQUAL 0 OR NOT last STREQUAL "Замечаний нет: прогон запишет все файлы примера."
       OR NOT out MATCHES "\\\\${first}")
      message(FATAL_ERROR "check of system ${code}: status ${status}\n${out}\n${err}")
    endif()
  elseif(NOT status EQUAL 1 OR NOT last STREQUAL "Функция не реализована")
    message(FATAL_ERROR "check of system ${code}: status ${status}, last line '${last}'")
  endif()
  execute_process(
    COMMAND ${EMULATOR} "${bin}/${cli_name}" prepare --system ${code} --sample 1 --now 2025-01-01T00:30:00Z --yes
    WORKING_DIRECTORY "${bin}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(STRIP "${out}" out)
  string(REGEX REPLACE ".*\n" "" last "${out}")
  if(NOT DEFINED expect_${code})
    if(NOT status EQUAL 1 OR NOT last STREQUAL "Функция не реализована")
      message(FATAL_ERROR "system ${code}: status ${status}, last line '${last}'")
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

# -C through a link to the tool's bin folder finds the same installation (a host link: Wine
# shows it as a folder link). And a top output folder that is a link leading out of the tool's
# tree: nothing behind it is deleted or written. Where the link cannot be removed by its name
# (Wine), the run stops with a message naming the link and its target, exit 1.
file(REMOVE_RECURSE "${WORK}/praktikon/eol" "${WORK}/links" "${WORK}/station-data")
file(MAKE_DIRECTORY "${WORK}/links" "${WORK}/station-data")
file(WRITE "${WORK}/station-data/real.KN" "the station's own sounding")
file(CREATE_LINK "${bin}" "${WORK}/links/tool-bin" RESULT linked SYMBOLIC)
file(CREATE_LINK "${WORK}/station-data" "${WORK}/praktikon/eol" RESULT linked_eol SYMBOLIC)
if(NOT linked EQUAL 0 OR NOT linked_eol EQUAL 0)
  message(STATUS "SKIPPED: no symbolic links here (${linked}, ${linked_eol})")
  return()
endif()
execute_process(
  COMMAND ${EMULATOR} "${bin}/${cli_name}" -C "Z:${WORK}/links/tool-bin" prepare --system 1 --sample 1
          --now 2024-03-05T10:00:00Z --yes
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ "${WORK}/station-data/real.KN" kept)
file(GLOB behind RELATIVE "${WORK}/station-data" "${WORK}/station-data/*")
if(NOT kept STREQUAL "the station's own sounding" OR NOT behind STREQUAL "real.KN")
  message(FATAL_ERROR "-C through a link: the folder behind the linked output folder was changed (${behind})")
endif()
if(NOT out MATCHES "Это ссылка на")
  message(FATAL_ERROR "-C through a link: the question did not name the link's target\n${out}\n${err}")
endif()
if(status EQUAL 1)
  if(NOT out MATCHES "является ссылкой на[^\n]*\n?[^\n]*station-data" OR out MATCHES "готовы!")
    message(FATAL_ERROR "-C through a link: a link that stays must stop the run and say why\n${out}\n${err}")
  endif()
  file(REMOVE "${WORK}/praktikon/eol")
  return()
endif()
if(NOT status EQUAL 0 OR NOT out MATCHES "Файлы с данными для примера №1 готовы!")
  message(FATAL_ERROR "-C through a link: status ${status}\n${out}\n${err}")
endif()
foreach(f cnf.ahi/station.cnf)
  if(NOT EXISTS "${WORK}/praktikon/${f}")
    message(FATAL_ERROR "-C through a link: ${f} was not written")
  endif()
endforeach()
file(REMOVE "${WORK}/praktikon/eol")
