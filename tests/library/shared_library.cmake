# Every object of every installed archive in one shared library, loaded with dlopen and called,
# under both compilers.
foreach(compiler gcc clang)
    searchbox_client_compiler(${compiler} program)
    add_test(NAME library.shared_library.${compiler}
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/shared_library_test.sh ${program}
            ${SEARCHBOX_LIBRARY_PREFIX} ${CMAKE_CURRENT_BINARY_DIR}/shared_library/${compiler})
    set_tests_properties(library.shared_library.${compiler} PROPERTIES
        LABELS library TIMEOUT 300 SKIP_RETURN_CODE 77 FIXTURES_REQUIRED searchbox_installed)
endforeach()
