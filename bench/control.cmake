# Control-server requests a second with 8 clients, against a bare answering
# server in the same run, and a probe's wait under a crowd (see
# ControlServerBench.cpp).
if(PELORIN_WITH_QT)
  pelorin_add_bench(ControlServerBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ControlServerBench.cpp
                    LIBS pelorin_shell_control)
  target_include_directories(ControlServerBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/shell/control)
endif()
