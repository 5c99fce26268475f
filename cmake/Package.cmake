# What a Debian system expects beside the program, and the package itself (cpack -G DEB in the
# build folder). The manual page and the changelog are installed compressed as Debian wants them,
# with gzip -9n (no name nor time stamp in the header, so the same sources give the same bytes);
# the licence goes in the machine-readable copyright file of packaging/copyright.
include(GNUInstallDirs)

# The changelog's latest entry and the manual page name the version the project declares: a new
# version needs both.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^searchbox \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog does not begin with an entry for version "
        "${PROJECT_VERSION}: ${changelog_top}")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/man/searchbox.1 manual_title REGEX "^\\.TH " LIMIT_COUNT 1)
if(NOT manual_title MATCHES "\"searchbox ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "man/searchbox.1 does not name version ${PROJECT_VERSION}: ${manual_title}")
endif()

find_program(SEARCHBOX_GZIP gzip REQUIRED)
set(compressed)
foreach(pair "man/searchbox.1;searchbox.1.gz" "packaging/changelog;changelog.gz")
    list(GET pair 0 source)
    list(GET pair 1 output)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${output}
        COMMAND ${SEARCHBOX_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/${source}
            > ${CMAKE_CURRENT_BINARY_DIR}/${output}
        DEPENDS ${PROJECT_SOURCE_DIR}/${source}
        COMMENT "Compressing ${source}")
    list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/${output})
endforeach()
add_custom_target(searchbox_documents ALL DEPENDS ${compressed})

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/searchbox.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's Maintainer field. The default names no one's own mailbox: its host is a real
# domain whose addresses take no mail, which lintian accepts (it rejects hosts without a dot such
# as localhost); a packager who answers for the package sets their own.
set(SEARCHBOX_PACKAGE_MAINTAINER "searchbox developers <searchbox@users.noreply.github.com>"
    CACHE STRING "The Maintainer field of the Debian package: Name <address>")

# dpkg-shlibdeps makes the package depend on the runtimes the program was linked with: the C
# library alone, as the C++ library and libgcc are linked in. ICU is needed only to build (its
# properties are compiled into the program as tables), so it is no run-time dependency. The
# binary is stripped as it is packaged.
set(CPACK_PACKAGE_NAME searchbox)
set(CPACK_PACKAGE_CONTACT "${SEARCHBOX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SEARCHBOX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Read here: a description file named to CPack reaches the control file XML-escaped (&quot;).
# CPack writes the text into its configuration without escaping double quotes, which would cut
# it: the file may hold none.
file(READ ${PROJECT_SOURCE_DIR}/packaging/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
if(CPACK_DEBIAN_PACKAGE_DESCRIPTION MATCHES "\"")
    message(FATAL_ERROR "packaging/description may hold no double quote")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
