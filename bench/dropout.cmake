# Silent gaps in the speakers' WAV while the real program plays the default
# tone, on an idle and on a saturated machine (see DropoutBench.cpp). The
# smoke run plays a few seconds; `make bench` a minute each (scaled to gaps
# per ten minutes); PELORIN_DROPOUT_SECONDS=600 makes it a ten-minute soak.
if(TARGET pelorin AND TARGET PelorinDriver)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(DROPOUT_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  pelorin_add_bench(DropoutBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/DropoutBench.cpp LIBS PkgConfig::DROPOUT_SNDFILE)
  target_compile_definitions(DropoutBench PRIVATE PELORIN_PROGRAM="$<TARGET_FILE:pelorin>"
                             PELORIN_DRIVER_BUNDLE="${PELORIN_DRIVER_BUNDLE}")
  add_dependencies(DropoutBench pelorin PelorinDriver)
  set_tests_properties(DropoutBenchSmoke PROPERTIES ENVIRONMENT PELORIN_DROPOUT_SECONDS=4)
endif()
