# GoogleTest for the native build from Debian's package; for the Windows targets built
# from Debian's sources with the cross compiler.
if(CMAKE_CROSSCOMPILING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(PK_GTEST_LIBS gtest_main gmock)
else()
  find_package(GTest REQUIRED)
  set(PK_GTEST_LIBS GTest::gtest_main GTest::gmock)
endif()
include(GoogleTest)

# The 32-bit Windows tests run under 32-bit Wine in a user-mode CPU emulator, where every new
# process costs about a minute before its first line runs, and where the system's volume query
# fails. There each test program is one CTest test (the whole program in one process, not one
# process per case plus one to list them), and the cases that need the real volume query are
# left out.
option(PRAKTIKON_EMULATED_TESTS "Test programs run whole, without the real volume query" OFF)

# pk_register_tests(<program> [NOT_EMULATED] [REAL_VOLUMES <gtest patterns>|*]
#                   [WINDOWS_SKIPS <gtest patterns>] [MANY_PROCESSES <gtest patterns>]
#                   [PROPERTIES <ctest properties>...])
# Registers a test program's tests with CTest. REAL_VOLUMES names the cases that query the
# system's real volumes ("*": all of them); they are left out of an emulated run. WINDOWS_SKIPS
# names the cases that skip themselves on Windows (they need something only POSIX gives): under
# the emulator GoogleTest's first skip or failure ends the whole program (its watcher of the
# reporting thread cannot wait there), so they are left out of an emulated run too. MANY_PROCESSES
# names the cases that start a process per step (under Wine every link a test makes is a host
# process): the 64-bit run covers them, the emulated one leaves them out. NOT_EMULATED
# leaves the whole program out of it: one that needs a desktop, or starts many processes.
function(pk_register_tests program)
  cmake_parse_arguments(ARG "NOT_EMULATED" "" "REAL_VOLUMES;WINDOWS_SKIPS;MANY_PROCESSES;PROPERTIES" ${ARGN})
  if(NOT PK_RUN_TESTS)
    return()
  endif()
  if(PRAKTIKON_EMULATED_TESTS)
    if(ARG_NOT_EMULATED OR "*" IN_LIST ARG_REAL_VOLUMES)
      return()
    endif()
    set(filter)
    set(excluded ${ARG_REAL_VOLUMES} ${ARG_WINDOWS_SKIPS} ${ARG_MANY_PROCESSES})
    if(excluded)
      list(JOIN excluded ":" excluded)
      set(filter "--gtest_filter=-${excluded}")
    endif()
    add_test(NAME ${program} COMMAND ${program} ${filter} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    # The later TIMEOUT wins: a whole program needs longer than any one case.
    set_tests_properties(${program} PROPERTIES ${ARG_PROPERTIES} TIMEOUT 1800)
  else()
    gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
  endif()
endfunction()

# pk_add_test(<name> SOURCES <files...> [LIBS <targets...>] [NOT_EMULATED]
#             [REAL_VOLUMES <gtest patterns>|*] [WINDOWS_SKIPS <gtest patterns>]
#             [MANY_PROCESSES <gtest patterns>] [PROPERTIES <ctest properties>...])
# One test program; its tests are registered with CTest where they can run.
function(pk_add_test name)
  cmake_parse_arguments(ARG "NOT_EMULATED" "" "SOURCES;LIBS;REAL_VOLUMES;WINDOWS_SKIPS;MANY_PROCESSES;PROPERTIES"
                        ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${PK_GTEST_LIBS} pk_testsupport)
  set(emulated)
  if(ARG_NOT_EMULATED)
    set(emulated NOT_EMULATED)
  endif()
  pk_register_tests(${name} ${emulated} REAL_VOLUMES ${ARG_REAL_VOLUMES} WINDOWS_SKIPS ${ARG_WINDOWS_SKIPS}
                    MANY_PROCESSES ${ARG_MANY_PROCESSES} PROPERTIES ${ARG_PROPERTIES})
endfunction()
