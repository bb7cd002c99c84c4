# macstamp.efi, the tool as an x86-64 UEFI application for the UEFI shell:
#   cmake --build <build> --target macstamp-efi
# Not part of the default build. Built from the same core sources as macstamp,
# with the firmware's own services in place of the C library (src/efi), the
# ports reached directly (src/hw/efi) and the pieces that need an operating
# system replaced at link time (src/run/efi). Needs Debian's gnu-efi and
# libstb-dev (scripts/packages-test.txt).
if(MACSTAMP_SANITIZE OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  return()
endif()

find_path(GNU_EFI_INCLUDE_DIR efi.h PATH_SUFFIXES efi)
find_file(GNU_EFI_CRT0 crt0-efi-x86_64.o PATHS /usr/lib /usr/lib64 /usr/lib/gnuefi NO_DEFAULT_PATH)
find_file(GNU_EFI_LDS elf_x86_64_efi.lds PATHS /usr/lib /usr/lib64 /usr/lib/gnuefi NO_DEFAULT_PATH)
find_path(STB_INCLUDE_DIR stb/stb_sprintf.h)
find_program(EFI_LD NAMES ld.bfd ld)
find_program(EFI_OBJCOPY NAMES objcopy)
if(NOT GNU_EFI_INCLUDE_DIR OR NOT GNU_EFI_CRT0 OR NOT GNU_EFI_LDS OR NOT STB_INCLUDE_DIR)
  message(WARNING "macstamp-efi: gnu-efi or libstb-dev not installed (scripts/deps.sh); no UEFI target and no test of it")
  return()
endif()
get_filename_component(_efi_libdir ${GNU_EFI_CRT0} DIRECTORY)

# The core: whatever the core libraries of macstamp are built from, less the
# run-control pieces that need an operating system.
set(_efi_core)
foreach(_lib ms_settings ms_hw ms_adapter ms_seeprom ms_image ms_run)
  if(TARGET ${_lib})
    get_target_property(_src ${_lib} SOURCES)
    list(APPEND _efi_core ${_src})
  endif()
endforeach()
list(FILTER _efi_core EXCLUDE REGEX "/src/run/(access|check_ledger|console|keyin|ledger_hooks|save|signals)\\.cpp$")
file(GLOB _efi_platform CONFIGURE_DEPENDS src/efi/*.cpp src/hw/efi/*.cpp src/run/efi/*.cpp)
# The one escaping rule of every message; its std::string form stays out.
list(APPEND _efi_platform ${CMAKE_CURRENT_SOURCE_DIR}/src/text/escape.cpp)

add_library(ms_efi_objects OBJECT EXCLUDE_FROM_ALL ${_efi_core} ${_efi_platform})
target_include_directories(ms_efi_objects PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_include_directories(ms_efi_objects SYSTEM PRIVATE ${GNU_EFI_INCLUDE_DIR} ${GNU_EFI_INCLUDE_DIR}/x86_64
                           ${STB_INCLUDE_DIR})
target_compile_definitions(ms_efi_objects PRIVATE OEM_VENDOR_ID=${OEM_VENDOR_ID} GNU_EFI_USE_MS_ABI
                           # No inline C library: every call goes to src/efi.
                           __NO_CTYPE)
# The firmware takes interrupts on our stack (no red zone), sets up no
# thread-local storage (no stack protector) and unwinds nothing. -Os keeps the
# C library headers from inlining their own internals.
target_compile_options(ms_efi_objects PRIVATE -Os -fpic -mno-red-zone -fno-stack-protector -fno-exceptions -fno-rtti
                       -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
                       -U_FORTIFY_SOURCE -fcf-protection=none)

# The string functions must not be compiled into calls of themselves. The
# formatter's implementation brings its own macros and internal names. Each
# is compiled on its own, outside the batches of the unity build.
set_source_files_properties(src/efi/libc.cpp PROPERTIES COMPILE_OPTIONS "-ffreestanding;-fno-builtin"
                            SKIP_UNITY_BUILD_INCLUSION ON)
set_source_files_properties(src/efi/stb_sprintf.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

set(_efi_so ${CMAKE_CURRENT_BINARY_DIR}/macstamp-efi.so)
set(MACSTAMP_EFI ${CMAKE_CURRENT_BINARY_DIR}/macstamp.efi)
add_custom_command(OUTPUT ${MACSTAMP_EFI}
  COMMAND ${EFI_LD} -nostdlib -znocombreloc -T ${GNU_EFI_LDS} -shared -Bsymbolic --no-undefined
          -L${_efi_libdir} ${GNU_EFI_CRT0} $<TARGET_OBJECTS:ms_efi_objects> -lefi -lgnuefi -o ${_efi_so}
  COMMAND ${EFI_OBJCOPY} -j .text -j .sdata -j .data -j .dynamic -j .dynsym -j .rel -j .rela -j .rel.* -j .rela.*
          -j .reloc --target efi-app-x86_64 --subsystem=10 ${_efi_so} ${MACSTAMP_EFI}
  DEPENDS ms_efi_objects $<TARGET_OBJECTS:ms_efi_objects>
  COMMENT "Linking the UEFI application macstamp.efi"
  COMMAND_EXPAND_LISTS VERBATIM)
add_custom_target(macstamp-efi DEPENDS ${MACSTAMP_EFI})
