# Real-window tests of the shipped program, run by tests/support/run_tests.py inside
# scripts/session.sh; outside a session the runner fails, saying so: nothing is counted as
# skipped that did not run.
# The distribution's interpreter: it has the GObject, D-Bus and Xlib bindings.
find_program(SESSION_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(SESSION_TEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run_tests.py)


# add_session_test(NAME test_module.Class[.test] ...): the tests' folder is the working one,
# so the runner finds their modules.
function(add_session_test name)
  add_test(NAME ${name}
    COMMAND ${SESSION_PYTHON} ${SESSION_TEST_RUNNER} ${ARGN}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "INKFORGE_PROGRAM=$<TARGET_FILE:scrivlet>;INKFORGE_PAGE_DIR=${CMAKE_BINARY_DIR}/page;PYTHONDONTWRITEBYTECODE=1"
    TIMEOUT 900)
endfunction()
