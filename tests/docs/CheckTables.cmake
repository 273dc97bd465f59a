include(${CMAKE_CURRENT_LIST_DIR}/FixtureCheck.cmake)
# Exactly these, one line each: what a browser cannot wrap, and nothing it can.
check_against_fixture(table "${PYTHON};${CHECK}" ${FIXTURE} ${GUIDE}
    "tables-fixture.html:5: the rule '.msg' forbids wrapping"
    "tables-fixture.html:11: <th nowrap>"
    "tables-fixture.html:13: a cell holds 41 characters without a break"
    "tables-fixture.html:14: a cell holds 43 characters without a break"
    "tables-fixture.html:16: <pre> in a cell"
    "tables-fixture.html:16: <span style=\"white-space:nowrap\"> forbids wrapping in a cell")
