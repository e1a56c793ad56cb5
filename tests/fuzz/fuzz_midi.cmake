vardelin_fuzzer(midi SOURCES ${CMAKE_CURRENT_LIST_DIR}/midi_fuzz.cpp LIBS dx)
