# libpq, for the ledger on a PostgreSQL server (Debian libpq-dev).
find_path(LIBPQ_INCLUDE_DIR libpq-fe.h PATH_SUFFIXES postgresql)
find_library(LIBPQ_LIBRARY pq)
if(NOT LIBPQ_INCLUDE_DIR OR NOT LIBPQ_LIBRARY)
  message(FATAL_ERROR "libpq not found: install libpq-dev, or configure with -DMACSTAMP_POSTGRESQL=OFF")
endif()
add_library(libpq::pq UNKNOWN IMPORTED)
set_target_properties(libpq::pq PROPERTIES
  IMPORTED_LOCATION ${LIBPQ_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${LIBPQ_INCLUDE_DIR})

file(GLOB _pg_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/ledger/postgresql/*.cpp)
add_library(ms_ledger_pg STATIC ${_pg_src})
target_include_directories(ms_ledger_pg PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(ms_ledger_pg PUBLIC libpq::pq)
