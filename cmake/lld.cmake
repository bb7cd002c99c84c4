# The programs that are never shipped (tests, fuzz targets, benchmarks) link
# with lld where it is installed: a third of the time of the default linker,
# and each tree links forty-odd of them. The shipped programs keep the default
# linker. Include it in the directory of those programs.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld MACSTAMP_HAVE_LLD)
if(MACSTAMP_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
