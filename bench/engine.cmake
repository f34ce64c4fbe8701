# The output render path of the audio engine.
pelorin_add_bench(EngineRenderBench SOURCES EngineRenderBench.cpp LIBS pelorin_audio_render)
target_include_directories(EngineRenderBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/audio)
