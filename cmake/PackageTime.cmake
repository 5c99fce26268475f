# Run by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): the time every file and header of the
# packages carries. SOURCE_DATE_EPOCH from the environment is kept; otherwise it is the time of
# the source's last commit, or, outside a git checkout, the date of the changelog's latest entry
# (as dpkg-buildpackage takes it), so that two builds of one source give the same packages.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    return()
endif()
execute_process(COMMAND git -C "${CPACK_SEARCHBOX_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR NOT epoch MATCHES "^[0-9]+$")
    # The trailer line " -- Name <address>  Mon, 04 Jan 2027 09:00:00 +0000".
    file(STRINGS "${CPACK_SEARCHBOX_SOURCE_DIR}/packaging/changelog" trailer
        REGEX "^ -- .*>  " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- .*>  " "" date "${trailer}")
    execute_process(COMMAND date -d "${date}" +%s
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
endif()
if(NOT failed AND epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
