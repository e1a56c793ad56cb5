// The shell's pure decisions: pacing, program folder, pixel formats, present conversion,
// key tables, picture placement, keyboard buffer, mouse poll, joystick ranges, cursor files,
// scripts, message formatting and the environment settings' values.
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <tuple>
#include <vector>

#include "dx/core/error.h"
#include "dx/shell/curfile.h"
#include "dx/shell/folder.h"
#include "dx/shell/inputrules.h"
#include "dx/shell/keymap.h"
#include "dx/shell/keys.h"
#include "dx/shell/knobs.h"
#include "dx/shell/pacing.h"
#include "dx/shell/pixels.h"
#include "dx/shell/presentrows.h"
#include "dx/shell/testmode.h"
#include "dx/shell/viewport.h"

namespace dx {
namespace {

// ---- pacing ----

PacerState scheduled(uint32_t nextdue, int frames, uint32_t lastpresent = 0) {
  PacerState p;
  p.nextdue = nextdue;
  p.framecounter = frames;
  // A mark equal to the frame counter is the normal case, one present for each due step. A test
  // that wants a mismatch changes the mark afterwards.
  p.tickmark = frames;
  p.lastpresent = lastpresent;
  return p;
}

TEST(Pacing, FreshScheduleWhenNoneOrWhenPresentsDoNotMatch) {
  PacerState none;
  EXPECT_EQ(dxtickdecide(none, 60, 5000, 5), TickAction::draw);
  // Without a schedule the present moment becomes the due time, and the step is drawn at once.
  EXPECT_EQ(none.nextdue, 5000u);
  // The mark is set one past the frame counter, to the count expected after the coming present: 0
  // + 1 here, 7 + 1 below.
  EXPECT_EQ(none.tickmark, 1);

  PacerState twice = scheduled(10000, 7);
  twice.tickmark = 5;  // two presents since the last due step
  EXPECT_EQ(dxtickdecide(twice, 60, 12000, 12), TickAction::draw);
  // The old schedule would have made the next step due at 10000 + 16666 = 26666. The mismatch
  // drops it and starts again from now.
  EXPECT_EQ(twice.nextdue, 12000u);
  EXPECT_EQ(twice.tickmark, 8);
}

TEST(Pacing, EachCaseOfADueStep) {
  // Times named now and nextdue are in microseconds; nowms and lastpresent are in milliseconds and
  // only serve to tell how long ago the last present was.
  struct Case {
    const char* what;
    uint32_t now, nowms, lastpresent;
    TickAction action;
    uint32_t nextdue;
  };
  // Schedule: last due at 100000 us, budget 16666, so the next step is due at 116666.
  const Case cases[] = {
      {"early within a step: wait", 110000, 110, 100, TickAction::waitthendraw, 116666},
      {"more than a step early: restart", 99000, 99, 90, TickAction::draw, 99000},
      {"exactly due", 116666, 116, 100, TickAction::draw, 116666},
      {"late by one budget", 133332, 133, 110, TickAction::draw, 116666},
      {"later, recent present: skip", 133333, 133, 120, TickAction::skip, 116666},
      {"later, present 500 ms ago: skip", 133333, 600, 100, TickAction::skip, 116666},
      {"later, present 501 ms ago: restart", 133333, 601, 100, TickAction::draw, 133333},
  };
  for (const Case& c : cases) {
    PacerState p = scheduled(100000, 3, c.lastpresent);
    // The cases sit on both sides of each limit. 133332 is one budget past 116666 and still draws
    // on the old schedule; 133333 is one microsecond more and skips, unless the last present is
    // over 500 ms old: 600 - 100 skips, 601 - 100 restarts.
    EXPECT_EQ(dxtickdecide(p, 60, c.now, c.nowms), c.action) << c.what;
    EXPECT_EQ(p.nextdue, c.nextdue) << c.what;
    // A skipped step brings no present, so the mark has to stay at 3 to match the unchanged frame
    // counter at the next tick.
    EXPECT_EQ(p.tickmark, c.action == TickAction::skip ? 3 : 4) << c.what;
  }
}

TEST(Pacing, DueTimesAcrossTheClockWrap) {
  // The clock is 32 bits wide, so the sum wraps: 0xFFFFF000 + 16666 gives 12570. Seen from
  // 0xFFFFFC18, 1000 us before the wrap, that is 13570 us ahead, although the number is smaller.
  PacerState p = scheduled(0xFFFFF000u, 1, 0);
  // Due at 0xFFFFF000 + 16666, past the wrap; 1000 us before the wrap is early, not late.
  EXPECT_EQ(dxtickdecide(p, 60, 0xFFFFFC18u, 0), TickAction::waitthendraw);
  EXPECT_GT(dxuntil(p.nextdue, 0xFFFFFC18u), 0);
  // One microsecond past the due time must count as reached, also right after a wrap.
  EXPECT_LE(dxuntil(p.nextdue, p.nextdue + 1), 0);
}

TEST(Pacing, ADroppedScheduleEndsTheWaitAtAnyClockValue) {
  // A repaint sets the due time to 0 while dxtick waits; read as a signed distance, 0 lies in
  // the future for clock values past 2^31, which would hold the wait until the clock wraps.
  for (uint32_t now : {0u, 0x7FFFFFFFu, 0x80000000u, 0x801EC0A8u, 0xFFFFFFFFu})
    EXPECT_EQ(dxwaitleft(0, now), 0) << std::hex << now;
  // A real due time still waits its distance, across the wrap too.
  EXPECT_EQ(dxwaitleft(0x80000100u, 0x80000000u), 0x100);
  // The distance is taken modulo 2^32 and read as signed: 0x10 - 0xFFFFFFF0 is 0x20.
  EXPECT_EQ(dxwaitleft(0x00000010u, 0xFFFFFFF0u), 0x20);
  // A due time already past gives a negative distance, not 0, so callers have to treat 0 and
  // anything below it as no wait.
  EXPECT_EQ(dxwaitleft(0x80000000u, 0x80000100u), -0x100);
}

TEST(Pacing, SleepsOnlyWhileMoreThanTwoSlicesRemain) {
  // Five slices would fit into 5000, yet the answer is 1: the function allows one slice at a time,
  // however long the rest is.
  EXPECT_EQ(dxsleepslices(5000, 1000), 1u);
  EXPECT_EQ(dxsleepslices(2001, 1000), 1u);
  // Exactly two slices left is the limit and already gives 0; one more, as in the line above,
  // still sleeps.
  EXPECT_EQ(dxsleepslices(2000, 1000), 0u);
  EXPECT_EQ(dxsleepslices(0, 1000), 0u);
  EXPECT_EQ(dxsleepslices(-40, 1000), 0u);
}

TEST(Pacing, WaitsForEventsUntilOneSliceBeforeTheDueTime) {
  // clang-format off
  const std::tuple<int64_t, int64_t, uint32_t> cases[] = {
      {16666, 1000, 15},  // a whole step: 15 ms of waiting, the last 1.7 ms slept exactly
      {3000, 1000, 2},    {2001, 1000, 1}, {2000, 1000, 0},
      {0, 1000, 0},       {-40, 1000, 0},  {250, 1, 249},  // dxwait counts whole milliseconds
  };
  // clang-format on
  for (const auto& [remaining, slice, slices] : cases) {
    // The count is the whole slices that fit, less one: 16666 holds 16, so 15. At two slices or
    // fewer it is 0, which is why 2001 gives 1 and 2000 gives 0.
    EXPECT_EQ(dxwaitslices(remaining, slice), slices) << remaining;
    // Waiting must end strictly before the due time. For a remainder of 0 or less the bound
    // becomes 1, which only zero slices can meet.
    EXPECT_LT(static_cast<int64_t>(slices) * slice, remaining > 0 ? remaining : 1) << remaining;
  }
}

// ---- rows a present sends ----

TEST(PresentRows, RunsOfChangedRowsJoinedWhenTooMany) {
  // A run is its first row and its number of rows, so {5, 5} covers rows 5 to 9. When there are
  // more runs than maxruns, neighbours are joined and the unchanged rows between them are sent
  // too.
  struct Case {
    const char* what;
    std::vector<int> changed;
    size_t maxruns;
    std::vector<RowRun> runs;
  };
  const Case cases[] = {
      {"nothing changed", {}, 4, {}},
      {"one row", {5}, 4, {{5, 1}}},
      {"neighbours make one run", {3, 4, 5, 9}, 4, {{3, 3}, {9, 1}}},
      {"first and last rows", {0, 9}, 4, {{0, 1}, {9, 1}}},
      {"the closest runs join first", {0, 5, 6, 9}, 2, {{0, 1}, {5, 5}}},
      {"a tie joins the upper pair", {0, 2, 4}, 2, {{0, 3}, {4, 1}}},
      {"one run at most", {1, 5, 8}, 1, {{1, 8}}},
      {"every row", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, {{0, 10}}},
  };
  std::vector<RowRun> runs{{99, 99}};  // left over from before: cleared
  for (const Case& c : cases) {
    uint8_t flags[10] = {};
    for (int y : c.changed) flags[y] = 1;
    // With rows 0, 5, 6 and 9 and two runs allowed, four unchanged rows lie between 0 and 5 but
    // only two between 6 and 9, so the lower pair joins into {5, 5}. With rows 0, 2 and 4 both
    // gaps are one row, and the first pair joins.
    dxchangedruns(flags, 10, c.maxruns, runs);
    EXPECT_EQ(runs, c.runs) << c.what;
    // Every changed row is in a run.
    for (int y : c.changed) {
      bool covered = false;
      // The end of a run is exclusive. Joined runs may hold unchanged rows as well, so this only
      // asks that no changed row gets lost.
      for (const RowRun& r : runs) covered = covered || (y >= r.first && y < r.first + r.count);
      EXPECT_TRUE(covered) << c.what << " row " << y;
    }
  }
}

// ---- program folder ----

TEST(ProgramFolder, BuildFoldersAreDroppedOnce) {
  // The file name goes first, then at most one build folder: Debug/Release loses only Release. The
  // folder name has to match whole, so MyRelease stays, and a program in the root keeps the slash
  // as its folder.
  const std::pair<const char*, const char*> cases[] = {
      {"/x/Game/Release/vardelin", "/x/Game"},
      {"/x/Game/release/vardelin", "/x/Game"},
      {"/x/Game/RELEASE/vardelin", "/x/Game"},
      {"/x/Game/Debug/vardelin", "/x/Game"},
      {"/x/Game/Debug/Release/vardelin", "/x/Game/Debug"},
      {"/x/Game/vardelin", "/x/Game"},
      {"/x/MyRelease/vardelin", "/x/MyRelease"},
      {"/vardelin", "/"},
      {"/Debug/vardelin", "/Debug"},  // not longer than the ending itself
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(dxprogramfolder(path), folder) << path;
}

// ---- pixel formats ----

TEST(PixelFormat, MasksAtEveryDepth) {
  // In low each channel has its lowest bit set, in half its highest, and top is every channel bit
  // except the lowest. For 5-6-5 bits that is 0x0821, 0x8410 and 0xF7DE. The loss is the number of
  // bits a channel lacks to eight: 3 for five bits, 2 for six.
  struct Case {
    int bpp, desktop;
    uint32_t r, g, b, low, half, top;
    int rshift, rloss, gshift, gloss, bloss;
  };
  // clang-format off
  const Case cases[] = {
      {8, 32, 0xE0E0E0E0, 0x1C1C1C1C, 0x03030303, 0x25252525, 0xDADADADA, 0x92929292, 5, 5, 2, 5, 6},
      {16, 16, 0xF800F800, 0x07E007E0, 0x001F001F, 0x08210821, 0xF7DEF7DE, 0x84108410, 11, 3, 5, 2, 3},
      {16, 15, 0x7C007C00, 0x03E003E0, 0x001F001F, 0x04210421, 0x7BDE7BDE, 0x42104210, 10, 3, 5, 3, 3},
      {24, 24, 0xFF0000, 0xFF00, 0xFF, 0x10101, 0xFEFEFE, 0x808080, 16, 0, 8, 0, 0},
      {32, 32, 0xFF0000, 0xFF00, 0xFF, 0x10101, 0xFEFEFE, 0x808080, 16, 0, 8, 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    uint32_t r, g, b;
    // For 8 and 16 bits the masks are repeated to fill 32 bits, so one word covers four or two
    // pixels. At 16 bits the desktop depth chooses the layout: 15 gives five bits to each channel.
    dxchannelmasks(c.bpp, c.desktop, r, g, b);
    const PixelFormat f = dxmakeformat(c.bpp, r, g, b);
    SCOPED_TRACE(testing::Message() << c.bpp << " bits, desktop " << c.desktop);
    EXPECT_EQ(f.rmask, c.r);
    EXPECT_EQ(f.gmask, c.g);
    EXPECT_EQ(f.bmask, c.b);
    EXPECT_EQ(f.allmask, c.r | c.g | c.b);
    EXPECT_EQ(f.lowmask, c.low);
    EXPECT_EQ(f.halfmask, c.half);
    EXPECT_EQ(f.topmask, c.top);
    // Shifts count within a single pixel, even where the mask is repeated: red in 0xF800F800 has
    // shift 11, not 27.
    EXPECT_EQ(f.rshift, c.rshift);
    EXPECT_EQ(f.rloss, c.rloss);
    EXPECT_EQ(f.gshift, c.gshift);
    EXPECT_EQ(f.gloss, c.gloss);
    // Blue sits at the bottom of the pixel in each of these layouts, so the table has no column
    // for its shift.
    EXPECT_EQ(f.bshift, 0);
    EXPECT_EQ(f.bloss, c.bloss);
    EXPECT_EQ(f.bytesperpixel, c.bpp / 8);
  }
}

TEST(PixelFormat, StartPaletteLevelsAndFlags) {
  PaletteEntry full[256], windowed[256];
  dxbuildstartpalette(full, false);
  dxbuildstartpalette(windowed, true);
  // Eight levels spread over 0 to 255 and rounded down: step 2 is 2 * 255 / 7 = 72. Four levels
  // divide evenly, 85 apart.
  const int levels3[8] = {0, 36, 72, 109, 145, 182, 218, 255};
  const int levels2[4] = {0, 85, 170, 255};
  for (int i = 0; i < 256; ++i) {
    // The top three bits of the index are red, the next three green, the last two blue. Index 0x92
    // has levels 4, 4 and 2, which gives 145, 145, 170.
    EXPECT_EQ(full[i].red, levels3[i >> 5]) << i;
    EXPECT_EQ(full[i].green, levels3[(i >> 2) & 7]) << i;
    EXPECT_EQ(full[i].blue, levels2[i & 3]) << i;
    EXPECT_EQ(full[i].flags, 0x41) << i;
    // In a window the first and last entries lose the low flag bit; the other 254 keep the flags
    // of the full screen palette.
    EXPECT_EQ(windowed[i].flags, (i == 0 || i == 255) ? 0x40 : 0x41) << i;
  }
}

TEST(PixelFormat, RowsConvertToXrgbAtEveryDepth) {
  PaletteEntry palette[256];
  dxbuildstartpalette(palette, false);
  uint32_t xrgb[256];
  dxpalettetoxrgb(palette, xrgb);
  uint32_t r, g, b, out[2];

  const uint8_t eight[] = {0xE0, 0x03};
  // An 8-bit pixel is an index into xrgb, so the format needs no masks. 0xE0 has only the red bits
  // set and 0x03 only the blue ones, both at full level.
  dxconvertrow(eight, out, 2, dxmakeformat(8, 0, 0, 0), xrgb);
  EXPECT_EQ(out[0], 0xFF0000u);
  EXPECT_EQ(out[1], 0x0000FFu);

  dxchannelmasks(16, 16, r, g, b);
  const uint8_t rgb565[] = {0x00, 0xF8, 0x10, 0x84};  // pure red; 0x8410 = half of each channel
  dxconvertrow(rgb565, out, 2, dxmakeformat(16, r, g, b), xrgb);
  EXPECT_EQ(out[0], 0xFF0000u);
  // 0x8410 holds red 16, green 32 and blue 16. Widened to eight bits they become 0x84, 0x82 and
  // 0x84, while a full channel reaches 0xFF, as the pure red pixel shows.
  EXPECT_EQ(out[1], 0x848284u);

  dxchannelmasks(16, 15, r, g, b);
  // Low byte first: 0xE0, 0x03 is 0x03E0, the five green bits of this layout. Read with 5-6-5
  // masks the same pixel would not be full green.
  const uint8_t rgb555[] = {0xE0, 0x03, 0x1F, 0x00};  // green, blue
  dxconvertrow(rgb555, out, 2, dxmakeformat(16, r, g, b), xrgb);
  EXPECT_EQ(out[0], 0x00FF00u);
  EXPECT_EQ(out[1], 0x0000FFu);

  dxchannelmasks(24, 24, r, g, b);
  // Three bytes a pixel in the order blue, green, red, so 0x11, 0x22, 0x33 reads as 0x332211, and
  // the next pixel follows without a gap.
  const uint8_t bgr[] = {0x11, 0x22, 0x33, 0xFF, 0x00, 0x80};
  dxconvertrow(bgr, out, 2, dxmakeformat(24, r, g, b), xrgb);
  EXPECT_EQ(out[0], 0x332211u);
  EXPECT_EQ(out[1], 0x8000FFu);

  const uint8_t xrgbBytes[] = {0x11, 0x22, 0x33, 0xEE, 0x01, 0x02, 0x03, 0x00};
  // The masks are still those of the 24-bit case, since both depths place the channels alike. The
  // depth of 32 makes each pixel take four bytes.
  dxconvertrow(xrgbBytes, out, 2, dxmakeformat(32, r, g, b), xrgb);
  EXPECT_EQ(out[0], 0x332211u);  // the X byte never shows
  EXPECT_EQ(out[1], 0x030201u);
}

// ---- key tables ----

TEST(KeyTable, PhysicalKeysKeepTheirOwnCodes) {
  // clang-format off
  const std::pair<SDL_Scancode, int> cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_RETURN, 0x1C},   {SDL_SCANCODE_KP_ENTER, 0x9C},
      {SDL_SCANCODE_LALT, 0x38},   {SDL_SCANCODE_RALT, 0xB8},     {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_LSHIFT, 0x2A},   {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_UP, 0xC8},     {SDL_SCANCODE_LEFT, 0xCB},     {SDL_SCANCODE_RIGHT, 0xCD},
      {SDL_SCANCODE_DOWN, 0xD0},   {SDL_SCANCODE_KP_8, 0x48},     {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_Z, 0x2C},      {SDL_SCANCODE_X, 0x2D},        {SDL_SCANCODE_F2, 0x3C},
      {SDL_SCANCODE_F4, 0x3E},     {SDL_SCANCODE_F8, 0x42},       {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_INTERNATIONAL4, 0x79},
      {SDL_SCANCODE_INTERNATIONAL5, 0x7B}, {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
      {SDL_SCANCODE_LANG5, 0x94},  {SDL_SCANCODE_KP_EQUALS, 0x8D},
  };
  // clang-format on
  for (const auto& [sdl, scan] : cases) {
    EXPECT_EQ(dxsdltoscan(sdl), scan) << static_cast<int>(sdl);
    // Going from scan code to SDL and back also passes if two SDL scancodes share a code and
    // dxscantosdl returns the other one.
    EXPECT_EQ(dxsdltoscan(dxscantosdl(scan)), scan) << scan;
  }
  EXPECT_EQ(dxsdltoscan(SDL_SCANCODE_UNKNOWN), 0);
  EXPECT_EQ(dxsdltoscan(-1), 0);
  // Event code may deliver any integer, so the lookups must hold up below 0, far beyond SDL's
  // range and, for scan codes, at 256, the first value that no longer fits a byte.
  EXPECT_EQ(dxsdltoscan(100000), 0);
  EXPECT_EQ(dxscantosdl(0), 0);
  EXPECT_EQ(dxscantosdl(256), 0);
}

TEST(KeyTable, EveryKeyOfTheKeyboardTableHasAPhysicalKey) {
  // 0x90 to 0x93 are keys of the older Japanese layout that no keyboard reports by position.
  for (int code = 1; code < 256; ++code) {
    // A code counts as a key if it has a virtual key. One added to that table alone fails below,
    // as it could then never come from a real keyboard.
    if (dxscantovk(code) == 0 || (code >= 0x90 && code <= 0x93)) continue;
    EXPECT_NE(dxscantosdl(code), 0) << std::hex << code;
  }
}

TEST(KeyTable, VirtualKeys) {
  // Right Shift, right Ctrl and right Alt have virtual keys of their own, 0xA1, 0xA3 and 0xA5, but
  // left Alt maps to the general 0x12. Both Enter keys give 0x0D, so a virtual key doesn't tell
  // which of them was pressed.
  const std::pair<int, int> cases[] = {
      {0x01, 0x1B}, {0x0D, 0xBD}, {0x1C, 0x0D}, {0x9C, 0x0D}, {0x2B, 0xDF}, {0x36, 0xA1},
      {0x38, 0x12}, {0x70, 0x15}, {0x79, 0x1C}, {0x7B, 0x1D}, {0x7D, 0xDC}, {0x8D, 0x92},
      {0x90, 0xDE}, {0x91, 0xC0}, {0x92, 0xBA}, {0x93, 0xE2}, {0x94, 0x19}, {0x9D, 0xA3},
      {0xB3, 0x6C}, {0xB5, 0x6F}, {0xB7, 0x2C}, {0xB8, 0xA5}, {0xC5, 0x13}, {0xC8, 0x26},
      {0xCB, 0x25}, {0xCD, 0x27}, {0xD0, 0x28}, {0xDB, 0x5B}, {0xDC, 0x5C}, {0xDD, 0x5D},
      {0x57, 0x7A}, {0x58, 0x7B}, {0x64, 0x7C}, {0x66, 0x7E}, {0x53, 0x6E}, {0x47, 0x67},
      {0x0C, 0},    {0x29, 0},    {0x00, 0},    {0xFF, 0},    {256, 0},     {-1, 0},
  };
  for (const auto& [scan, vk] : cases) EXPECT_EQ(dxscantovk(scan), vk) << std::hex << scan;
}

TEST(KeyTable, NamedKeysAreTheCodesOfTheirPhysicalKeys) {
  // clang-format off
  const std::pair<int, SDL_Scancode> cases[] = {
      {key::escape, SDL_SCANCODE_ESCAPE},   {key::backspace, SDL_SCANCODE_BACKSPACE},
      {key::y, SDL_SCANCODE_Y},             {key::u, SDL_SCANCODE_U},
      {key::returnKey, SDL_SCANCODE_RETURN}, {key::leftShift, SDL_SCANCODE_LSHIFT},
      {key::rightShift, SDL_SCANCODE_RSHIFT}, {key::leftAlt, SDL_SCANCODE_LALT},
      {key::space, SDL_SCANCODE_SPACE},     {key::f2, SDL_SCANCODE_F2},
      {key::f3, SDL_SCANCODE_F3},           {key::f4, SDL_SCANCODE_F4},
      {key::f8, SDL_SCANCODE_F8},           {key::pad8, SDL_SCANCODE_KP_8},
      {key::pad4, SDL_SCANCODE_KP_4},       {key::pad6, SDL_SCANCODE_KP_6},
      {key::pad2, SDL_SCANCODE_KP_2},       {key::padEnter, SDL_SCANCODE_KP_ENTER},
      {key::rightAlt, SDL_SCANCODE_RALT},   {key::up, SDL_SCANCODE_UP},
      {key::left, SDL_SCANCODE_LEFT},       {key::right, SDL_SCANCODE_RIGHT},
      {key::down, SDL_SCANCODE_DOWN},
  };
  // clang-format on
  for (const auto& [code, sdl] : cases) {
    EXPECT_EQ(dxsdltoscan(sdl), code) << static_cast<int>(sdl);
    // Here the reverse lookup must name this exact scancode, which the round trip in the first key
    // test doesn't ask.
    EXPECT_EQ(dxscantosdl(code), sdl) << std::hex << code;
  }
}

// ---- picture placement ----

TEST(Viewport, WholeFactorsAndBars) {
  struct Case {
    int outw, outh, x, y, w, h;
  };
  const Case cases[] = {
      {640, 480, 0, 0, 640, 480},       {1280, 960, 0, 0, 1280, 960},
      {1920, 1080, 320, 60, 1280, 960}, {3840, 2160, 640, 120, 2560, 1920},
      {800, 600, 80, 60, 640, 480},     {320, 480, 0, 120, 320, 240},  // smaller: fit, same aspect
  };
  for (const Case& c : cases) {
    // The factor is the smaller whole quotient of the two sides: 1920 / 640 is 3 and 1080 / 480 is
    // 2, so 2. The 1280 x 960 picture leaves 640 and 120 pixels, half on each side, hence (320,
    // 60). An output too small for factor 1 shrinks the picture: 320 wide gives 320 x 240.
    const Viewport v = dxfitviewport(c.outw, c.outh, 640, 480);
    EXPECT_EQ(v.x, c.x) << c.outw;
    EXPECT_EQ(v.y, c.y) << c.outw;
    EXPECT_EQ(v.w, c.w) << c.outw;
    EXPECT_EQ(v.h, c.h) << c.outw;
  }
}

TEST(Viewport, PointsMapToTheSameBufferPixelAtEveryScale) {
  const Viewport one = dxfitviewport(640, 480, 640, 480);
  const Viewport two = dxfitviewport(1280, 960, 640, 480);
  const Viewport bars = dxfitviewport(1920, 1080, 640, 480);
  for (const auto& [bx, by] : {std::pair{0, 0}, {320, 240}, {639, 479}, {17, 401}}) {
    const BufferPoint a = dxtobuffer(one, bx, by, 640, 480);
    // At factor 2 each buffer pixel covers two window pixels each way. The added 1 picks the
    // second of them, which has to lead to the same buffer pixel as the first.
    const BufferPoint b = dxtobuffer(two, 2 * bx + 1, 2 * by + 1, 640, 480);
    const BufferPoint c = dxtobuffer(bars, 320 + 2 * bx, 60 + 2 * by + 1, 640, 480);
    for (const BufferPoint& p : {a, b, c}) {
      EXPECT_EQ(p.x, bx);
      EXPECT_EQ(p.y, by);
      EXPECT_TRUE(p.inside);
    }
  }
  const BufferPoint left = dxtobuffer(bars, 319, 500, 640, 480);
  EXPECT_FALSE(left.inside);
  // 319 is one pixel left of the picture at 320. Halving -1 has to round down to -1; rounding
  // towards 0 would give column 0, which lies in the picture.
  EXPECT_EQ(left.x, -1);  // just left of the picture, over the bar
  const BufferPoint below = dxtobuffer(bars, 700, 1020, 640, 480);
  EXPECT_FALSE(below.inside);
  // 1020 - 60 is 960, and half of it is 480, the row after the last one, 479. Points outside are
  // given as they are, not moved to the edge.
  EXPECT_EQ(below.y, 480);
}

// The pointer comes in the window's points, the picture is placed in its pixels: on a scaled
// desktop (two pixels a point) both must meet on the same back-buffer pixel.
TEST(Viewport, PointerInPointsMeetsThePicturePlacedInPixels) {
  // The place holds the window's size in points, then in pixels. Their ratio scales the pointer
  // before the picture's offset and factor are applied.
  struct Case {
    const char* what;
    WindowPlace place;
    int x, y;    // the pointer, in points
    int bx, by;  // the back-buffer pixel under it
    bool inside;
  };
  const Case cases[] = {
      // 1366 x 768 points of 2732 x 1536 pixels: scale 3 at (406, 48) in pixels.
      {"2x desktop, full screen", {1366, 768, 2732, 1536}, 323, 114, 80, 60, true},
      {"2x desktop, first pixel", {1366, 768, 2732, 1536}, 203, 24, 0, 0, true},
      {"2x desktop, last pixel", {1366, 768, 2732, 1536}, 1162, 743, 639, 479, true},
      {"2x desktop, over the bar", {1366, 768, 2732, 1536}, 202, 300, -1, 184, false},
      // A window at scale 2 on a 2x desktop: 1280 x 960 points, 2560 x 1920 pixels (scale 4).
      {"2x desktop, window", {1280, 960, 2560, 1920}, 640, 480, 320, 240, true},
      // Points and pixels alike (X11): the plain placement.
      {"plain, full screen", {1024, 768, 1024, 768}, 512, 384, 320, 240, true},
      {"plain, window at scale 1", {640, 480, 640, 480}, 80, 60, 80, 60, true},
      {"plain, left of the window", {640, 480, 640, 480}, -3, 60, -3, 60, false},
      // Fractional scale (1.5): 1280 x 720 points of 1920 x 1080 pixels, scale 2 at (320, 60).
      {"1.5x desktop", {1280, 720, 1920, 1080}, 640, 360, 320, 240, true},
  };
  for (const Case& c : cases) {
    // In the first case 323 points are 646 pixels; less 406 is 240, and by factor 3 that is column
    // 80. Down, 114 points are 228 pixels, less 48 is 180, row 60. Over the bar, 202 points give
    // 404 - 406 = -2, which rounds down to -1.
    const BufferPoint p = dxwindowtobuffer(c.place, c.x, c.y, 640, 480);
    EXPECT_EQ(p.x, c.bx) << c.what;
    EXPECT_EQ(p.y, c.by) << c.what;
    EXPECT_EQ(p.inside, c.inside) << c.what;
  }
}

TEST(Viewport, WindowScaleGrowsOnlyOnLargeDesktops) {
  EXPECT_EQ(dxwindowscale(1024, 768, 640, 480), 1);
  EXPECT_EQ(dxwindowscale(1366, 768, 640, 480), 1);
  EXPECT_EQ(dxwindowscale(1920, 1080, 640, 480), 2);
  // Factor 3 would make the window 1440 high, the full height of this desktop, yet 2 is expected:
  // a factor that fills the height is not taken.
  EXPECT_EQ(dxwindowscale(2560, 1440, 640, 480), 2);
  EXPECT_EQ(dxwindowscale(3840, 2160, 640, 480), 4);
  // A desktop size of 0 must still give a usable factor, so 1 is the least.
  EXPECT_EQ(dxwindowscale(0, 0, 640, 480), 1);
}

// ---- keyboard buffer ----

struct Keys {
  // The buffer holds the order of changes since the last poll, the device array the keys down at
  // this moment. The rules need both: the first to find short presses, the second when too many
  // events have come in.
  KeyBuffer buffer;
  uint8_t device[256] = {}, state[256] = {}, hit[256] = {};
  // Both records are written for each change, or the level read from the device array would
  // disagree with the buffered events.
  void event(uint8_t code, bool down) {
    device[code] = down ? 0x80 : 0;
    buffer.push(code, down);
  }
  void poll() { dxapplykeys(buffer, device, state, hit); }
};

TEST(KeyBuffer, APressShorterThanAFrameShowsForOnePoll) {
  Keys k;
  k.event(0xCB, true);
  k.event(0xCB, false);
  k.poll();
  // Press and release both fall before the poll, so the key's level is already 0 and the press
  // survives only in the buffer.
  EXPECT_EQ(k.hit[0xCB], 0x80);
  EXPECT_EQ(k.state[0xCB], 0);
  // No event came in since, so hit has to be cleared by the poll itself.
  k.poll();
  EXPECT_EQ(k.hit[0xCB], 0);
}

TEST(KeyBuffer, SixteenEventsReadTheWholeStateAndReportNoPress) {
  Keys k;
  k.event(0x39, true);  // held throughout
  // The count is 1 for the held key, 14 for seven taps and 1 for the last key. One event fewer
  // would take the other path, which the second half of the test covers.
  for (uint8_t code = 0x10; code < 0x17; ++code) {
    k.event(code, true);
    k.event(code, false);
  }
  k.event(0x1C, true);  // the 16th event: held too
  ASSERT_EQ(k.buffer.count, 16);
  k.poll();
  for (int code = 0; code < 256; ++code) EXPECT_EQ(k.hit[code], 0) << code;
  EXPECT_EQ(k.state[0x39], 0x80);
  EXPECT_EQ(k.state[0x1C], 0x80);
  EXPECT_EQ(k.state[0x10], 0);
  // The poll empties the buffer on this path too; otherwise the next poll would find it full again
  // and lose its presses.
  EXPECT_EQ(k.buffer.count, 0);

  Keys fifteen;
  // The codes run from 0x10 to 0x1E, so the check below looks at the last of the fifteen events.
  for (int i = 0; i < 15; ++i) fifteen.event(static_cast<uint8_t>(0x10 + i), true);
  fifteen.poll();
  EXPECT_EQ(fifteen.hit[0x1E], 0x80);  // fifteen still arrive one by one
}

TEST(KeyBuffer, OverflowBeyondSixteenKeepsTheDeviceState) {
  Keys k;
  // The first 20 events press codes 0x10 to 0x23 and the next 20 release them. Sixteen events kept
  // from the start would show 0x10 down and know nothing of 0xC8, so both levels must come from
  // the device array.
  for (int i = 0; i < 40; ++i) k.event(static_cast<uint8_t>(0x10 + i % 20), i < 20);
  k.event(0xC8, true);
  k.poll();
  EXPECT_EQ(k.state[0xC8], 0x80);
  EXPECT_EQ(k.state[0x10], 0);
  EXPECT_EQ(k.hit[0xC8], 0);
}

// ---- mouse poll ----

TEST(MousePoll, ClicksWheelAndTheOutsideRule) {
  DxMouse m;
  int wheel = 0;
  PointerSample p;
  p.x = 100, p.y = 100, p.inside = true;
  dxmousestep(m, p, true, wheel);
  EXPECT_TRUE(m.shown);  // moved away from (0, 0)

  p.left = true;
  // The sum belongs to the caller and grows between polls. The step takes it over and sets it to
  // 0, so the same turn isn't reported twice.
  wheel = 240;
  dxmousestep(m, p, true, wheel);
  EXPECT_TRUE(m.left);
  EXPECT_TRUE(m.leftclick);
  EXPECT_EQ(m.wheel, 240);
  EXPECT_EQ(wheel, 0);
  dxmousestep(m, p, true, wheel);
  EXPECT_FALSE(m.leftclick);  // held, not pressed again
  EXPECT_EQ(m.wheel, 0);

  // Dragged outside: still held until released there.
  p.x = 700, p.inside = false;
  // The pointer is followed outside the picture, and x isn't cut off at the edge.
  dxmousestep(m, p, true, wheel);
  EXPECT_TRUE(m.left);
  EXPECT_EQ(m.x, 700);
  p.left = false;
  dxmousestep(m, p, true, wheel);
  EXPECT_FALSE(m.left);

  // A press outside never counts, not even when the pointer comes back holding it.
  p.right = true;
  wheel = 120;
  dxmousestep(m, p, true, wheel);
  EXPECT_FALSE(m.right);
  EXPECT_FALSE(m.rightclick);
  EXPECT_EQ(m.wheel, 0);
  // The sum is cleared although m.wheel stays 0; otherwise the turn made outside would show up
  // once the pointer is back.
  EXPECT_EQ(wheel, 0);
}

TEST(MousePoll, APressSinceThePreviousPollCountsForOnePoll) {
  // The field pressed tells of a press since the last poll, apart from heldNow, the level at this
  // poll. The first case has one without the other: a tap that was over before the poll counts as
  // down and clicked once.
  struct Case {
    const char* what;
    bool heldBefore, heldNow, pressed, inside;
    bool left, click;
  };
  const Case cases[] = {
      {"a tap between two polls", false, false, true, true, true, true},
      {"pressed and still held", false, true, true, true, true, true},
      {"released and pressed again, held", true, true, true, true, true, true},
      {"released and tapped again", true, false, true, true, true, true},
      {"held all along", true, true, false, true, true, false},
      {"released", true, false, false, true, false, false},
      {"a tap, the pointer gone off the picture", false, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    DxMouse m;
    // Old and new position are the same, so nothing but the buttons can make a difference.
    m.x = m.y = 50;
    m.left = c.heldBefore;
    int wheel = 0;
    PointerSample p;
    p.x = p.y = 50;
    p.inside = c.inside;
    p.left = c.heldNow;
    p.leftpressed = c.pressed;
    dxmousestep(m, p, true, wheel);
    EXPECT_EQ(m.left, c.left) << c.what;
    EXPECT_EQ(m.leftclick, c.click) << c.what;
    // The next poll sees only what is held then.
    p.leftpressed = false;
    dxmousestep(m, p, true, wheel);
    // For a press still held inside, this is true and (true or false), so down. For each tap
    // heldNow is false, and the button that was down for one poll is up.
    EXPECT_EQ(m.left, c.heldNow && (c.inside || c.heldBefore)) << c.what << ", next poll";
    EXPECT_FALSE(m.leftclick) << c.what << ", next poll";
  }
  // Each button has its own latch.
  DxMouse m;
  int wheel = 0;
  PointerSample p;
  p.inside = true;
  // Only the pressed flags are set, not the held ones, and the left button has neither: a latch
  // shared between the buttons would show up in m.left.
  p.middlepressed = p.rightpressed = true;
  dxmousestep(m, p, true, wheel);
  EXPECT_FALSE(m.left);
  EXPECT_TRUE(m.middle && m.middleclick && m.right && m.rightclick);
}

TEST(MousePoll, WithoutFocusNothingCountsAndThePositionStays) {
  DxMouse m;
  m.x = 50, m.y = 60, m.left = true, m.wheel = 120, m.leftclick = true;
  int wheel = 360;
  PointerSample p;
  p.x = 300, p.y = 300, p.inside = true, p.left = true;
  // Values left from the poll before must not stay: the held button, its click and the wheel of
  // 120 go, as does the waiting sum of 360. The pointer has moved to (300, 300), but x, y and
  // shown don't follow it.
  dxmousestep(m, p, false, wheel);
  EXPECT_FALSE(m.left);
  EXPECT_FALSE(m.leftclick);
  EXPECT_EQ(m.wheel, 0);
  EXPECT_EQ(wheel, 0);
  EXPECT_EQ(m.x, 50);
  EXPECT_EQ(m.y, 60);
  EXPECT_FALSE(m.shown);
}

TEST(MousePoll, APointerAtTheCornerIsNotShownUntilItMoves) {
  DxMouse m;
  int wheel = 0;
  PointerSample p;
  p.inside = true;
  // Both positions are (0, 0), so being inside the picture isn't enough to show the pointer. One
  // pixel of movement is.
  dxmousestep(m, p, true, wheel);
  EXPECT_FALSE(m.shown);
  p.x = 1;
  dxmousestep(m, p, true, wheel);
  EXPECT_TRUE(m.shown);
}

// ---- joystick ranges ----

TEST(Joystick, AxisRangeAndDeadZone) {
  EXPECT_EQ(dxjoyaxis(0), 0);
  EXPECT_EQ(dxjoyaxis(1600), 0);  // 488: inside the dead zone
  EXPECT_EQ(dxjoyaxis(-1600), 0);
  EXPECT_EQ(dxjoyaxis(32767), 10000);
  // The negative end reaches one step further than the positive one, -32768 against 32767, but
  // must end at exactly -10000 and not beyond.
  EXPECT_EQ(dxjoyaxis(-32768), -10000);
  EXPECT_GT(dxjoyaxis(1700), 0);
  // Scaled plainly, 1700 would be about 518. The part outside the dead zone is stretched to start
  // near 0, so a stick pushed slowly doesn't jump.
  EXPECT_LT(dxjoyaxis(1700), 100);  // just outside: small, not a jump to 500
  EXPECT_EQ(dxjoyaxis(-16384), -dxjoyaxis(16384));
}

TEST(Joystick, HatsInHundredthsOfADegree) {
  // The bits are SDL's: 1 up, 2 right, 4 down, 8 left. Angles run clockwise from up, so 0 is a
  // real direction and the centre needs a value that is no angle.
  EXPECT_EQ(dxjoyhat(0), 0xFFFFFFFFu);
  EXPECT_EQ(dxjoyhat(1), 0u);
  EXPECT_EQ(dxjoyhat(1 | 2), 4500u);
  EXPECT_EQ(dxjoyhat(2), 9000u);
  EXPECT_EQ(dxjoyhat(4), 18000u);
  EXPECT_EQ(dxjoyhat(4 | 8), 22500u);
  EXPECT_EQ(dxjoyhat(8), 27000u);
  EXPECT_EQ(dxjoyhat(1 | 8), 31500u);
}

TEST(Joystick, ControllerButtonsLandWhereTheGameReadsThem) {
  const std::pair<PadButton, int> table[] = {
      {PadButton::a, 0},
      {PadButton::b, 1},
      {PadButton::x, 2},
      {PadButton::y, 3},
      {PadButton::leftshoulder, 4},
      {PadButton::rightshoulder, 5},
      {PadButton::back, 6},
      {PadButton::start, 7},
      {PadButton::leftstick, 8},
      {PadButton::rightstick, 9},
      {PadButton::guide, 10},
      {PadButton::misc1, 13},
      {PadButton::paddle1, 14},
      {PadButton::paddle2, 15},
      {PadButton::paddle3, 16},
      {PadButton::paddle4, 17},
      {PadButton::touchpad, 18},
      {PadButton::dpadup, -1},
      {PadButton::dpaddown, -1},
      {PadButton::dpadleft, -1},
      {PadButton::dpadright, -1},
  };
  // Ties the table to the enum: a button added before count fails here until its slot is written
  // down.
  ASSERT_EQ(std::size(table), static_cast<size_t>(PadButton::count));
  bool taken[32] = {};
  // The triggers are no buttons for SDL but take slots 11 and 12, so these count as taken before
  // the buttons are placed.
  taken[dxlefttriggerslot] = taken[dxrighttriggerslot] = true;
  for (const auto& [button, slot] : table) {
    EXPECT_EQ(dxpadbuttonslot(button), slot) << static_cast<int>(button);
    if (slot < 0) continue;
    // Stops the test before the slot is used as an index into taken. The buttons of the direction
    // pad, at -1, have already left the loop.
    ASSERT_LT(slot, 32);
    EXPECT_FALSE(taken[slot]) << "two buttons on " << slot;
    taken[slot] = true;
  }
  EXPECT_EQ(dxlefttriggerslot, 11);
  EXPECT_EQ(dxrighttriggerslot, 12);
  EXPECT_EQ(dxpadbuttonslot(PadButton::count), -1);
  // Count and -1 are the nearest values on either side of the enum and must give no slot.
  EXPECT_EQ(dxpadbuttonslot(static_cast<PadButton>(-1)), -1);
  // Past half way: SDL reports a trigger from 0 to 32767.
  EXPECT_FALSE(dxtriggerpressed(0));
  EXPECT_FALSE(dxtriggerpressed(16383));
  EXPECT_TRUE(dxtriggerpressed(16384));
  EXPECT_TRUE(dxtriggerpressed(32767));
}

// ---- cursor files ----

// A .cur file image: 32 x 32, one bit, black pixels on the left column, a white pixel at
// (1, 0), an inverted pixel at (2, 0), the rest transparent; hot spot (8, 10).
std::vector<unsigned char> cursorFile(int hotx = 8, int hoty = 10) {
  std::vector<unsigned char> f;
  // Numbers in the file are stored low byte first, whatever the order on the machine that runs the
  // test.
  auto u16 = [&](unsigned v) {
    f.push_back(v & 0xFF);
    f.push_back((v >> 8) & 0xFF);
  };
  auto u32 = [&](unsigned v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // A header of 40 bytes, two colours of 4 bytes, and two bit planes of 128: 32 pixels take 4
  // bytes a row, for 32 rows.
  const unsigned imageSize = 40 + 8 + 128 + 128;
  u16(0), u16(2), u16(1);
  f.push_back(32), f.push_back(32), f.push_back(2), f.push_back(0);
  // A cursor keeps its hot spot where an icon has planes and bit depth. The offset 22 is the
  // 6-byte file header plus one entry of 16.
  u16(hotx), u16(hoty), u32(imageSize), u32(22);
  // The height is given as 64, twice the picture's 32 rows, because it counts both bit planes.
  u32(40), u32(32), u32(64), u16(1), u16(1), u32(0), u32(256), u32(0), u32(0), u32(2), u32(0);
  u32(0x000000), u32(0xFFFFFF);  // colour 0 black, colour 1 white
  // All AND bits set and all XOR bits clear makes every pixel transparent; the loop then cuts the
  // visible ones out of that.
  std::vector<unsigned char> xorBits(128, 0), andBits(128, 0xFF);
  for (int row = 0; row < 32; ++row) {
    const int stored = (31 - row) * 4;  // bottom-up
    andBits[stored] &= 0x7F;            // column 0 opaque, colour 0 = black
    if (row == 0) {
      andBits[stored] &= ~0x40;  // column 1 opaque
      xorBits[stored] |= 0x40;   // colour 1 = white
      xorBits[stored] |= 0x20;   // column 2: transparent + set = inverted
    }
  }
  f.insert(f.end(), xorBits.begin(), xorBits.end());
  f.insert(f.end(), andBits.begin(), andBits.end());
  return f;
}

TEST(CursorFile, PixelsAndHotSpot) {
  const std::vector<unsigned char> file = cursorFile();
  CursorImage image;
  ASSERT_TRUE(dxreadcursorfile(file.data(), static_cast<unsigned>(file.size()), image));
  EXPECT_EQ(image.hotx, 8);
  EXPECT_EQ(image.hoty, 10);
  // The result has another coding than the file: a mask bit means opaque, and a data bit means
  // black. So black is 1 and 1, white 0 and 1, inverted 1 and 0, transparent 0 and 0.
  EXPECT_EQ(image.data[0] & 0x80, 0x80);  // (0, 0) black
  EXPECT_EQ(image.mask[0] & 0x80, 0x80);
  EXPECT_EQ(image.data[0] & 0x40, 0);  // (1, 0) white
  EXPECT_EQ(image.mask[0] & 0x40, 0x40);
  EXPECT_EQ(image.data[0] & 0x20, 0x20);  // (2, 0) inverted
  EXPECT_EQ(image.mask[0] & 0x20, 0);
  EXPECT_EQ(image.mask[0] & 0x10, 0);  // (3, 0) transparent
  EXPECT_EQ(image.data[0] & 0x10, 0);
  // The file stores this row first. Had the rows not been flipped, the white pixel of row 0 would
  // turn up here and the next check would fail.
  EXPECT_EQ(image.mask[31 * 4] & 0x80, 0x80);  // the last row's left pixel (rows flipped)
  EXPECT_EQ(image.mask[31 * 4] & 0x40, 0);
}

TEST(CursorFile, DamagedFilesAreRefused) {
  const std::vector<unsigned char> good = cursorFile();
  CursorImage image;
  // The cuts fall in the file header, in the 16-byte entry, in the image header, which ends at 62,
  // and on the last byte of the AND plane.
  for (size_t cut : {size_t{0}, size_t{5}, size_t{21}, size_t{60}, good.size() - 1})
    EXPECT_FALSE(dxreadcursorfile(good.data(), static_cast<unsigned>(cut), image)) << cut;
  // Changes one byte in a copy, so each refusal below has a single cause and the good file stays
  // as it was.
  auto broken = [&](size_t at, unsigned char value) {
    std::vector<unsigned char> f = good;
    f[at] = value;
    return dxreadcursorfile(f.data(), static_cast<unsigned>(f.size()), image);
  };
  EXPECT_FALSE(broken(2, 1));        // an icon, not a cursor
  // Byte 18 is the low byte of the image offset: 240 plus the image's 304 bytes goes past the
  // file's 326.
  EXPECT_FALSE(broken(18, 0xF0));    // image offset beyond the file
  EXPECT_FALSE(broken(17, 0x7F));    // image length beyond the file
  EXPECT_FALSE(broken(22 + 4, 16));  // 16 pixels wide
  EXPECT_FALSE(broken(22 + 14, 4));  // 4 bits per pixel
  // A header of 255 bytes leaves too little of the 304 for the colours and both planes.
  EXPECT_FALSE(broken(22, 0xFF));    // header size runs past the image
  EXPECT_FALSE(dxreadcursorfile(nullptr, 100, image));
  // A hot spot at column 40 lies outside the 32 columns, though the file is whole otherwise.
  const std::vector<unsigned char> farHot = cursorFile(40, 3);
  EXPECT_FALSE(dxreadcursorfile(farHot.data(), static_cast<unsigned>(farHot.size()), image));
}

// ---- scripts ----

TEST(Script, TextForm) {
  std::vector<ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(dxparsescript(
      "# a floor\n100 keydown 0xCB\n116 keyup 203\n\n200 move 320 240 # centre\n"
      "210 down left\n220 up right\n230 wheel -120\n300 focuslost\n350 expose\n400 close\n",
      events, &error))
      << error;
  // Blank lines and lines with only a comment give no event, and a comment after a command is cut
  // off.
  ASSERT_EQ(events.size(), 9u);
  EXPECT_EQ(events[0].at, 100u);
  EXPECT_EQ(events[0].kind, ScriptKind::keydown);
  EXPECT_EQ(events[0].code, 0xCB);
  // Numbers may be written in decimal or hex: 203 is the same key as 0xCB above.
  EXPECT_EQ(events[1].code, 203);
  EXPECT_EQ(events[2].kind, ScriptKind::mousemove);
  EXPECT_EQ(events[2].x, 320);
  EXPECT_EQ(events[2].y, 240);
  // The field code serves several kinds of event: the key, the mouse button, with left as 1 and
  // right as 3, or the wheel's signed amount.
  EXPECT_EQ(events[3].code, 1);
  EXPECT_EQ(events[4].kind, ScriptKind::buttonup);
  EXPECT_EQ(events[4].code, 3);
  EXPECT_EQ(events[5].code, -120);
  EXPECT_EQ(events[6].kind, ScriptKind::focuslost);
  EXPECT_EQ(events[7].kind, ScriptKind::expose);
  EXPECT_EQ(events[8].kind, ScriptKind::close);
}

TEST(Script, MistakesNameTheirLine) {
  // Lines count from 1. A key code must fit a byte, so 300 fails; times must not run backwards, so
  // 10 after 20 fails on the second line; missing and surplus words are errors too.
  const std::pair<const char*, const char*> cases[] = {
      {"10 jump", "line 1"},
      {"x keydown 1", "line 1"},
      {"1 close\n10 keydown 300", "line 2"},
      {"10 keydown", "line 1"},
      {"10 move 5", "line 1"},
      {"10 down sideways", "line 1"},
      {"20 close\n10 close", "line 2"},
      {"10 close now", "line 1"},
      {"-5 close", "line 1"},
  };
  for (const auto& [text, where] : cases) {
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(dxparsescript(text, events, &error)) << text;
    // The return value alone isn't enough: the text must point to the line, or a mistake in a long
    // script would be hard to find.
    EXPECT_NE(error.find(where), std::string::npos) << text << ": " << error;
  }
}

// ---- message formatting ----

std::string format(const char* f, ...) {
  va_list args;
  va_start(args, f);
  // dxformatmessage takes a va_list, so this wrapper turns plain arguments into one. The text must
  // be complete before va_end, since the arguments can't be read after it.
  std::string s = dxformatmessage(f, args);
  va_end(args);
  return s;
}

TEST(Message, FormatDefaultAndLimit) {
  EXPECT_EQ(format(nullptr), "Application Error.");
  EXPECT_EQ(format("\"%s\" を読めません。", "MIDI_1"), "\"MIDI_1\" を読めません。");
  const std::string ascii(2000, 'a');
  // The limit is 999 bytes, not characters; for plain ASCII the two are the same.
  EXPECT_EQ(format("%s", ascii.c_str()).size(), 999u);
  // Three-byte characters: 999 bytes would end inside the 334th; it is dropped whole.
  std::string wide;
  for (int i = 0; i < 400; ++i) wide += "色";
  const std::string cut = format("%s", wide.c_str());
  // 333 characters of three bytes make exactly 999, so the limit falls on a character's end and
  // nothing more is lost.
  EXPECT_EQ(cut.size(), 999u);
  // The x shifts everything by one byte: 332 characters end at 997, and the next would end at
  // 1000. Cutting at 999 would leave a broken character, so the result is two bytes shorter.
  EXPECT_EQ(format("x%s", wide.c_str()).size(), 997u);
}

// ---- environment settings ----

TEST(Knobs, ASwitchIsOneOrZeroYesOrNoTrueOrFalse) {
  // Case doesn't matter for the words, but spaces aren't trimmed and short forms aren't taken.
  // Invalid is kept apart from unset, so a caller can tell a typing mistake from a missing
  // setting.
  const std::tuple<const char*, KnobSwitch> cases[] = {
      {nullptr, KnobSwitch::unset}, {"", KnobSwitch::unset},     {"1", KnobSwitch::on},
      {"yes", KnobSwitch::on},      {"TRUE", KnobSwitch::on},    {"Yes", KnobSwitch::on},
      {"0", KnobSwitch::off},       {"no", KnobSwitch::off},     {"False", KnobSwitch::off},
      {"2", KnobSwitch::invalid},   {"on", KnobSwitch::invalid}, {"y", KnobSwitch::invalid},
      {" 1", KnobSwitch::invalid},  {"1 ", KnobSwitch::invalid}, {"yes!", KnobSwitch::invalid},
      {"01", KnobSwitch::invalid},
  };
  for (const auto& [text, meaning] : cases)
    EXPECT_EQ(dxreadswitch(text), meaning) << (text ? text : "(unset)");
}

TEST(Knobs, ADepthIsOneOfTheListedOnesWrittenExactly) {
  // The text must match whole: signs, leading zeros and trailing characters all give -1, as does a
  // number too long for an int. Because 0 means not set, the text "0" is an error as well.
  const std::tuple<const char*, int> cases[] = {
      {nullptr, 0},
      {"", 0},
      {"8", 8},
      {"15", 15},
      {"16", 16},
      {"24", 24},
      {"32", 32},
      {"16abc", -1},
      {"016", -1},
      {"+16", -1},
      {"16 ", -1},
      {"4", -1},
      {"64", -1},
      {"0", -1},
      {"-8", -1},
      {"1e1", -1},
      {"99999999999999999999", -1},
  };
  for (const auto& [text, depth] : cases)
    EXPECT_EQ(dxreaddepth(text), depth) << (text ? text : "(unset)");
}

}  // namespace
}  // namespace dx
