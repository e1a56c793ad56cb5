// Drives a window on a real X server for the tests, by what its picture shows rather than by
// time: finds a process's window once it is on the screen at its size, presses keys (XTest,
// to the window given the input focus) or holds one until the picture shows the expected
// change, waits for a picture, walks the game's mage cell by cell, moves the pointer, or asks
// the window to close as a window manager does. Run without arguments for the usage.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: xdrive WINDOW COMMAND...   (WINDOW: an id, or root)\n"
    "  find PID TITLE [WxH]      (WINDOW root) wait for a window of process PID (any: any\n"
    "                            process) on the screen whose name starts with TITLE, at that\n"
    "                            size; print its id, place and size: ID X Y W H\n"
    "  key KEY...                give the window the input focus, press and let go each key\n"
    "                            (KEY: a key name such as F4, m or BackSpace, with modifiers\n"
    "                            before it: shift+BackSpace, ctrl+..., alt+...)\n"
    "  hold KEY CONDITION... [then CONDITION...]\n"
    "                            press KEY, let go once the conditions hold; then wait for\n"
    "                            the conditions after 'then' ('changed' from that moment)\n"
    "  wait CONDITION...         wait until the conditions hold\n"
    "  save FILE [CONDITION...]  once the conditions hold, write that picture to FILE (PPM)\n"
    "  move KEY X Y TX TY        the mage from cell (X,Y) to (TX,TY): one cell exactly, or a\n"
    "                            walk (kicks included) that ends against something at (TX,TY)\n"
    "  close                     ask the window to close (WM_DELETE_WINDOW)\n"
    "  mean                      print the picture's mean brightness, 0 to 255\n"
    "  pointer [X Y]             (WINDOW root) move the pointer there and wait until it is;\n"
    "                            print where it is: X Y\n"
    "conditions (all must hold; 'or' separates alternatives, the one that held is printed):\n"
    "  floor:X,Y  busy:X,Y       a board cell shows the bare floor / anything else\n"
    "  floors:N                  at least N board cells show the bare floor\n"
    "  changed:N                 N pixels differ from the picture when the command began\n"
    "  steady:MS [@X,Y,W,H]      no pixel (in the area) has changed for MS milliseconds\n"
    "  after:MS                  MS milliseconds have passed since the command began (the\n"
    "                            key was pressed; after 'then', since it was let go)\n"
    "  bright:N  dim:N           the mean brightness is at least N / below N\n"
    "  gone                      the window no longer exists\n"
    "  white:N shadow:N orange:N bar:N [@X,Y,W,H]   pixels of that colour (in the area)\n"
    "  light:N [@X,Y,W,H]        pixels brighter than middle grey (in the area)\n"
    "  rgb:RRGGBB@X,Y            one pixel's colour\n"
    "  same:FILE@X,Y,W,H[,U,V]   the area shows what the picture saved in FILE shows in the\n"
    "                            area of that size at (U,V), by default at (X,Y)\n"
    "  N may end in % (of the area). A command gives up after 120 s, saying why.\n";

constexpr double deadlineSeconds = 120;
constexpr auto pollInterval = std::chrono::milliseconds(3);

// The game's board: 20 x 14 cells of 32 pixels under a 32-pixel status bar, in a 640 x 480
// picture.
constexpr int cellSize = 32, boardTop = 32, boardWidth = 20, boardHeight = 14;

using Clock = std::chrono::steady_clock;

int lastXError = 0;
int onXError(Display*, XErrorEvent* e) {
  lastXError = e->error_code;
  return 0;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row
  uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

int red(uint32_t c) { return int(c >> 16 & 0xFF); }
int green(uint32_t c) { return int(c >> 8 & 0xFF); }
int blue(uint32_t c) { return int(c & 0xFF); }

unsigned shiftOf(unsigned long mask) {
  unsigned s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

enum class Grab { ok, unviewable, gone };

Grab grab(Display* display, Window window, Picture& out) {
  lastXError = 0;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || lastXError == BadWindow)
    return Grab::gone;
  if (attributes.map_state != IsViewable) return Grab::unviewable;
  XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                            unsigned(attributes.height), AllPlanes, ZPixmap);
  XSync(display, False);
  if (!image)
    return lastXError == BadWindow || lastXError == BadDrawable ? Grab::gone : Grab::unviewable;
  out.width = image->width;
  out.height = image->height;
  out.rgb.resize(size_t(out.width) * size_t(out.height));
  const unsigned rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask),
                 bs = shiftOf(image->blue_mask);
  const bool plain = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                     image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
  for (int y = 0; y < out.height; ++y) {
    if (plain) {  // the usual 24-bit screen: the pixels are already 0x..RRGGBB
      const auto* row = reinterpret_cast<const uint32_t*>(
          image->data + size_t(y) * size_t(image->bytes_per_line));
      for (int x = 0; x < out.width; ++x)
        out.rgb[size_t(y) * size_t(out.width) + size_t(x)] = row[x] & 0xFFFFFF;
      continue;
    }
    for (int x = 0; x < out.width; ++x) {
      const unsigned long p = image->bits_per_pixel == 32
                                  ? reinterpret_cast<const uint32_t*>(
                                        image->data + size_t(y) * size_t(image->bytes_per_line))[x]
                                  : XGetPixel(image, x, y);
      // Channels wider or narrower than 8 bits are brought to 8.
      auto channel = [&](unsigned long mask, unsigned shift) {
        const unsigned long top = mask >> shift;
        return top ? uint32_t(((p & mask) >> shift) * 255 / top) : 0u;
      };
      out.rgb[size_t(y) * size_t(out.width) + size_t(x)] = channel(image->red_mask, rs) << 16 |
                                                           channel(image->green_mask, gs) << 8 |
                                                           channel(image->blue_mask, bs);
    }
  }
  XDestroyImage(image);
  return Grab::ok;
}

// The board's cells as hashes, and the bare floor's hash (the picture most inner cells show).
struct Board {
  bool valid = false;
  uint64_t cell[boardHeight][boardWidth] = {};
  uint64_t floor = 0;
  bool isFloor(int x, int y) const { return valid && cell[y][x] == floor; }
  int floors() const {
    int n = 0;
    for (int y = 0; y < boardHeight; ++y)
      for (int x = 0; x < boardWidth; ++x) n += isFloor(x, y);
    return n;
  }
};

Board boardOf(const Picture& p) {
  Board b;
  if (p.width != 640 || p.height != 480) return b;
  for (int y = 0; y < boardHeight; ++y) {
    for (int x = 0; x < boardWidth; ++x) {
      uint64_t h = 1469598103934665603ull;
      for (int row = 0; row < cellSize; ++row)
        for (int col = 0; col < cellSize; ++col)
          h = (h ^ p.at(x * cellSize + col, boardTop + y * cellSize + row)) * 1099511628211ull;
      b.cell[y][x] = h;
    }
  }
  int best = 0;
  for (int y = 1; y < boardHeight - 1; ++y) {
    for (int x = 1; x < boardWidth - 1; ++x) {
      int same = 0;
      for (int v = 1; v < boardHeight - 1; ++v)
        for (int u = 1; u < boardWidth - 1; ++u) same += b.cell[v][u] == b.cell[y][x];
      if (same > best) {
        best = same;
        b.floor = b.cell[y][x];
      }
    }
  }
  b.valid = true;
  return b;
}

// The board as text: '.' bare floor, '#' anything else.
std::string boardMap(const Board& b) {
  if (!b.valid) return "  (the picture is not 640 x 480: no board)\n";
  std::string s;
  for (int y = 0; y < boardHeight; ++y) {
    s += "  ";
    for (int x = 0; x < boardWidth; ++x) s += b.isFloor(x, y) ? '.' : '#';
    s += '\n';
  }
  return s;
}

double meanBrightness(const Picture& p) {
  double sum = 0;
  for (uint32_t c : p.rgb) sum += 0.2126 * red(c) + 0.7152 * green(c) + 0.0722 * blue(c);
  return p.rgb.empty() ? 0 : sum / double(p.rgb.size());
}

// A light pixel, as a grey picture thresholded at its middle would show it.
bool isLight(uint32_t c) { return 0.2126 * red(c) + 0.7152 * green(c) + 0.0722 * blue(c) >= 127.5; }

// Pictures kept between two runs, as binary PPM files.
bool writePicture(const Picture& p, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
  std::vector<unsigned char> bytes;
  bytes.reserve(p.rgb.size() * 3);
  for (uint32_t c : p.rgb) {
    bytes.push_back(static_cast<unsigned char>(red(c)));
    bytes.push_back(static_cast<unsigned char>(green(c)));
    bytes.push_back(static_cast<unsigned char>(blue(c)));
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

bool readPicture(const std::string& path, Picture& p) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int maxValue = 0;
  const bool header = std::fscanf(f, "P6 %d %d %d", &p.width, &p.height, &maxValue) == 3 &&
                      std::fgetc(f) != EOF && maxValue == 255 && p.width > 0 && p.height > 0 &&
                      p.width <= 16384 && p.height <= 16384;
  std::vector<unsigned char> bytes(header ? size_t(p.width) * size_t(p.height) * 3 : 0);
  const bool read = header && std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  if (!read) return false;
  p.rgb.resize(size_t(p.width) * size_t(p.height));
  for (size_t i = 0; i < p.rgb.size(); ++i)
    p.rgb[i] = uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
  return true;
}

// The colour classes the tests look for: each channel's range, 0 to 255.
struct ColourClass {
  const char* name;
  int low[3], high[3];  // red, green, blue
};
constexpr ColourClass colourClasses[] = {
    {"white", {230, 230, 230}, {255, 255, 255}},
    {"shadow", {0, 0, 231}, {25, 25, 255}},  // the blue shadow of the big texts
    {"orange", {192, 77, 0}, {255, 178, 63}},
    {"bar", {0, 91, 201}, {59, 169, 255}},  // the status bar
};

const ColourClass* colourNamed(const std::string& name) {
  for (const ColourClass& k : colourClasses)
    if (name == k.name) return &k;
  return nullptr;
}

bool colourIs(const ColourClass& k, uint32_t c) {
  const int channels[3] = {red(c), green(c), blue(c)};
  for (int i = 0; i < 3; ++i)
    if (channels[i] < k.low[i] || channels[i] > k.high[i]) return false;
  return true;
}

struct Area {
  int x = 0, y = 0, w = -1, h = -1;  // w < 0: the whole picture
};

struct Condition {
  std::string text, kind;
  int x = 0, y = 0;   // a cell or a pixel
  double amount = 0;  // a count, or a share of the area when percent
  bool percent = false;
  Area area;
  uint32_t rgb = 0;
  const ColourClass* colour = nullptr;
  std::shared_ptr<const Picture> reference;  // same: the saved picture
  int u = 0, v = 0;                          // same: the area's place in it
  // steady in an area: the area's pixels when last seen, and since when they are so.
  mutable std::vector<uint32_t> areaPixels;
  mutable Clock::time_point areaSince;
  mutable bool areaSeen = false;
};

// The kinds of condition that take an amount (N or N%), besides the colour classes.
constexpr const char* amountKinds[] = {"floors", "changed", "steady", "after",
                                       "bright", "dim",     "light"};

bool parseArea(const std::string& s, Area& a) {
  return std::sscanf(s.c_str(), "%d,%d,%d,%d", &a.x, &a.y, &a.w, &a.h) == 4 && a.w > 0 && a.h > 0;
}

bool parseCondition(const std::string& text, Condition& c) {
  c.text = text;
  const size_t colon = text.find(':');
  c.kind = text.substr(0, colon);
  if (colon == std::string::npos) return c.kind == "gone";
  std::string value = text.substr(colon + 1);
  if (c.kind == "same") {
    const size_t at = value.rfind('@');
    if (at == std::string::npos) return false;
    const std::string where = value.substr(at + 1);
    int n = 0;
    const int fields = std::sscanf(where.c_str(), "%d,%d,%d,%d,%d,%d%n", &c.area.x, &c.area.y,
                                   &c.area.w, &c.area.h, &c.u, &c.v, &n);
    if (fields == 4) {
      n = 0;
      std::sscanf(where.c_str(), "%*d,%*d,%*d,%*d%n", &n);
      c.u = c.area.x;
      c.v = c.area.y;
    }
    if ((fields != 4 && fields != 6) || size_t(n) != where.size() || c.area.w <= 0 || c.area.h <= 0)
      return false;
    auto picture = std::make_shared<Picture>();
    if (!readPicture(value.substr(0, at), *picture)) {
      std::fprintf(stderr, "xdrive: cannot read the picture \"%s\"\n", value.substr(0, at).c_str());
      return false;
    }
    if (c.u < 0 || c.v < 0 || c.u + c.area.w > picture->width || c.v + c.area.h > picture->height) {
      std::fprintf(stderr, "xdrive: the area is outside the picture \"%s\" (%d x %d)\n",
                   value.substr(0, at).c_str(), picture->width, picture->height);
      return false;
    }
    c.reference = std::move(picture);
    return true;
  }
  const size_t at = value.find('@');
  const std::string where = at == std::string::npos ? "" : value.substr(at + 1);
  value = value.substr(0, at);
  if (c.kind == "floor" || c.kind == "busy")
    return where.empty() && std::sscanf(value.c_str(), "%d,%d", &c.x, &c.y) == 2 && c.x >= 0 &&
           c.y >= 0 && c.x < boardWidth && c.y < boardHeight;
  if (c.kind == "rgb") {
    char* end = nullptr;
    c.rgb = uint32_t(std::strtoul(value.c_str(), &end, 16));
    return value.size() == 6 && *end == '\0' &&
           std::sscanf(where.c_str(), "%d,%d", &c.x, &c.y) == 2;
  }
  c.colour = colourNamed(c.kind);
  bool known = c.colour != nullptr;
  for (const char* kind : amountKinds) known = known || c.kind == kind;
  if (!known || (!where.empty() && !parseArea(where, c.area))) return false;
  char* end = nullptr;
  c.amount = std::strtod(value.c_str(), &end);
  c.percent = *end == '%';
  return end != value.c_str() && (*end == '\0' || (c.percent && end[1] == '\0'));
}

// What the conditions are judged against: the picture now, the first one, and since when it
// has not changed.
struct Observation {
  Grab state = Grab::unviewable;
  Picture now, first;
  Board board;
  Clock::time_point unchangedSince = Clock::now();
  Clock::time_point commandStart = Clock::now();  // or, after 'then', the key let go
};

long pixelsIn(const Picture& p, const Area& a, bool (*test)(const Condition&, uint32_t, uint32_t),
              const Condition& c, const Picture* other, long& total) {
  const int x0 = a.w < 0 ? 0 : a.x, y0 = a.w < 0 ? 0 : a.y;
  const int x1 = a.w < 0 ? p.width : std::min(p.width, a.x + a.w);
  const int y1 = a.w < 0 ? p.height : std::min(p.height, a.y + a.h);
  long n = 0;
  total = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      ++total;
      n += test(c, p.at(x, y), other ? other->at(x, y) : 0);
    }
  }
  return n;
}

// Whether the condition holds, and a few words on what was seen.
bool holds(const Condition& c, const Observation& o, std::string& seen) {
  char words[160];
  if (c.kind == "gone") {
    seen = o.state == Grab::gone ? "the window is gone" : "the window is still there";
    return o.state == Grab::gone;
  }
  if (o.state != Grab::ok) {
    seen = o.state == Grab::gone ? "the window is gone" : "the window is not on the screen";
    return false;
  }
  const Picture& p = o.now;
  if (c.kind == "floor" || c.kind == "busy") {
    const bool bare = o.board.isFloor(c.x, c.y);
    seen = !o.board.valid ? "no board in the picture"
           : bare         ? "the bare floor"
                          : "not the bare floor";
    return o.board.valid && (c.kind == "floor") == bare;
  }
  if (c.kind == "floors") {
    const int n = o.board.floors();
    std::snprintf(words, sizeof words, "%d cells of bare floor", n);
    seen = words;
    return n >= c.amount;
  }
  if (c.kind == "after") {
    const double ms =
        std::chrono::duration<double, std::milli>(Clock::now() - o.commandStart).count();
    std::snprintf(words, sizeof words, "%.0f ms since the start", ms);
    seen = words;
    return ms >= c.amount;
  }
  if (c.kind == "steady") {
    Clock::time_point since = o.unchangedSince;
    if (c.area.w > 0) {  // the area alone, from the first picture this condition saw
      std::vector<uint32_t> pixels;
      for (int y = std::max(0, c.area.y); y < std::min(p.height, c.area.y + c.area.h); ++y)
        for (int x = std::max(0, c.area.x); x < std::min(p.width, c.area.x + c.area.w); ++x)
          pixels.push_back(p.at(x, y));
      if (!c.areaSeen || pixels != c.areaPixels) {
        c.areaPixels = std::move(pixels);
        c.areaSince = Clock::now();
        c.areaSeen = true;
      }
      since = c.areaSince;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    std::snprintf(words, sizeof words, "unchanged for %.0f ms", ms);
    seen = words;
    return ms >= c.amount;
  }
  if (c.kind == "bright" || c.kind == "dim") {
    const double mean = meanBrightness(p);
    std::snprintf(words, sizeof words, "mean brightness %.1f", mean);
    seen = words;
    return (mean >= c.amount) == (c.kind == "bright");
  }
  if (c.kind == "rgb") {
    if (c.x >= p.width || c.y >= p.height) {
      seen = "the pixel is outside the picture";
      return false;
    }
    std::snprintf(words, sizeof words, "%06x", p.at(c.x, c.y));
    seen = words;
    return p.at(c.x, c.y) == c.rgb;
  }
  if (c.kind == "same") {
    if (c.area.x < 0 || c.area.y < 0 || c.area.x + c.area.w > p.width ||
        c.area.y + c.area.h > p.height) {
      seen = "the area is outside the picture";
      return false;
    }
    long differ = 0;
    for (int y = 0; y < c.area.h; ++y)
      for (int x = 0; x < c.area.w; ++x)
        differ += p.at(c.area.x + x, c.area.y + y) != c.reference->at(c.u + x, c.v + y);
    std::snprintf(words, sizeof words, "%ld of %d pixels differ", differ, c.area.w * c.area.h);
    seen = words;
    return differ == 0;
  }
  long total = 0, n = 0;
  if (c.kind == "light") {
    n = pixelsIn(
        p, c.area, [](const Condition&, uint32_t a, uint32_t) { return isLight(a); }, c, nullptr,
        total);
  } else if (c.kind == "changed") {
    if (o.first.width != p.width || o.first.height != p.height) {
      seen = "the picture changed size";
      return true;
    }
    n = pixelsIn(
        p, c.area, [](const Condition&, uint32_t a, uint32_t b) { return a != b; }, c, &o.first,
        total);
  } else {
    n = pixelsIn(
        p, c.area, [](const Condition& k, uint32_t a, uint32_t) { return colourIs(*k.colour, a); },
        c, nullptr, total);
  }
  const double wanted = c.percent ? c.amount * double(total) / 100 : c.amount;
  std::snprintf(words, sizeof words, "%ld pixels (%.1f%%)", n,
                total ? 100.0 * double(n) / double(total) : 0.0);
  seen = words;
  return double(n) >= wanted;
}

// A key with the modifiers held with it, as key codes: the modifiers first, the key last.
using Chord = std::vector<KeyCode>;

struct Session {
  Display* display = nullptr;
  Window window = 0;
  Observation seen;
  Clock::time_point start = Clock::now();
  Chord held;

  void observe() {
    Picture p;
    const Grab state = grab(display, window, p);
    if (state == Grab::ok && (seen.state != Grab::ok || p.rgb != seen.now.rgb))
      seen.unchangedSince = Clock::now();
    if (state == Grab::ok) {
      if (seen.first.rgb.empty()) seen.first = p;
      seen.now = std::move(p);
      seen.board = boardOf(seen.now);
    }
    seen.state = state;
  }
  bool late() const {
    return Clock::now() - start > std::chrono::duration<double>(deadlineSeconds);
  }
  bool root() const { return window == DefaultRootWindow(display); }
  // Whether the X server's input focus is the window or inside it.
  bool focused() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    for (Window w = focus; w > PointerRoot;) {
      if (w == window) return true;
      Window rootWindow = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display, w, &rootWindow, &parent, &children, &count)) return false;
      if (children) XFree(children);
      w = parent;
    }
    return false;
  }
  // Gives the window the input focus, once it is on the screen, and waits until the X server
  // has it there: keys go to the focus, which with no window manager (or before it has given
  // the window the focus) may be nowhere or under the pointer. False, saying why, should the
  // window go or not take the focus.
  bool focus() {
    if (root()) return true;
    for (;;) {
      lastXError = 0;
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, window, &attributes) || lastXError == BadWindow) {
        std::fprintf(stderr, "xdrive: the window 0x%lx is gone\n", window);
        return false;
      }
      if (attributes.map_state == IsViewable) {
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        if (!lastXError && focused()) return true;
      }
      if (late()) {
        std::fprintf(stderr, "xdrive: gave up after %.0f s: the window 0x%lx %s\n", deadlineSeconds,
                     window,
                     attributes.map_state == IsViewable ? "does not take the input focus"
                                                        : "is not on the screen");
        return false;
      }
      std::this_thread::sleep_for(pollInterval);
    }
  }
  bool press(const Chord& chord) {
    if (!focus()) return false;
    for (KeyCode code : chord) XTestFakeKeyEvent(display, code, True, 0);
    XSync(display, False);
    held = chord;
    seen.commandStart = Clock::now();
    return true;
  }
  void release() {
    for (auto code = held.rbegin(); code != held.rend(); ++code)
      XTestFakeKeyEvent(display, *code, False, 0);
    XSync(display, False);
    held.clear();
  }
};

// Polls until one alternative holds; returns its number (1 on), or 0 after the deadline with
// what was seen on standard error.
int waitFor(Session& s, const std::vector<std::vector<Condition>>& alternatives,
            const std::string& what) {
  for (;;) {
    s.observe();
    for (size_t i = 0; i < alternatives.size(); ++i) {
      bool all = true;
      std::string ignored;
      for (const Condition& c : alternatives[i]) all = all && holds(c, s.seen, ignored);
      if (all) return int(i) + 1;
    }
    if (s.late()) break;
    std::this_thread::sleep_for(pollInterval);
  }
  std::fprintf(stderr, "xdrive: gave up after %.0f s %s; last seen:\n", deadlineSeconds,
               what.c_str());
  bool cells = false;
  for (const auto& alternative : alternatives) {
    for (const Condition& c : alternative) {
      std::string seen;
      holds(c, s.seen, seen);
      std::fprintf(stderr, "  %s: %s\n", c.text.c_str(), seen.c_str());
      cells = cells || c.kind == "floor" || c.kind == "busy" || c.kind == "floors";
    }
  }
  if (cells) std::fprintf(stderr, "%s", boardMap(s.seen.board).c_str());
  return 0;
}

bool parseConditions(char** argv, int from, int to, std::vector<std::vector<Condition>>& out,
                     std::string& text) {
  out.assign(1, {});
  for (int i = from; i < to; ++i) {
    text += (text.empty() ? "" : " ") + std::string(argv[i]);
    if (std::strcmp(argv[i], "or") == 0) {
      out.emplace_back();
      continue;
    }
    Condition c;
    if (!parseCondition(argv[i], c)) {
      std::fprintf(stderr, "xdrive: cannot read the condition \"%s\"\n", argv[i]);
      return false;
    }
    out.back().push_back(c);
  }
  for (const auto& alternative : out) {
    if (alternative.empty()) {
      std::fprintf(stderr, "xdrive: conditions are missing (on a side of 'or', or after 'then')\n");
      return false;
    }
  }
  return true;
}

KeyCode keyCodeOf(Display* display, const char* name) {
  const KeySym sym = XStringToKeysym(name);
  return sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
}

// "shift+BackSpace": the modifiers' codes, then the key's; empty when a name means no key.
Chord chordOf(Display* display, const std::string& text) {
  Chord chord;
  size_t from = 0;
  for (;;) {
    const size_t plus = text.find('+', from);
    // A '+' at the very end is the key itself (the plus key on the keypad is "KP_Add").
    std::string name = text.substr(from, plus == std::string::npos ? plus : plus - from);
    if (name == "shift") name = "Shift_L";
    if (name == "ctrl" || name == "control") name = "Control_L";
    if (name == "alt") name = "Alt_L";
    const KeyCode code = keyCodeOf(display, name.c_str());
    if (!code) return {};
    chord.push_back(code);
    if (plus == std::string::npos) return chord;
    from = plus + 1;
  }
}

// Presses and lets go of each key in turn, the window given the focus before each.
int pressKeys(Session& s, char** keys, int count) {
  std::vector<Chord> chords;
  for (int i = 0; i < count; ++i) {
    chords.push_back(chordOf(s.display, keys[i]));
    if (chords.back().empty()) {
      std::fprintf(stderr, "xdrive: no key \"%s\"\n", keys[i]);
      return 1;
    }
  }
  for (const Chord& chord : chords) {
    if (!s.press(chord)) return 1;
    s.release();
  }
  return 0;
}

// What the window search reads of a window.
struct Candidate {
  Window id = 0;
  std::string name;
  long pid = -1;
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
};

std::string windowName(Display* display, Window w) {
  static const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  static const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data && type == utf8 && format == 8)
    name.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  if (!name.empty()) return name;
  char* plain = nullptr;
  if (XFetchName(display, w, &plain) && plain) name = plain;
  if (plain) XFree(plain);
  return name;
}

long windowPid(Display* display, Window w) {
  static const Atom netPid = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, w, netPid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data && type == XA_CARDINAL && format == 32 && count == 1)
    pid = long(*reinterpret_cast<const unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

// Every named window below w (a window manager puts the program's windows in frames of its
// own), with its place on the screen. Windows that go meanwhile are left out.
void namedWindows(Display* display, Window w, std::vector<Candidate>& out) {
  Window rootWindow = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  lastXError = 0;
  if (!XQueryTree(display, w, &rootWindow, &parent, &children, &count) || lastXError) return;
  const std::vector<Window> below(children, children + count);
  if (children) XFree(children);
  for (Window child : below) {
    Candidate c;
    c.id = child;
    c.name = windowName(display, child);
    XWindowAttributes attributes;
    lastXError = 0;
    Window ignored = 0;
    if (!c.name.empty() && XGetWindowAttributes(display, child, &attributes) && !lastXError &&
        XTranslateCoordinates(display, child, rootWindow, 0, 0, &c.x, &c.y, &ignored) &&
        !lastXError) {
      c.pid = windowPid(display, child);
      c.width = attributes.width;
      c.height = attributes.height;
      c.viewable = attributes.map_state == IsViewable;
      out.push_back(c);
    }
    namedWindows(display, child, out);
  }
}

// Whether the process has ended: it is gone, or has exited and waits to be reaped.
bool processEnded(long pid) {
  if (kill(pid_t(pid), 0) != 0 && errno == ESRCH) return true;
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return false;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  const char* close = read ? std::strrchr(line, ')') : nullptr;  // the name may hold spaces
  return close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

// Waits for a viewable window of the process (pid < 0: any) whose name starts with the title,
// at the size when one is given (width > 0), and prints "ID X Y W H". Fails at once should the
// process end first.
int findWindow(Session& s, long pid, const std::string& title, int width, int height) {
  std::vector<Candidate> windows;
  for (;;) {
    windows.clear();
    namedWindows(s.display, DefaultRootWindow(s.display), windows);
    for (const Candidate& c : windows) {
      if (c.viewable && c.name.compare(0, title.size(), title) == 0 && (pid < 0 || c.pid == pid) &&
          (width <= 0 || (c.width == width && c.height == height))) {
        std::printf("0x%lx %d %d %d %d\n", c.id, c.x, c.y, c.width, c.height);
        return 0;
      }
    }
    const bool ended = pid > 0 && processEnded(pid);
    if (ended || s.late()) {
      if (ended)
        std::fprintf(stderr, "xdrive: the process %ld ended before its window showed\n", pid);
      else
        std::fprintf(stderr, "xdrive: gave up after %.0f s looking for the window\n",
                     deadlineSeconds);
      std::fprintf(
          stderr, "  wanted: \"%s...\" of process %s%s; the named windows:\n", title.c_str(),
          pid < 0 ? "any" : std::to_string(pid).c_str(),
          width > 0 ? (", " + std::to_string(width) + "x" + std::to_string(height)).c_str() : "");
      for (const Candidate& c : windows)
        std::fprintf(stderr, "  0x%lx \"%s\" process %ld, %dx%d at (%d, %d)%s\n", c.id,
                     c.name.c_str(), c.pid, c.width, c.height, c.x, c.y,
                     c.viewable ? "" : ", not on the screen");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Moves the pointer to (x, y) on the screen (x < 0: leaves it) and prints where the X server
// has it once it is there.
int pointerTo(Session& s, int x, int y) {
  const Window rootWindow = DefaultRootWindow(s.display);
  for (bool moved = false;;) {
    if (x >= 0 && !moved) {
      XTestFakeMotionEvent(s.display, DefaultScreen(s.display), x, y, 0);
      XSync(s.display, False);
      moved = true;
    }
    Window r = 0, child = 0;
    int px = 0, py = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(s.display, rootWindow, &r, &child, &px, &py, &wx, &wy, &mask);
    if (x < 0 || (px == x && py == y)) {
      std::printf("%d %d\n", px, py);
      return 0;
    }
    if (s.late()) {
      std::fprintf(stderr,
                   "xdrive: gave up after %.0f s: the pointer is at (%d, %d), not (%d, %d)\n",
                   deadlineSeconds, px, py, x, y);
      return 1;
    }
    std::this_thread::sleep_for(pollInterval);
  }
}

int closeWindow(Session& s) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = s.window;
  event.xclient.message_type = XInternAtom(s.display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(s.display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  lastXError = 0;
  XSendEvent(s.display, s.window, False, NoEventMask, &event);
  XSync(s.display, False);
  if (lastXError) {
    std::fprintf(stderr, "xdrive: the close request to window 0x%lx failed (X error %d)\n",
                 s.window, lastXError);
    return 1;
  }
  return 0;
}

// The mage from (x, y) to (tx, ty). One cell: the key is let go as soon as he enters the
// cell (a cell's walk takes a quarter of a second, so he stops there), then he is waited for
// until he has left his cell. Further: a walk that the floor ends at (tx, ty), so the key is
// held until he stands there with every cell behind him bare. Any other bare cell that stops
// being bare (the mage gone astray) ends the move with a failure at once.
int moveMage(Session& s, const char* key, int x, int y, int tx, int ty) {
  struct Way {
    const char* key;
    int dx, dy;
  };
  constexpr Way ways[] = {{"Left", -1, 0}, {"Right", 1, 0}, {"Up", 0, -1}, {"Down", 0, 1}};
  const Way* way = nullptr;
  for (const Way& w : ways)
    if (std::strcmp(w.key, key) == 0) way = &w;
  const int distance = way ? (tx - x) * way->dx + (ty - y) * way->dy : 0;
  if (!way || distance < 1 || tx != x + distance * way->dx || ty != y + distance * way->dy ||
      tx < 0 || ty < 0 || tx >= boardWidth || ty >= boardHeight || x < 0 || y < 0 ||
      x >= boardWidth || y >= boardHeight) {
    std::fprintf(stderr, "xdrive: move %s from %d,%d to %d,%d is not a straight move\n", key, x, y,
                 tx, ty);
    return 2;
  }
  s.observe();
  if (s.seen.state != Grab::ok || !s.seen.board.valid) {
    std::fprintf(stderr, "xdrive: move: no board on the screen\n%s",
                 boardMap(s.seen.board).c_str());
    return 1;
  }
  const Board before = s.seen.board;
  const bool single = distance == 1;
  if (single && !before.isFloor(tx, ty)) {
    std::fprintf(stderr, "xdrive: move: the cell %d,%d is not bare floor\n%s", tx, ty,
                 boardMap(before).c_str());
    return 1;
  }
  // The cells allowed to change: his own, the target, and for a walk the whole line ahead
  // (a kicked block slides along it).
  auto allowed = [&](int cx, int cy) {
    if ((cx == x && cy == y) || (cx == tx && cy == ty)) return true;
    if (single) return false;
    const int along = (cx - x) * way->dx + (cy - y) * way->dy;
    return along > 0 && cx == x + along * way->dx && cy == y + along * way->dy;
  };
  auto astray = [&]() -> bool {
    for (int cy = 0; cy < boardHeight; ++cy) {
      for (int cx = 0; cx < boardWidth; ++cx) {
        if (before.isFloor(cx, cy) && !allowed(cx, cy) && !s.seen.board.isFloor(cx, cy)) {
          s.release();
          std::fprintf(stderr,
                       "xdrive: move %s from %d,%d to %d,%d: the cell %d,%d changed instead\n%s",
                       key, x, y, tx, ty, cx, cy, boardMap(s.seen.board).c_str());
          return true;
        }
      }
    }
    return false;
  };
  auto arrived = [&]() {
    const Board& b = s.seen.board;
    if (!b.valid || b.isFloor(tx, ty)) return false;
    for (int k = 0; k < distance; ++k)
      if (!b.isFloor(x + k * way->dx, y + k * way->dy)) return false;
    return true;
  };
  char what[160];
  std::snprintf(what, sizeof what, "moving the mage %s from %d,%d to %d,%d", key, x, y, tx, ty);
  if (!s.press({keyCodeOf(s.display, key)})) return 1;
  for (bool done = false; !done;) {
    s.observe();
    if (s.seen.state == Grab::ok && astray()) return 1;
    done = s.seen.state == Grab::ok && (single ? !s.seen.board.isFloor(tx, ty) : arrived());
    if (!done && s.late()) {
      s.release();
      std::fprintf(stderr, "xdrive: gave up after %.0f s %s; the board:\n%s", deadlineSeconds, what,
                   boardMap(s.seen.board).c_str());
      return 1;
    }
    if (!done) std::this_thread::sleep_for(pollInterval);
  }
  s.release();
  while (!arrived()) {
    if (s.late()) {
      std::fprintf(stderr, "xdrive: gave up after %.0f s %s (the key was let go); the board:\n%s",
                   deadlineSeconds, what, boardMap(s.seen.board).c_str());
      return 1;
    }
    std::this_thread::sleep_for(pollInterval);
    s.observe();
    if (s.seen.state == Grab::ok && astray()) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs(usage, stderr);
    return 2;
  }
  Session s;
  s.display = XOpenDisplay(nullptr);
  if (!s.display) {
    std::fprintf(stderr, "xdrive: cannot open the X display \"%s\"\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 1;
  }
  XSetErrorHandler(onXError);
  const std::string target = argv[1], command = argv[2];
  s.window =
      target == "root" ? DefaultRootWindow(s.display) : Window(std::strtoul(argv[1], nullptr, 0));
  int xtestEvent, xtestError, major, minor;
  const bool xtest = XTestQueryExtension(s.display, &xtestEvent, &xtestError, &major, &minor);

  int status = 2;
  const bool needsXtest =
      command == "key" || command == "hold" || command == "move" || command == "pointer";
  if (needsXtest && !xtest) {
    std::fprintf(stderr, "xdrive: the X server has no XTEST extension\n");
    status = 1;
  } else if (command == "find" && (argc == 5 || argc == 6)) {
    int width = 0, height = 0;
    char* end = nullptr;
    const long pid = std::strcmp(argv[3], "any") == 0 ? -1 : std::strtol(argv[3], &end, 10);
    if ((pid < 0 || (*end == '\0' && pid > 0)) &&
        (argc == 5 ||
         (std::sscanf(argv[5], "%dx%d", &width, &height) == 2 && width > 0 && height > 0)))
      status = findWindow(s, pid, argv[4], width, height);
  } else if (command == "key" && argc >= 4) {
    status = pressKeys(s, argv + 3, argc - 3);
  } else if (command == "pointer" && (argc == 3 || argc == 5)) {
    const int x = argc == 5 ? std::atoi(argv[3]) : -1, y = argc == 5 ? std::atoi(argv[4]) : -1;
    if (argc == 3 || (x >= 0 && y >= 0)) status = pointerTo(s, x, y);
  } else if (command == "save" && argc >= 4) {
    std::vector<std::vector<Condition>> conditions;
    std::string text;
    if (argc > 4 && !parseConditions(argv, 4, argc, conditions, text)) {
      status = 1;
    } else {
      if (argc == 4) conditions.assign(1, {});  // no condition: the first picture on the screen
      int which = 0;
      for (;;) {  // a picture, not the window being off the screen, is what is saved
        which = waitFor(s, conditions, "waiting for " + (text.empty() ? "a picture" : text));
        if (!which || s.seen.state == Grab::ok) break;
        if (s.late()) {
          std::fprintf(stderr, "xdrive: gave up after %.0f s: no picture of window %s\n",
                       deadlineSeconds, argv[1]);
          which = 0;
          break;
        }
        std::this_thread::sleep_for(pollInterval);
      }
      status = 1;
      if (which && !writePicture(s.seen.now, argv[3]))
        std::fprintf(stderr, "xdrive: cannot write the picture to \"%s\"\n", argv[3]);
      else if (which)
        status = 0;
    }
  } else if (command == "close" && argc == 3) {
    status = closeWindow(s);
  } else if (command == "mean" && argc == 3) {
    s.observe();
    if (s.seen.state != Grab::ok) {
      std::fprintf(stderr, "xdrive: no picture of window %s\n", argv[1]);
      status = 1;
    } else {
      std::printf("%.0f\n", meanBrightness(s.seen.now));
      status = 0;
    }
  } else if (command == "move" && argc == 8) {
    status = moveMage(s, argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                      std::atoi(argv[7]));
  } else if ((command == "wait" && argc >= 4) || (command == "hold" && argc >= 5)) {
    const bool hold = command == "hold";
    const int from = hold ? 4 : 3;
    int thenAt = argc;
    for (int i = from; hold && i < argc; ++i)
      if (std::strcmp(argv[i], "then") == 0) thenAt = i;
    std::vector<std::vector<Condition>> first, after;
    std::string firstText, afterText;
    const Chord chord = hold ? chordOf(s.display, argv[3]) : Chord{};
    if (!parseConditions(argv, from, thenAt, first, firstText) ||
        (thenAt < argc && !parseConditions(argv, thenAt + 1, argc, after, afterText))) {
      status = 1;
    } else if (hold && chord.empty()) {
      std::fprintf(stderr, "xdrive: no key \"%s\"\n", argv[3]);
      status = 1;
    } else if (hold && !s.press(chord)) {
      status = 1;
    } else {
      const std::string key = hold ? argv[3] : "";
      int which = waitFor(
          s, first, hold ? "holding " + key + " until " + firstText : "waiting for " + firstText);
      s.release();
      if (which && !after.empty()) {
        // What follows is judged against the picture at the moment the key was let go.
        s.seen.first = s.seen.now;
        s.seen.unchangedSince = Clock::now();
        s.seen.commandStart = Clock::now();
        s.start = Clock::now();
        which = waitFor(s, after, "after letting go of " + key + ", waiting for " + afterText);
      }
      if (which && (after.empty() ? first : after).size() > 1) std::printf("%d\n", which);
      status = which ? 0 : 1;
    }
  }
  if (status == 2) std::fputs(usage, stderr);
  XCloseDisplay(s.display);
  return status;
}
