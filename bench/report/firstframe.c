/* Start-up timing for the report: preloaded into the game (LD_PRELOAD), it notes when the first
 * frame with a lit pixel is handed to the screen (the renderer's texture, the window's own
 * pixels through SDL, or an image sent to the X server straight), measured from the moment given in VARDELIN_T0
 * (CLOCK_REALTIME nanoseconds, taken just before the program was started), writes the
 * milliseconds to the file named by FIRSTFRAME_OUT and ends the process. With FIRSTFRAME_STEPS
 * set it also writes there the steps of the start as "name thread start end" lines (ms from
 * VARDELIN_T0): the libraries loaded (this library's constructor), and the first call of each
 * costly service the program starts (SDL's video and audio, the window, fontconfig, the
 * synthesizer and its SoundFont). */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

static double sinceStart(void) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const char* start = getenv("VARDELIN_T0");
  return start ? ((double)now.tv_sec * 1e9 + now.tv_nsec - strtod(start, NULL)) / 1e6 : 0.0;
}

/* The first call of each service: when it began and ended, and whether on the main thread. */
enum { maxSteps = 16 };
static struct {
  const char* name;
  double start, end;
  int main;
} steps[maxSteps];
static int stepCount;
static pthread_mutex_t stepLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_t mainThread;

static int stepBegin(const char* name) {
  pthread_mutex_lock(&stepLock);
  int index = stepCount < maxSteps ? -1 : -2;
  for (int i = 0; i < stepCount; ++i)
    if (strcmp(steps[i].name, name) == 0) index = -2;  /* only the first call counts */
  if (index == -1) {
    index = stepCount++;
    steps[index].name = name;
    steps[index].start = sinceStart();
    steps[index].end = -1;
    steps[index].main = pthread_equal(pthread_self(), mainThread);
  }
  pthread_mutex_unlock(&stepLock);
  return index;
}

static void stepEnd(int index) {
  if (index < 0) return;
  pthread_mutex_lock(&stepLock);
  steps[index].end = sinceStart();
  pthread_mutex_unlock(&stepLock);
}

__attribute__((constructor)) static void loaded(void) {
  mainThread = pthread_self();
  stepEnd(stepBegin("libraries loaded"));
}

/* FORWARD(result type, name, (parameters), (arguments)): the call, noted the first time. */
#define FORWARD(type, name, params, args)                                   \
  type name params {                                                        \
    static type(*real) params;                                              \
    if (!real) real = (type(*) params)dlsym(RTLD_NEXT, #name);              \
    const int step = stepBegin(#name);                                      \
    type result_ = real args;                                               \
    stepEnd(step);                                                          \
    return result_;                                                         \
  }

/* SDL's video and audio start apart, each its own step. */
int SDL_InitSubSystem(uint32_t flags) {
  static int (*real)(uint32_t);
  if (!real) real = (int (*)(uint32_t))dlsym(RTLD_NEXT, "SDL_InitSubSystem");
  const int step = stepBegin(flags & 0x10u ? "SDL_InitSubSystem(audio)"
                             : flags & 0x20u ? "SDL_InitSubSystem(video)" : "SDL_InitSubSystem(other)");
  const int result = real(flags);
  stepEnd(step);
  return result;
}
FORWARD(SDL_Window*, SDL_CreateWindow, (const char* t, int x, int y, int w, int h, uint32_t f), (t, x, y, w, h, f))
/* The first substitution loads fontconfig's configuration and caches. */
FORWARD(int, FcConfigSubstitute, (void* config, void* pattern, int kind), (config, pattern, kind))
FORWARD(void*, new_fluid_synth, (void* settings), (settings))
FORWARD(int, fluid_synth_sfload, (void* synth, const char* path, int reset), (synth, path, reset))
FORWARD(uint32_t, SDL_OpenAudioDevice, (const char* d, int capture, const void* want, void* have, int changes),
        (d, capture, want, have, changes))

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

/* Waits until the X server has taken what was sent (as SDL's own update does). */
static void syncServer(Display* display) {
  int (*sync)(Display*, Bool) = (int (*)(Display*, Bool))dlsym(RTLD_DEFAULT, "XSync");
  if (sync) sync(display, False);
}

/* An image of a whole frame sent to the X server (at least the game's 640 x 480, so not a
 * cursor's image, which Xcursor sends the same way), 32 bits a pixel: lit anywhere in the part sent. */
static int imageLit(const XImage* image, int x, int y, unsigned w, unsigned h) {
  if (!image || !image->data || image->bits_per_pixel != 32 || image->width < 640 || image->height < 480 || x < 0 ||
      y < 0 || x + (int)w > image->width || y + (int)h > image->height)
    return 0;
  return litRows(image->data + (size_t)y * image->bytes_per_line + 4 * (size_t)x, image->bytes_per_line, (int)w,
                 (int)h);
}

Bool XShmPutImage(Display* display, Drawable d, GC gc, XImage* image, int sx, int sy, int dx, int dy, unsigned w,
                  unsigned h, Bool sendEvent) {
  static Bool (*real)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool);
  if (!real) real = (Bool(*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool))dlsym(
                 RTLD_NEXT, "XShmPutImage");
  const Bool result = real(display, d, gc, image, sx, sy, dx, dy, w, h, sendEvent);
  if (imageLit(image, sx, sy, w, h)) {
    syncServer(display);
    noteAndEnd();
  }
  return result;
}

int XPutImage(Display* display, Drawable d, GC gc, XImage* image, int sx, int sy, int dx, int dy, unsigned w,
              unsigned h) {
  static int (*real)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
  if (!real) real = (int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned))dlsym(
                 RTLD_NEXT, "XPutImage");
  const int result = real(display, d, gc, image, sx, sy, dx, dy, w, h);
  if (imageLit(image, sx, sy, w, h)) {
    syncServer(display);
    noteAndEnd();
  }
  return result;
}

static void noteAndEnd(void) {
  const double ms = sinceStart();
  const char* out = getenv("FIRSTFRAME_OUT");
  if (getenv("VARDELIN_T0") && out) {
    FILE* f = fopen(out, "w");
    if (f) {
      fprintf(f, "%.1f\n", ms);
      fclose(f);
    }
  }
  const char* stepsOut = getenv("FIRSTFRAME_STEPS");
  if (stepsOut && *stepsOut) {
    FILE* f = fopen(stepsOut, "w");
    if (f) {
      pthread_mutex_lock(&stepLock);
      for (int i = 0; i < stepCount; ++i)
        fprintf(f, "%s %s %.1f %.1f\n", steps[i].name, steps[i].main ? "main" : "other", steps[i].start,
                steps[i].end);
      pthread_mutex_unlock(&stepLock);
      fclose(f);
    }
  }
  _exit(0);
}
