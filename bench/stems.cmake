# The live separator's render side and its work around the model (see
# LiveSeparatorBench.cpp).
pelorin_add_bench(LiveSeparatorBench SOURCES LiveSeparatorBench.cpp LIBS pelorin_stems_live)
