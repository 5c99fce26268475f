# One place that sets the warning flags for every target of the project.
option(SEARCHBOX_WERROR "Treat warnings as errors" OFF)

function(searchbox_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(SEARCHBOX_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
