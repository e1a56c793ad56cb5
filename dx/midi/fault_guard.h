// Runs C library code that may fault on a failed allocation (FluidSynth's SoundFont loader does)
// so that such a fault abandons the work instead of ending the process.
#pragma once

namespace dx {

// Calls work(data) on this thread. True when it returned; false when it faulted (SIGSEGV or
// SIGBUS on this thread inside it): its work is abandoned half done, so whatever it was making
// must be leaked, never used or freed. Only for C code: no C++ object with a destructor may
// live in the frames between this call and the fault. A fault outside a guarded call keeps its
// usual effect. Costs about what a function call does.
bool dxrunguarded(void (*work)(void*), void* data);

}  // namespace dx
