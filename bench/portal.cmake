# Screen capture of a desktop-chosen source needs a PipeWire server: the
# smoke run gets a private one and records one second.
if(PELORIN_WITH_QT)
  add_executable(PortalCaptureBench PortalCaptureBench.cpp)
  target_include_directories(PortalCaptureBench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(PortalCaptureBench PRIVATE pelorin_recording_screen pelorin_test_video_source
    benchmark::benchmark)
  add_test(NAME PortalCaptureBenchSmoke COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with-wayland-desktop
           $<TARGET_FILE:PortalCaptureBench> --benchmark_filter=/1/)
  set_tests_properties(PortalCaptureBenchSmoke PROPERTIES LABELS bench TIMEOUT 300)
endif()
