# The recording tap on the render thread and the asset writer's encoding.
pelorin_add_bench(RecordingBench SOURCES RecordingBench.cpp LIBS pelorin_recording_tap)
if(TEST RecordingBenchSmoke)
  set_tests_properties(RecordingBenchSmoke PROPERTIES ENVIRONMENT PELORIN_BENCH_ENCODE_SECONDS=1)
endif()
# How far a screen take's sound moves against its picture, idle and beside
# stress-ng (see SoundOnPictureBench.cpp); the smoke run takes a few idle
# seconds on a private X server.
if(PELORIN_WITH_QT AND TARGET PelorinDriver)
  add_executable(SoundOnPictureBench ${CMAKE_CURRENT_LIST_DIR}/SoundOnPictureBench.cpp)
  target_include_directories(SoundOnPictureBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/recording
    ${PROJECT_SOURCE_DIR}/tests/app/audio ${PROJECT_SOURCE_DIR}/tests/platform/audio/hal)
  target_link_libraries(SoundOnPictureBench PRIVATE pelorin_audio_engine pelorin_recording_screen pelorin_test_x11
    benchmark::benchmark)
  target_compile_definitions(SoundOnPictureBench PRIVATE PELORIN_DRIVER_BUNDLE_DIR="${PELORIN_DRIVER_BUNDLE}")
  add_dependencies(SoundOnPictureBench PelorinDriver)
  add_test(NAME SoundOnPictureBenchSmoke COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with-xvfb
           $<TARGET_FILE:SoundOnPictureBench> --benchmark_filter=saturated:0)
  set_tests_properties(SoundOnPictureBenchSmoke PROPERTIES LABELS bench TIMEOUT 300
    ENVIRONMENT "PELORIN_SYNC_SECONDS=4;QT_QPA_PLATFORM=offscreen")
endif()
