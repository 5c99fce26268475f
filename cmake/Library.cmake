# The parts as libraries other programs install and use: each part a static library with the
# target name searchbox::<part>, its public headers under include/searchbox/<part>/, installed
# with a CMake package (find_package(searchbox CONFIG)) and one pkg-config file a part. The
# program links these targets like any other client.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SEARCHBOX_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/searchbox)
set(SEARCHBOX_PKGCONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# searchbox_library(<part> DESCRIPTION <text> SOURCES <files…> LINKS <parts…> [EXTERNAL <targets…>]
#                   [PKGCONFIG_LIBS <flags>])
# LINKS names other parts (each becomes a pkg-config requirement); EXTERNAL names targets from
# outside the project, PKGCONFIG_LIBS their flags for pkg-config.
function(searchbox_library part)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION;PKGCONFIG_LIBS" "SOURCES;LINKS;EXTERNAL")
    set(target searchbox_${part})
    add_library(${target} STATIC ${arg_SOURCES})
    add_library(searchbox::${part} ALIAS ${target})
    # Position-independent, so that a client may link a part into a shared library or a PIE.
    # Nothing of ours is meant to be interposed: calls inside a part stay direct and inlinable,
    # as they are in the program.
    set_target_properties(${target} PROPERTIES
        EXPORT_NAME ${part}
        OUTPUT_NAME searchbox-${part}
        POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
    # Inside this build the parts also see each other's private headers under src/ (the tests
    # read them); an installed client sees the public headers alone.
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    target_compile_features(${target} PUBLIC cxx_std_20)
    set(links "")
    set(requires "")
    foreach(other ${arg_LINKS})
        list(APPEND links searchbox_${other})
        list(APPEND requires searchbox-${other})
    endforeach()
    target_link_libraries(${target} PUBLIC ${links} ${arg_EXTERNAL})
    searchbox_warnings(${target})

    install(TARGETS ${target} EXPORT searchboxTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/searchbox/${part}
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/searchbox COMPONENT development)

    # The .pc file names its prefix relative to where it lies, so that an install into any
    # prefix (cmake --install --prefix) finds its own headers and libraries.
    file(RELATIVE_PATH pc_to_prefix
        ${CMAKE_INSTALL_PREFIX}/${SEARCHBOX_PKGCONFIG_INSTALL_DIR} ${CMAKE_INSTALL_PREFIX})
    string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
    list(JOIN requires ", " requires)
    set(libs "-L\${libdir} -lsearchbox-${part}")
    if(arg_PKGCONFIG_LIBS)
        string(APPEND libs " ${arg_PKGCONFIG_LIBS}")
    endif()
    set(pc "${CMAKE_CURRENT_BINARY_DIR}/searchbox-${part}.pc")
    file(WRITE ${pc}
        "prefix=\${pcfiledir}/${pc_to_prefix}\n"
        "libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n"
        "includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\n"
        "\n"
        "Name: searchbox-${part}\n"
        "Description: ${arg_DESCRIPTION}\n"
        "Version: ${PROJECT_VERSION}\n"
        "Requires: ${requires}\n"
        "Cflags: -I\${includedir}\n"
        "Libs: ${libs}\n")
    install(FILES ${pc} DESTINATION ${SEARCHBOX_PKGCONFIG_INSTALL_DIR} COMPONENT development)
    set_property(GLOBAL APPEND PROPERTY SEARCHBOX_PARTS ${part})
endfunction()

# The CMake package of every part made above: targets, configuration and version. Before 1.0 a
# change of the minor version may break clients, so only the same minor version is compatible.
function(searchbox_install_package)
    get_property(parts GLOBAL PROPERTY SEARCHBOX_PARTS)
    install(EXPORT searchboxTargets NAMESPACE searchbox:: FILE searchboxTargets.cmake
        DESTINATION ${SEARCHBOX_CMAKE_INSTALL_DIR} COMPONENT development)
    set(SEARCHBOX_PARTS ${parts})
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/searchboxConfig.cmake.in
        ${PROJECT_BINARY_DIR}/searchboxConfig.cmake
        INSTALL_DESTINATION ${SEARCHBOX_CMAKE_INSTALL_DIR})
    write_basic_package_version_file(${PROJECT_BINARY_DIR}/searchboxConfigVersion.cmake
        VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
    install(FILES ${PROJECT_BINARY_DIR}/searchboxConfig.cmake
        ${PROJECT_BINARY_DIR}/searchboxConfigVersion.cmake
        DESTINATION ${SEARCHBOX_CMAKE_INSTALL_DIR} COMPONENT development)
endfunction()
