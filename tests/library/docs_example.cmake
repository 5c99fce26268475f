# The example of docs/LIBRARY.md built against the installed package and run in tmux.
add_test(NAME library.docs_example
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/docs_example.sh ${PROJECT_SOURCE_DIR}/docs/LIBRARY.md
        ${SEARCHBOX_LIBRARY_PREFIX} ${CMAKE_CXX_COMPILER})
set_tests_properties(library.docs_example PROPERTIES
    LABELS library TIMEOUT 300 FIXTURES_REQUIRED searchbox_installed SKIP_RETURN_CODE 77)
