// Included before the code of a file that is built for AVX2, with avx2_end.h after it: the
// functions between the two are compiled for AVX2, and only they, so no inline function of a
// header included earlier is ever taken in an AVX2 form elsewhere. No include guard: each
// AVX2 file opens and closes its own stretch.
#if defined(__clang__)
// A standard function declared again in the stretch, after its definition, keeps its plain
// form: what clang warns of here is what is wanted.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wignored-attributes"
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
