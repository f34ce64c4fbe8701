# Health checks a second on loopback against a running engine server, with a
# bare connect/close as the baseline (see VeltrumServerBench.cpp).
pelorin_add_bench(VeltrumServerBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/VeltrumServerBench.cpp
                  LIBS veltrum_cli_testing veltrum_separation)
# The engine program's whole-process time and memory on a 4-minute song,
# beside ffmpeg and sox on the same file (see VeltrumProcessBench.cpp).
pelorin_add_bench(VeltrumProcessBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/VeltrumProcessBench.cpp
                  LIBS veltrum_cli_testing veltrum_separation)
