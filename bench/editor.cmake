if(PELORIN_WITH_QT)
  pelorin_add_bench(EditorExportBench SOURCES EditorExportBench.cpp LIBS pelorin_editor_core)
  # The smoke run only checks that it works: a one-second source.
  set_tests_properties(EditorExportBenchSmoke PROPERTIES ENVIRONMENT PELORIN_BENCH_SECONDS=1)
endif()
