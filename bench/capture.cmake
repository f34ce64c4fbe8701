# Screen capture needs an X server: the smoke run gets a private Xvfb and
# records one second of each case.
if(PELORIN_WITH_QT)
  add_executable(ScreenCaptureBench ScreenCaptureBench.cpp)
  target_link_libraries(ScreenCaptureBench PRIVATE pelorin_recording_screen benchmark::benchmark)
  add_test(NAME ScreenCaptureBenchSmoke COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with-xvfb
           $<TARGET_FILE:ScreenCaptureBench> --benchmark_filter=/1/)
  set_tests_properties(ScreenCaptureBenchSmoke PROPERTIES LABELS bench TIMEOUT 300)
endif()
