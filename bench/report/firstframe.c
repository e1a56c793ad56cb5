/* Start-up timing for the report: preloaded into the game (LD_PRELOAD), it notes when the first
 * frame with a lit pixel is handed to the screen (the renderer's texture, or the window's own
 * pixels sent to the window system), measured from the moment given in VARDELIN_T0
 * (CLOCK_REALTIME nanoseconds, taken just before the program was started), writes the
 * milliseconds to the file named by FIRSTFRAME_OUT and ends the process. */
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
typedef struct SDL_Window SDL_Window;
typedef int (*UpdateWindowSurfaceRects)(SDL_Window*, const SDL_Rect*, int);
typedef int (*UpdateWindowSurface)(SDL_Window*);

/* The leading fields of SDL2's SDL_Surface, which are part of its stable interface. */
typedef struct {
  uint32_t flags;
  void* format;
  int w, h;
  int pitch;
  void* pixels;
} SurfaceHead;
typedef SurfaceHead* (*GetWindowSurface)(SDL_Window*);

static int litRows(const void* pixels, int pitch, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = (const uint32_t*)((const char*)pixels + (size_t)y * pitch);
    for (int x = 0; x < w; ++x)
      if (row[x] & 0xFFFFFFu) return 1;
  }
  return 0;
}

static int lit(SDL_Texture* texture, const void* pixels, int pitch, const SDL_Rect* rect) {
  QueryTexture query = (QueryTexture)dlsym(RTLD_NEXT, "SDL_QueryTexture");
  int w = 0, h = 0;
  if (!query || query(texture, NULL, NULL, &w, &h) != 0) return 0;
  if (rect) {
    const int* r = (const int*)rect; /* x, y, w, h */
    w = r[2];
    h = r[3];
  }
  return litRows(pixels, pitch, w, h);
}

/* The window's own pixels, 32 bits each: lit anywhere. */
static int windowLit(SDL_Window* window) {
  GetWindowSurface get = (GetWindowSurface)dlsym(RTLD_NEXT, "SDL_GetWindowSurface");
  SurfaceHead* surface = get ? get(window) : NULL;
  return surface && surface->pixels && litRows(surface->pixels, surface->pitch, surface->w, surface->h);
}

static void noteAndEnd(void);

int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
  static UpdateTexture real;
  if (!real) real = (UpdateTexture)dlsym(RTLD_NEXT, "SDL_UpdateTexture");
  const int result = real(texture, rect, pixels, pitch);
  if (lit(texture, pixels, pitch, rect)) noteAndEnd();
  return result;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
  static UpdateWindowSurfaceRects real;
  if (!real) real = (UpdateWindowSurfaceRects)dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
  const int result = real(window, rects, count);
  if (windowLit(window)) noteAndEnd();
  return result;
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
  static UpdateWindowSurface real;
  if (!real) real = (UpdateWindowSurface)dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
  const int result = real(window);
  if (windowLit(window)) noteAndEnd();
  return result;
}

static void noteAndEnd(void) {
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
