# The program at rest and its way to the status item: the real `pelorin`
# beside a bare tray item, without a display and on a private X server with
# a tray (see IdleProgramBench.cpp). The smoke run counts 2 seconds, once.
if(PELORIN_WITH_QT AND TARGET pelorin)
  find_package(Qt6 REQUIRED COMPONENTS Widgets DBus)
  find_package(GTest REQUIRED)
  add_executable(BareTrayItem support/BareTrayItem.cpp)
  target_link_libraries(BareTrayItem PRIVATE Qt6::Widgets)

  add_executable(IdleProgramBench IdleProgramBench.cpp ${PROJECT_SOURCE_DIR}/tests/app/shell/support/TestStatusNotifierWatcher.h)
  target_link_libraries(IdleProgramBench PRIVATE Qt6::DBus GTest::gtest benchmark::benchmark)
  target_include_directories(IdleProgramBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/shell ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(IdleProgramBench PROPERTIES AUTOMOC ON)
  target_compile_definitions(IdleProgramBench PRIVATE PELORIN_PROGRAM="$<TARGET_FILE:pelorin>"
    BARE_TRAY_ITEM="$<TARGET_FILE:BareTrayItem>" PELORIN_DRIVER_BUNDLE_DIR="${PELORIN_DRIVER_BUNDLE}")
  add_dependencies(IdleProgramBench pelorin PelorinDriver BareTrayItem)
  add_test(NAME IdleProgramBenchSmoke COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with-xvfb
           $<TARGET_FILE:IdleProgramBench>)
  set_tests_properties(IdleProgramBenchSmoke PROPERTIES LABELS bench TIMEOUT 300
    ENVIRONMENT "PELORIN_IDLE_BENCH_SECONDS=2;PELORIN_IDLE_BENCH_ROUNDS=1")
endif()
