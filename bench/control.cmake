# Control-server requests a second on loopback, with a bare connect/close as
# the baseline (see ControlServerBench.cpp).
if(PELORIN_WITH_QT)
  pelorin_add_bench(ControlServerBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ControlServerBench.cpp
                    LIBS pelorin_shell_control)
endif()
