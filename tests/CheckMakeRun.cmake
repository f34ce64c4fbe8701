# Fails when `make run` would build more than the program, its driver bundle
# and its engine (a newcomer waits for every test and benchmark to compile
# before the program starts), or less than those. Reads what `make -n run`
# would do, and every command Ninja would run from scratch for the targets it
# names. -DSOURCE: the source folder; -DBUILD: a Ninja build folder.
find_program(MAKE_PROGRAM make REQUIRED)
find_program(NINJA_PROGRAM ninja REQUIRED)
execute_process(COMMAND ${MAKE_PROGRAM} -n -C ${SOURCE} run BUILD=${BUILD} JOBS=1
                OUTPUT_VARIABLE plan RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make -n run failed")
endif()
string(REGEX MATCH "cmake --build [^\n]*" build_line "${plan}")
if(NOT build_line)
  message(FATAL_ERROR "make run builds nothing:\n${plan}")
endif()
if(NOT build_line MATCHES "--target ")
  message(FATAL_ERROR "make run builds every target: ${build_line}")
endif()
string(REGEX REPLACE ".*--target +" "" targets "${build_line}")
separate_arguments(targets UNIX_COMMAND "${targets}")

execute_process(COMMAND ${NINJA_PROGRAM} -C ${BUILD} -t commands ${targets}
                OUTPUT_VARIABLE commands RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ninja knows no targets ${targets}")
endif()
# A test's or benchmark's source compiled, or anything built into their folders.
string(REGEX MATCH "(-c|-o) ([^ \n]*/)?(tests|bench)/[^ \n]*" stray "${commands}")
if(stray)
  message(FATAL_ERROR "make run (${targets}) builds a test or benchmark: ${stray}")
endif()
foreach(needed "-o app/pelorin " "PelorinDriver.driver/Contents/Linux/PelorinDriver.so" "-o engine/cli/veltrum ")
  string(FIND "${commands}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "make run (${targets}) does not build what it runs: no \"${needed}\"")
  endif()
endforeach()
string(REGEX MATCHALL "\n" lines "${commands}")
list(LENGTH lines count)
message(STATUS "make run: ${targets}, ${count} commands")
