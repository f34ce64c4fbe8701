# Applications playing through the real program on a private PipeWire
# server: a click's latency through Pelorin against the same click played
# straight to the speakers, and the program's CPU beside the server's (see
# PipeWirePlaybackBench.cpp). The smoke run plays 6 clicks a path and
# counts 3 seconds of CPU.
if(TARGET pelorin AND TARGET PelorinDriver)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PW_BENCH_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  find_package(nlohmann_json REQUIRED)
  add_executable(PipeWirePlaybackBench PipeWirePlaybackBench.cpp support/ClickListener.cpp)
  target_include_directories(PipeWirePlaybackBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(PipeWirePlaybackBench PRIVATE pelorin_pipewire PkgConfig::PW_BENCH_SNDFILE
    nlohmann_json::nlohmann_json benchmark::benchmark)
  target_compile_definitions(PipeWirePlaybackBench PRIVATE PELORIN_PROGRAM="$<TARGET_FILE:pelorin>"
    PELORIN_DRIVER_BUNDLE_DIR="${PELORIN_DRIVER_BUNDLE}"
    PELORIN_WITH_PIPEWIRE="${PROJECT_SOURCE_DIR}/tests/support/with-pipewire")
  add_dependencies(PipeWirePlaybackBench pelorin PelorinDriver)
  add_test(NAME PipeWirePlaybackBenchSmoke COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with-pipewire
           $<TARGET_FILE:PipeWirePlaybackBench>)
  # A case that cannot measure (no click through Pelorin reaches the
  # speakers, say) fails the smoke run.
  set_tests_properties(PipeWirePlaybackBenchSmoke PROPERTIES LABELS bench TIMEOUT 300
    ENVIRONMENT "PELORIN_PW_BENCH_CLICKS=6;PELORIN_PW_BENCH_SECONDS=3" FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
endif()
