# The examples, each configured as a project of its own against the installed package alone and
# built by both compilers with warnings as errors, then run in a pseudo-terminal with keys sent.
foreach(example prompt keys pick)
    foreach(compiler gcc clang)
        if(compiler STREQUAL "gcc")
            set(cxx g++)
        else()
            set(cxx clang++)
        endif()
        set(name library.examples.${example}.${compiler})
        add_test(NAME ${name}
            COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/examples_test.sh ${example} ${cxx}
                ${PROJECT_SOURCE_DIR} ${SEARCHBOX_LIBRARY_PREFIX})
        set_tests_properties(${name} PROPERTIES
            LABELS library TIMEOUT 300 FIXTURES_REQUIRED searchbox_installed)
    endforeach()
endforeach()
