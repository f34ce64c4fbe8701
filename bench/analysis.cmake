pelorin_add_bench(SongAnalysisBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SongAnalysisBench.cpp LIBS veltrum_analysis)
