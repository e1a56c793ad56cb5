vardelin_fuzzer(floorset_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/floorset_text_fuzz.cpp LIBS game_rules)
