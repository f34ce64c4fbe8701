# Warnings on everywhere, never as errors; ccache when the machine has it.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Unity builds: each target's sources compile in batches, so the Qt, Boost
# and test-framework headers are read once per batch instead of once per
# file.
if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

# lld links the two hundred test programs several times faster than the
# default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" PELORIN_HAVE_LLD)
if(PELORIN_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()
# Line tables only: backtraces and sanitizer reports keep their files and
# lines, and the build costs about a third less than with full debug
# information (types and variables).
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
# The sanitizer builds exist for their tests only: -Og keeps them fast enough
# to run and compiles far faster than -O2 or even -O1 (the instrumentation
# makes optimising dearer).
if(PELORIN_SANITIZE)
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-Og -g1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-Og -g1 -DNDEBUG")
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

if(PELORIN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(PELORIN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT PELORIN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "PELORIN_SANITIZE must be empty, 'address' or 'thread'")
endif()
