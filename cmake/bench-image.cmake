# The bootable bench image, macstamp-bench.iso in the build directory:
#   cmake --build <build> --target bench-image
# Not part of the default build: it fetches a Debian kernel package once.
set(MACSTAMP_BENCH_ISO ${PROJECT_BINARY_DIR}/macstamp-bench.iso)

set(_image_programs macstamp macstamp-sim)
if(TARGET macstamp-ledger)
  list(APPEND _image_programs macstamp-ledger)
endif()
set(_image_files)
foreach(_p ${_image_programs})
  list(APPEND _image_files $<TARGET_FILE:${_p}>)
endforeach()
file(GLOB_RECURSE _image_inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/image/*
     ${PROJECT_SOURCE_DIR}/docs/*.1 ${PROJECT_SOURCE_DIR}/examples/*.eep)
list(APPEND _image_inputs ${PROJECT_SOURCE_DIR}/scripts/kernel.sh ${PROJECT_SOURCE_DIR}/scripts/kernel-files.sh
     ${PROJECT_SOURCE_DIR}/scripts/source-date.sh)

add_custom_command(OUTPUT ${MACSTAMP_BENCH_ISO}
  COMMAND bash ${PROJECT_SOURCE_DIR}/image/build.sh ${MACSTAMP_BENCH_ISO}
          ${PROJECT_BINARY_DIR}/bench-image ${MACSTAMP_MAN_DIR} ${_image_files}
  DEPENDS ${_image_programs} ${_image_inputs} ${PROJECT_SOURCE_DIR}/scripts/copy-elf.sh
  COMMENT "Building the bootable bench image macstamp-bench.iso"
  VERBATIM USES_TERMINAL)
add_custom_target(bench-image DEPENDS ${MACSTAMP_BENCH_ISO})
