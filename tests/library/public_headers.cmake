# The installed headers and archives as a client gets them: each header compiles on its own and
# with all the others, warning-free under both compilers; the headers installed are the tree's
# public ones, whose includes all lie in the prefix; and no archive reads the environment.
set(checks ${CMAKE_CURRENT_SOURCE_DIR})
set(check_work ${CMAKE_CURRENT_BINARY_DIR}/public_headers)

# Both compilers, whichever builds this tree: a client may use either. A compiler this machine
# lacks skips its test (the script's status 77) rather than passing it.
foreach(compiler gcc clang)
    searchbox_client_compiler(${compiler} program)
    add_test(NAME library.public_headers.${compiler}
        COMMAND ${checks}/public_headers_test.sh compile ${program} ${SEARCHBOX_LIBRARY_PREFIX}
            ${check_work}/${compiler})
    set_tests_properties(library.public_headers.${compiler} PROPERTIES
        LABELS library TIMEOUT 300 SKIP_RETURN_CODE 77 FIXTURES_REQUIRED searchbox_installed)
endforeach()

add_test(NAME library.public_headers.installed
    COMMAND ${checks}/public_headers_test.sh installed ${PROJECT_SOURCE_DIR}
        ${SEARCHBOX_LIBRARY_PREFIX})
add_test(NAME library.environment_reads
    COMMAND ${checks}/environment_reads_test.sh ${SEARCHBOX_LIBRARY_PREFIX})
set_tests_properties(library.public_headers.installed library.environment_reads PROPERTIES
    LABELS library TIMEOUT 60 FIXTURES_REQUIRED searchbox_installed)

# The checks themselves on small prefixes made to hold each fault; they need no install.
add_test(NAME library.checks_catch_faults
    COMMAND ${checks}/library_checks_test.sh ${checks} ${check_work}/faults)
set_tests_properties(library.checks_catch_faults PROPERTIES LABELS library TIMEOUT 120)
