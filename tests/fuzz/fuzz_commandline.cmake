vardelin_fuzzer(commandline SOURCES ${CMAKE_CURRENT_LIST_DIR}/commandline_fuzz.cpp LIBS game)
