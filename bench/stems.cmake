# The live separator's render side and its work around the model (see
# LiveSeparatorBench.cpp).
pelorin_add_bench(LiveSeparatorBench SOURCES LiveSeparatorBench.cpp LIBS pelorin_stems_live)

# The Stem Studio's three runs of a song with the real engine (see
# StemStudioBench.cpp); its smoke run uses a 10-second song.
if(PELORIN_WITH_QT)
  add_executable(StemStudioBench StemStudioBench.cpp)
  target_link_libraries(StemStudioBench PRIVATE pelorin_stems_studio pelorin_onnxruntime_testing benchmark::benchmark)
  target_include_directories(StemStudioBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/stems)
  add_dependencies(StemStudioBench veltrum)
  target_compile_definitions(StemStudioBench PRIVATE
    VELTRUM_EXECUTABLE="$<TARGET_FILE:veltrum>"
    VELTRUM_SEPARATION_MODEL_SCRIPT="${PROJECT_SOURCE_DIR}/tests/engine/separation/make_separation_models.py")
  add_test(NAME StemStudioBenchSmoke COMMAND StemStudioBench)
  set_tests_properties(StemStudioBenchSmoke PROPERTIES LABELS bench TIMEOUT 300
    ENVIRONMENT PELORIN_BENCH_SONG_SECONDS=10)
endif()
