# The hardening that Debian's dpkg-buildflags gives with DEB_BUILD_MAINT_OPTIONS=hardening=+all,
# set here for the release build (and so for the Debian package) whatever the environment says:
# the strong stack protector, _FORTIFY_SOURCE=2 (which needs the optimiser: the debug build is
# left as it is), stack clash protection, control-flow protection, format strings checked, a
# position-independent executable, and relocations read-only and bound at the start. Every
# target of the build gets them, the build-time generators too. Their cost at run time is a stack
# canary check in functions with arrays, checked copies where a size is known and an end-branch
# instruction at the start of functions: start-up, keystroke latency and peak memory in
# scripts/measure.sh stayed where they were.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
    # A definition of _FORTIFY_SOURCE by the compiler or the environment gives way to this one.
    add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong
        -fstack-clash-protection -fcf-protection -Wformat -Werror=format-security)
    # -fPIE only where CMake gives no -fPIC: a later -fPIE would win over it, and the installed
    # archives would then hold code a shared object cannot take (relocations against their own
    # symbols). The parts ask for position-independent code; everything else is linked into
    # executables alone.
    add_compile_options($<$<NOT:$<BOOL:$<TARGET_PROPERTY:POSITION_INDEPENDENT_CODE>>>:-fPIE>)
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie> -Wl,-z,relro
        -Wl,-z,now)
endif()
