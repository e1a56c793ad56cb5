// Drives a window on a real X server for the tests, by what its picture shows rather than by
// time: holds a key (XTest) until the picture shows the expected change, waits for a picture,
// walks the game's mage cell by cell, or asks the window to close as a window manager does.
// Run without arguments for the usage.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: xdrive WINDOW COMMAND...   (WINDOW: an id, or root)\n"
    "  hold KEY CONDITION... [then CONDITION...]\n"
    "                            press KEY, let go once the conditions hold; then wait for\n"
    "                            the conditions after 'then' ('changed' from that moment)\n"
    "  wait CONDITION...         wait until the conditions hold\n"
    "  move KEY X Y TX TY        the mage from cell (X,Y) to (TX,TY): one cell exactly, or a\n"
    "                            walk (kicks included) that ends against something at (TX,TY)\n"
    "  close                     ask the window to close (WM_DELETE_WINDOW)\n"
    "  mean                      print the picture's mean brightness, 0 to 255\n"
    "conditions (all must hold; 'or' separates alternatives, the one that held is printed):\n"
    "  floor:X,Y  busy:X,Y       a board cell shows the bare floor / anything else\n"
    "  floors:N                  at least N board cells show the bare floor\n"
    "  changed:N                 N pixels differ from the picture when the command began\n"
    "  steady:MS                 no pixel has changed for MS milliseconds\n"
    "  bright:N  dim:N           the mean brightness is at least N / below N\n"
    "  gone                      the window no longer exists\n"
    "  white:N shadow:N orange:N bar:N [@X,Y,W,H]   pixels of that colour (in the area)\n"
    "  rgb:RRGGBB@X,Y            one pixel's colour\n"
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
};

// The kinds of condition that take an amount (N or N%), besides the colour classes.
constexpr const char* amountKinds[] = {"floors", "changed", "steady", "bright", "dim"};

bool parseArea(const std::string& s, Area& a) {
  return std::sscanf(s.c_str(), "%d,%d,%d,%d", &a.x, &a.y, &a.w, &a.h) == 4 && a.w > 0 && a.h > 0;
}

bool parseCondition(const std::string& text, Condition& c) {
  c.text = text;
  const size_t colon = text.find(':');
  c.kind = text.substr(0, colon);
  if (colon == std::string::npos) return c.kind == "gone";
  std::string value = text.substr(colon + 1);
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
  if (c.kind == "steady") {
    const double ms =
        std::chrono::duration<double, std::milli>(Clock::now() - o.unchangedSince).count();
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
  long total = 0, n = 0;
  if (c.kind == "changed") {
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

struct Session {
  Display* display = nullptr;
  Window window = 0;
  Observation seen;
  Clock::time_point start = Clock::now();
  KeyCode held = 0;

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
  void press(KeyCode code) {
    if (window != DefaultRootWindow(display))
      XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XTestFakeKeyEvent(display, code, True, 0);
    XSync(display, False);
    held = code;
  }
  void release() {
    if (!held) return;
    XTestFakeKeyEvent(display, held, False, 0);
    XSync(display, False);
    held = 0;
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
  s.press(keyCodeOf(s.display, key));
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
  if (command == "close" && argc == 3) {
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
    if (!xtest) {
      std::fprintf(stderr, "xdrive: the X server has no XTEST extension\n");
      status = 1;
    } else {
      status = moveMage(s, argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                        std::atoi(argv[7]));
    }
  } else if ((command == "wait" && argc >= 4) || (command == "hold" && argc >= 5)) {
    const bool hold = command == "hold";
    const int from = hold ? 4 : 3;
    int thenAt = argc;
    for (int i = from; hold && i < argc; ++i)
      if (std::strcmp(argv[i], "then") == 0) thenAt = i;
    std::vector<std::vector<Condition>> first, after;
    std::string firstText, afterText;
    const KeyCode code = hold ? keyCodeOf(s.display, argv[3]) : 0;
    if (!parseConditions(argv, from, thenAt, first, firstText) ||
        (thenAt < argc && !parseConditions(argv, thenAt + 1, argc, after, afterText))) {
      status = 1;
    } else if (hold && (!xtest || !code)) {
      std::fprintf(
          stderr,
          xtest ? "xdrive: no key \"%s\"\n" : "xdrive: the X server has no XTEST extension\n",
          argv[3]);
      status = 1;
    } else {
      const std::string key = hold ? argv[3] : "";
      if (hold) s.press(code);
      int which = waitFor(
          s, first, hold ? "holding " + key + " until " + firstText : "waiting for " + firstText);
      s.release();
      if (which && !after.empty()) {
        // What follows is judged against the picture at the moment the key was let go.
        s.seen.first = s.seen.now;
        s.seen.unchangedSince = Clock::now();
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
