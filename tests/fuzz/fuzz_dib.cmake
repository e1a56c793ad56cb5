vardelin_fuzzer(dib SOURCES ${CMAKE_CURRENT_LIST_DIR}/dib_fuzz.cpp LIBS dx)
