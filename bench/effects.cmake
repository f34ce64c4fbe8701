# The output path's effects: the render chain per 512-frame block and the
# spectrum analysis, against a plain gain over the same buffer.
if(NOT TARGET pelorin_test_lv2)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/fixtures/lv2 ${PROJECT_BINARY_DIR}/tests/fixtures/lv2)
endif()
pelorin_add_bench(EffectsBench SOURCES EffectsBench.cpp LIBS pelorin_audio_effects pelorin_audio_dsp)
target_compile_definitions(EffectsBench PRIVATE PELORIN_TEST_LV2_PATH="${PELORIN_TEST_LV2_PATH}")
add_dependencies(EffectsBench pelorin_test_lv2)
