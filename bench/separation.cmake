# The separation engine's own cost around the model (see SeparationBench.cpp).
pelorin_add_bench(SeparationBench SOURCES SeparationBench.cpp
                  LIBS veltrum_separation pelorin_onnxruntime_testing)
target_include_directories(SeparationBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/separation)
target_compile_definitions(SeparationBench PRIVATE
  VELTRUM_SEPARATION_MODEL_SCRIPT="${PROJECT_SOURCE_DIR}/tests/engine/separation/make_separation_models.py")
