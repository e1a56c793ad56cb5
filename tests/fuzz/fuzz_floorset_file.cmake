vardelin_fuzzer(floorset_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/floorset_file_fuzz.cpp LIBS game_rules)
