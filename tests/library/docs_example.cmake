# The example of docs/LIBRARY.md built against the installed package and run in tmux.
add_test(NAME library.docs_example
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/docs_example.sh ${PROJECT_SOURCE_DIR}/docs/LIBRARY.md
        ${SEARCHBOX_LIBRARY_PREFIX} ${CMAKE_CXX_COMPILER})
set_tests_properties(library.docs_example PROPERTIES
    LABELS library TIMEOUT 300 FIXTURES_REQUIRED searchbox_installed SKIP_RETURN_CODE 77)

# Every C++ block of the page, compiled under both compilers and run where it has a main.
foreach(compiler gcc clang)
    searchbox_client_compiler(${compiler} program)
    add_test(NAME library.docs_blocks.${compiler}
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/docs_blocks_test.sh
            ${PROJECT_SOURCE_DIR}/docs/LIBRARY.md ${program} ${SEARCHBOX_LIBRARY_PREFIX}
            ${CMAKE_CURRENT_BINARY_DIR}/docs_blocks/${compiler})
    set_tests_properties(library.docs_blocks.${compiler} PROPERTIES
        LABELS library TIMEOUT 300 SKIP_RETURN_CODE 77 FIXTURES_REQUIRED searchbox_installed)
endforeach()
