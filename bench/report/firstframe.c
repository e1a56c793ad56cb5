/* Start-up timing for the report: preloaded into the game (LD_PRELOAD), it notes when the first
 * frame with a lit pixel is handed to the screen's texture, measured from the moment given in
 * VARDELIN_T0 (CLOCK_REALTIME nanoseconds, taken just before the program was started), writes
 * the milliseconds to the file named by FIRSTFRAME_OUT and ends the process. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Texture SDL_Texture;
typedef struct SDL_Rect SDL_Rect;
typedef int (*UpdateTexture)(SDL_Texture*, const SDL_Rect*, const void*, int);
typedef int (*QueryTexture)(SDL_Texture*, uint32_t*, int*, int*, int*);

static int lit(SDL_Texture* texture, const void* pixels, int pitch) {
  QueryTexture query = (QueryTexture)dlsym(RTLD_NEXT, "SDL_QueryTexture");
  int w = 0, h = 0;
  if (!query || query(texture, NULL, NULL, &w, &h) != 0) return 0;
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = (const uint32_t*)((const char*)pixels + (size_t)y * pitch);
    for (int x = 0; x < w; ++x)
      if (row[x] & 0xFFFFFFu) return 1;
  }
  return 0;
}

int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
  static UpdateTexture real;
  if (!real) real = (UpdateTexture)dlsym(RTLD_NEXT, "SDL_UpdateTexture");
  const int result = real(texture, rect, pixels, pitch);
  if (!rect && lit(texture, pixels, pitch)) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const char* start = getenv("VARDELIN_T0");
    const char* out = getenv("FIRSTFRAME_OUT");
    if (start && out) {
      const double ms = ((double)now.tv_sec * 1e9 + now.tv_nsec - strtod(start, NULL)) / 1e6;
      FILE* f = fopen(out, "w");
      if (f) {
        fprintf(f, "%.1f\n", ms);
        fclose(f);
      }
    }
    _exit(0);
  }
  return result;
}
