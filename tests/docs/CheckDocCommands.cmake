# The documents' commands against what the test command runs: the check must name each fault of
# the fixture tree, and pass the project's own documents.
include(${CMAKE_CURRENT_LIST_DIR}/FixtureCheck.cmake)
check_against_fixture("documented commands" "${PYTHON};${CHECK};${CLI};${DEMO};${CTEST};${BUILD}" ${FIXTURE} ${ROOT}
    "README.md:16: 'praktikon-cli systems' does not print '10	avp	avp	АВК - Аэрология'"
    "README.md:20: 'scripts/stage --shown' is shown with its output but is no praktikon-cli command"
    "README.md:6: 'scripts/stage --new' is run by nothing that commands.tsv names"
    "README.md:23: the link 'docs/missing.md' leads to no file"
    "docs/guide.html:5: 'scripts/stage --in-html' is run by nothing that commands.tsv names"
    "commands.tsv:4: scripts/stage does not hold 'scripts/stage --other'"
    "commands.tsv:5: tests/loose.sh is not run by the test command"
    "commands.tsv:6: 'scripts/stage --gone' is given by no document"
    "commands.tsv:7: 'praktikon-cli list' is part of no command shown with its output"
    "commands.tsv:8: 'check --system 1' in scripts/stage lacks -C of 'praktikon-cli.exe -C C:\\x\\bin check --system 1'"
    "commands.tsv:9: 'dir /AL C:\\x' is run by hand and says not why"
    "commands.tsv:10: 'ctest --preset native -R '^NoSuchSuite\\.'' selects no test"
    "commands.tsv:11: 'scripts/stage --pick' is no selection of tests"
    "commands.tsv:12: 'build/native/bin/archive_tests --gtest_filter='NoSuch.*'' selects no test"
    "commands.tsv:13: 'build/native/bin/archive_tests --gtest_repeat=2' is no selection of tests"
    "commands.tsv:15: scripts/stage does not hold 'run() { … run scripts/stage --halved'")
