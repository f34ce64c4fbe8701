# The effect panels: drawing the expert equalizer graph with the live spectrum.
if(PELORIN_WITH_QT)
  find_package(Qt6 REQUIRED COMPONENTS Gui Quick)
  pelorin_add_bench(ExpertGraphBench SOURCES ExpertGraphBench.cpp LIBS pelorin_ui_effects Qt6::Gui)
  set_tests_properties(ExpertGraphBenchSmoke PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
