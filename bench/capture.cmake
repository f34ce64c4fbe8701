# Screen capture needs an X server: the smoke run gets a private Xvfb and
# records one second of each case (ffmpeg, the peer, is in the media list).
if(PELORIN_WITH_QT)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(XCB_BENCH REQUIRED IMPORTED_TARGET xcb)
  add_executable(ScreenCaptureBench ScreenCaptureBench.cpp support/MovingScene.cpp)
  target_include_directories(ScreenCaptureBench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(ScreenCaptureBench PRIVATE pelorin_recording_screen PkgConfig::XCB_BENCH benchmark::benchmark)
  add_test(NAME ScreenCaptureBenchSmoke COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with-xvfb
           $<TARGET_FILE:ScreenCaptureBench> --benchmark_filter=/1/)
  set_tests_properties(ScreenCaptureBenchSmoke PROPERTIES LABELS bench TIMEOUT 300)
endif()
