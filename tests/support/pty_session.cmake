# The pseudo-terminal session on its own (no GoogleTest, no libvterm): the tests' support library
# stands on it, and so does the measuring program under bench/, which a build without the tests
# (the measure preset) also makes. Included from both; the library is made once.
if(NOT TARGET searchbox_pty_session)
    add_library(searchbox_pty_session STATIC ${CMAKE_CURRENT_LIST_DIR}/pty_session.cpp)
    target_include_directories(searchbox_pty_session PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
    target_link_libraries(searchbox_pty_session PUBLIC searchbox_core util)
    searchbox_warnings(searchbox_pty_session)
endif()
