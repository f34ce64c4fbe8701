# The output path's effects: the engine's render path per 512-frame block
# with and without them, and the spectrum analysis, against a plain gain over
# the same buffer.
if(NOT TARGET pelorin_test_lv2)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/fixtures/lv2 ${PROJECT_BINARY_DIR}/tests/fixtures/lv2)
endif()
# The effect host and the spectrum analyser are the engine's Qt objects.
if(TARGET pelorin_audio_effect_models)
  pelorin_add_bench(EffectsBench SOURCES EffectsBench.cpp
                    LIBS pelorin_audio_effect_models pelorin_audio_render pelorin_audio_dsp)
  target_include_directories(EffectsBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/audio)
  target_compile_definitions(EffectsBench PRIVATE PELORIN_TEST_LV2_PATH="${PELORIN_TEST_LV2_PATH}")
  add_dependencies(EffectsBench pelorin_test_lv2)
endif()
