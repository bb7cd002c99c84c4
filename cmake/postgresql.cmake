# libpq, for the ledger on a PostgreSQL server (Debian libpq-dev). Debian has
# no usable static libpq (its archive needs static GSSAPI and TLS libraries),
# so a build with it links macstamp dynamically.
find_path(LIBPQ_INCLUDE_DIR libpq-fe.h PATH_SUFFIXES postgresql)
find_library(LIBPQ_LIBRARY NAMES libpq.so pq)
if(NOT LIBPQ_INCLUDE_DIR OR NOT LIBPQ_LIBRARY)
  message(FATAL_ERROR "libpq not found: install libpq-dev, or configure with -DMACSTAMP_POSTGRESQL=OFF")
endif()
add_library(libpq::pq UNKNOWN IMPORTED)
set_target_properties(libpq::pq PROPERTIES
  IMPORTED_LOCATION ${LIBPQ_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${LIBPQ_INCLUDE_DIR})
