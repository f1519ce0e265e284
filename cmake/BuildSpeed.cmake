# Build-speed settings. Each one is a speed-up only: on a machine without ccache, mold or lld the
# build is the same, only slower.
#
#   VELLORA_CCACHE       compile through ccache when it is installed
#   VELLORA_FAST_LINKER  link the test and benchmark programs with mold, else lld, when installed
#   VELLORA_UNITY_BUILD  compile each test program's files in a few larger units
option(VELLORA_CCACHE "Compile through ccache when it is installed" ON)
option(VELLORA_FAST_LINKER "Link test and benchmark programs with mold or lld when installed" ON)
option(VELLORA_UNITY_BUILD "Compile the test programs as unity builds" ON)

# The cache is keyed on paths relative to the checkout and not on the build folder, so a fresh
# clone in another folder (what CI builds) hits what the developer's own build stored. The
# sloppiness lets ccache cache compiles that use the precompiled headers, and headers generated
# by the configure step moments before the compile. The inode cache keeps each header's hash, so
# the large precompiled headers are not read again for every hit.
if(VELLORA_CCACHE)
  find_program(VELLORA_CCACHE_PROGRAM ccache)
  get_filename_component(launcher_name "${CMAKE_CXX_COMPILER_LAUNCHER}" NAME)
  if(VELLORA_CCACHE_PROGRAM AND (NOT CMAKE_CXX_COMPILER_LAUNCHER OR launcher_name STREQUAL "ccache"))
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_INODECACHE=true
      ${VELLORA_CCACHE_PROGRAM})
  endif()
endif()

# Linker options for the many test and benchmark programs (each links the whole core library and
# the sanitizer runtime); the shipped executable keeps its own link options.
set(VELLORA_FAST_LINK_OPTIONS "")
if(VELLORA_FAST_LINKER)
  include(CheckLinkerFlag)
  foreach(linker mold lld)
    check_linker_flag(CXX -fuse-ld=${linker} VELLORA_LINKER_${linker})
    if(VELLORA_LINKER_${linker})
      set(VELLORA_FAST_LINK_OPTIONS -fuse-ld=${linker})
      break()
    endif()
  endforeach()
endif()

# Files per unit in the test programs' unity builds: large enough to share the headers' cost,
# small enough that a change recompiles little and two cores stay busy.
set(VELLORA_TEST_UNITY_BATCH_SIZE 6 CACHE STRING "Test files compiled together in a unity build")
