# The driver's I/O operations against a plain copy of the same block.
pelorin_add_bench(DriverIOBench SOURCES DriverIOBench.cpp LIBS pelorin_plugin_interface pelorin_ring_layout ${CMAKE_DL_LIBS})
target_compile_definitions(DriverIOBench PRIVATE PELORIN_DRIVER_LIBRARY="$<TARGET_FILE:PelorinDriver>")
add_dependencies(DriverIOBench PelorinDriver)
