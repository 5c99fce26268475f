# Which C++ standard library the build compiles against, asked of the compiler with the build's
# own flags (-stdlib=libc++ among them): SEARCHBOX_CXX_LIBRARY is libstdc++, libc++ or unknown,
# and SEARCHBOX_CXX_LIBRARY_MAJOR its major version. The archives call into that library, so the
# development package and the tests' GoogleTest must follow it.
set(probe ${CMAKE_CURRENT_BINARY_DIR}/standard_library_probe.cpp)
file(WRITE ${probe} "#include <version>\n")
separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} -std=c++20 -E -dM ${probe}
    OUTPUT_VARIABLE macros ERROR_QUIET RESULT_VARIABLE failed)
set(SEARCHBOX_CXX_LIBRARY unknown)
set(SEARCHBOX_CXX_LIBRARY_MAJOR "")
if(NOT failed AND macros MATCHES "#define _LIBCPP_VERSION ([0-9]+)")
    # 14000 for libc++ 14, 160000 from 16 on.
    set(SEARCHBOX_CXX_LIBRARY libc++)
    string(LENGTH "${CMAKE_MATCH_1}" digits)
    if(digits GREATER 5)
        math(EXPR SEARCHBOX_CXX_LIBRARY_MAJOR "${CMAKE_MATCH_1} / 10000")
    else()
        math(EXPR SEARCHBOX_CXX_LIBRARY_MAJOR "${CMAKE_MATCH_1} / 1000")
    endif()
elseif(NOT failed AND macros MATCHES "#define _GLIBCXX_RELEASE ([0-9]+)")
    set(SEARCHBOX_CXX_LIBRARY libstdc++)
    set(SEARCHBOX_CXX_LIBRARY_MAJOR ${CMAKE_MATCH_1})
endif()
unset(probe)
unset(flags)
unset(macros)
unset(failed)
