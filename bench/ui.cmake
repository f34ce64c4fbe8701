# The views: painting one spectrum frame.
if(PELORIN_WITH_QT)
  find_package(Qt6 REQUIRED COMPONENTS Gui Quick)
  pelorin_add_bench(SpectrumPaintBench SOURCES SpectrumPaintBench.cpp LIBS pelorin_ui_panels Qt6::Gui)
  set_tests_properties(SpectrumPaintBenchSmoke PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
