include(${CMAKE_CURRENT_LIST_DIR}/FixtureCheck.cmake)
# Exactly these, one line each: a name in none of its files, a file that is gone (its names then
# in none), a bare name beside the first file that is gone; nothing after the table.
check_against_fixture(name-table "${PYTHON};${CHECK};${ROOT}" ${FIXTURE} ${PAGE}
    "names-fixture.md:7: NoSuchName is in none of its files"
    "names-fixture.md:8: no file src/settings/uMyIni.h"
    "names-fixture.md:8: TMyIniFile is in none of its files"
    "names-fixture.md:9: no file src/archive/ZipGone.cpp")
