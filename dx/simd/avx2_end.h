// Closes the stretch of code built for AVX2 that avx2_begin.h opened.
#if defined(__clang__)
#pragma clang attribute pop
#pragma clang diagnostic pop
#else
#pragma GCC pop_options
#endif
