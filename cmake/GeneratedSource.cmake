# A C++ source that a host program of the project writes at build time (tables worked out from
# ICU or from the project's own maths), compiled into `target`. Sanitizer builds compile the
# generator with their flags too; its leak report would only fail the build.
function(searchbox_generated_source target generator output comment)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:${generator}> ${output}
        DEPENDS ${generator}
        COMMENT "${comment}"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()
