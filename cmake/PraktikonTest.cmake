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

# Test-only code of an optimising build (the Windows presets are Release) is compiled with -Og: at
# -O3 the test programs' GoogleTest-heavy files took more than half of those builds' time, twice
# what they take at -Og. The code under test is the product's libraries, built with the shipped
# flags; the native presets build everything at -O0 anyway.
set(PK_TEST_ONLY_OPTIONS $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Og>)
if(CMAKE_CROSSCOMPILING)
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE ${PK_TEST_ONLY_OPTIONS})
  endforeach()
endif()

# pk_add_test(<name> SOURCES <files...> [LIBS <targets...>] [PROPERTIES <ctest properties>...])
# One test program; each of its cases is one CTest test, in a process of its own, labelled with the
# program's name (ctest -L <name>). The 32-bit Windows build's cases run the same way: under qemu's
# user-mode emulator a process starts in about a second (scripts/setup installs a qemu that does).
function(pk_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${PK_TEST_ONLY_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${PK_GTEST_LIBS} pk_testsupport)
  if(PK_RUN_TESTS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin PROPERTIES TIMEOUT 300 LABELS ${name} ${ARG_PROPERTIES})
  endif()
endfunction()
