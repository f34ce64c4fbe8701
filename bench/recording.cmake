# The recording tap on the render thread and the asset writer's encoding.
pelorin_add_bench(RecordingBench SOURCES RecordingBench.cpp LIBS pelorin_recording_tap)
if(TEST RecordingBenchSmoke)
  set_tests_properties(RecordingBenchSmoke PROPERTIES ENVIRONMENT PELORIN_BENCH_ENCODE_SECONDS=1)
endif()
