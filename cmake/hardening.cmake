# The Debian hardening set for the shipped programs and the libraries they are
# made of (dpkg-buildflags on amd64): position-independent executables, a
# stack protector and stack clash probes, control-flow protection, fortified
# libc calls, and relocations made read-only before main runs. The sanitizer tree is
# never shipped, and the sanitizers bring checks of their own, so it is built
# without them.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_library(ms_hardening INTERFACE)
if(NOT MACSTAMP_SANITIZE)
  # _FORTIFY_SOURCE only works on optimised code; a Debug tree leaves it out.
  target_compile_options(ms_hardening INTERFACE
    -fstack-protector-strong -fstack-clash-protection -fcf-protection
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
  target_link_options(ms_hardening INTERFACE -Wl,-z,relro,-z,now)
endif()

# No build directory inside the programs: two builds from two checkouts are
# the same bytes.
# The build tree is often inside the sources, so its map comes last: the last
# one that matches wins.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
