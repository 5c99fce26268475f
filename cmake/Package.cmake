# What a Debian system expects beside the program and the libraries, and their two packages
# (cpack -G DEB in the build folder): searchbox, the program, from the install rules of component
# program, and libsearchbox-dev, the libraries' headers, archives, CMake and pkg-config files, from
# those of component development. The manual page and the changelog are installed compressed as
# Debian wants them, with gzip -9n (no name nor time stamp in the header, so the same sources give
# the same bytes); each package has its machine-readable copyright file, packaging/copyright and
# packaging/copyright-dev.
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

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/searchbox.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
# Debian wants the two files in every package's own folder; the changelog is the one of the
# source both packages are built from.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright-dev
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libsearchbox-dev RENAME copyright
    COMPONENT development)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libsearchbox-dev COMPONENT development)
# A stripped install strips the archives as Debian does: of debugging sections and of the
# compiler's .comment and .note, keeping every symbol a client links against.
get_property(parts GLOBAL PROPERTY SEARCHBOX_PARTS)
foreach(part ${parts})
    set(archive "${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:searchbox_${part}>")
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
                --remove-section=.note --enable-deterministic-archives
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${archive}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()" COMPONENT development)
endforeach()

# The packages' Maintainer field. The default names no one's own mailbox: its host is a real
# domain whose addresses take no mail, which lintian accepts (it rejects hosts without a dot such
# as localhost); a packager who answers for the packages sets their own.
set(SEARCHBOX_PACKAGE_MAINTAINER "searchbox developers <searchbox@users.noreply.github.com>"
    CACHE STRING "The Maintainer field of the Debian packages: Name <address>")

# One package a component. Every install rule names its component: one without (Unspecified)
# would make a third package, which the package test rejects.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME searchbox)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME searchbox)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libsearchbox-dev)
set(CPACK_PACKAGE_CONTACT "${SEARCHBOX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SEARCHBOX_PACKAGE_MAINTAINER}")
# The packages install into /usr. The release preset configures that prefix as well, so that
# GNUInstallDirs gives the libraries, their CMake package and their pkg-config files Debian's
# multiarch folder lib/<triplet>, where a cross-compiling pkg-config looks; a build configured for
# another prefix keeps them in lib.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# The same commit packs into the same bytes wherever and whenever it is built: CPack stamps every
# member and header with SOURCE_DATE_EPOCH, which cmake/PackageTime.cmake takes from the last
# commit (else from the changelog's latest entry) when the environment does not set it. It runs
# in cpack itself, so a commit made after configuring is the one packed.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageTime.cmake)
set(CPACK_SEARCHBOX_SOURCE_DIR ${PROJECT_SOURCE_DIR})

# Each description is its synopsis, then its extended text from packaging/. CPack would put the
# one summary of the whole project above every component's description: it is left empty, and
# each synopsis comes first in its own description. Read here: a description file named to
# CPack reaches the control file XML-escaped (&quot;), and CPack writes the text into its
# configuration without escaping double quotes, which would cut it: the files may hold none.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
foreach(entry "PROGRAM;description;${PROJECT_DESCRIPTION}"
        "DEVELOPMENT;description-dev;searchbox terminal libraries for C++20 - development files")
    list(GET entry 0 component)
    list(GET entry 1 file)
    list(GET entry 2 synopsis)
    file(READ ${PROJECT_SOURCE_DIR}/packaging/${file} text)
    if(text MATCHES "\"")
        message(FATAL_ERROR "packaging/${file} may hold no double quote")
    endif()
    set(CPACK_DEBIAN_${component}_DESCRIPTION "${synopsis}\n${text}")
endforeach()

# dpkg-shlibdeps makes the program depend on the runtimes it was linked with: the C library
# alone, as the C++ library and libgcc are linked in. ICU is needed only to build (its
# properties are compiled into the program as tables), so it is no run-time dependency. The
# binary is stripped as it is packaged.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)

# The archives are C++ compiled against one standard library's headers and call into it, so a
# client links them with that library: the development package names it, the version the
# archives were built with first, any other as the alternative. That is the GNU C++ library
# (libstdc++) unless the build was made with -stdlib=libc++, whose archives need libc++ and its
# ABI library instead.
include(${PROJECT_SOURCE_DIR}/cmake/StandardLibrary.cmake)
set(major ${SEARCHBOX_CXX_LIBRARY_MAJOR})
if(SEARCHBOX_CXX_LIBRARY STREQUAL "libc++")
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
        "libc++-${major}-dev | libc++-dev, libc++abi-${major}-dev | libc++abi-dev")
elseif(SEARCHBOX_CXX_LIBRARY STREQUAL "libstdc++")
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libstdc++-${major}-dev | libstdc++-dev")
else()
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS libstdc++-dev)
endif()
unset(major)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# Built from the source named searchbox, whose changelog it carries.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SOURCE searchbox)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
include(CPack)
