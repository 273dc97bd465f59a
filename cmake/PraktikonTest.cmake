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

# pk_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# One test program; its tests are registered with CTest where they can run.
function(pk_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${PK_GTEST_LIBS} pk_testsupport)
  if(PK_RUN_TESTS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin PROPERTIES TIMEOUT 300)
  endif()
endfunction()
