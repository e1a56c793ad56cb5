// The input rules: the keyboard buffer, the mouse poll and the joystick ranges.
#include "dx/shell/inputrules.h"

#include <gtest/gtest.h>

#include <vector>

namespace dx {
namespace {

// Feeds hand-made input to the input rules, one poll at a time, and checks what each poll reports.
// Keys keeps two records of the keyboard: the array of keys down now and the buffer of changes
// since the last poll. Its event method writes both, and poll hands them to dxapplykeys with the
// state and hit arrays, which live on between polls. The mouse tests likewise carry one DxMouse
// and a wheel sum from step to step, so the order of their steps matters. The joystick checks hold
// no state.
struct Keys {
  KeyBuffer buffer;
  uint8_t device[256] = {}, state[256] = {}, hit[256] = {};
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
  // The device array already reads 0 for this key, so the hit can only come from the buffered
  // press. State gives the key's final level, hit the press in between.
  EXPECT_EQ(k.hit[0xCB], 0x80);
  EXPECT_EQ(k.state[0xCB], 0);
  k.poll();
  EXPECT_EQ(k.hit[0xCB], 0);
}

TEST(KeyBuffer, SixteenEventsReadTheWholeStateAndReportNoPress) {
  Keys k;
  k.event(0x39, true);  // held throughout
  // Seven taps make 14 events; with the held key before them and 0x1C after, the buffer holds
  // exactly 16.
  for (uint8_t code = 0x10; code < 0x17; ++code) {
    k.event(code, true);
    k.event(code, false);
  }
  k.event(0x1C, true);  // the 16th event: held too
  ASSERT_EQ(k.buffer.count, 16);
  k.poll();
  // With 16 events waiting, the poll takes the levels from the device array and reports no hit,
  // not even for the two keys still down.
  for (int code = 0; code < 256; ++code) EXPECT_EQ(k.hit[code], 0) << code;
  EXPECT_EQ(k.state[0x39], 0x80);
  EXPECT_EQ(k.state[0x1C], 0x80);
  EXPECT_EQ(k.state[0x10], 0);
  EXPECT_EQ(k.buffer.count, 0);

  Keys fifteen;
  for (int i = 0; i < 15; ++i) fifteen.event(static_cast<uint8_t>(0x10 + i), true);
  fifteen.poll();
  EXPECT_EQ(fifteen.hit[0x1E], 0x80);  // fifteen still arrive one by one
}

TEST(KeyBuffer, OverflowBeyondSixteenKeepsTheDeviceState) {
  Keys k;
  // Codes 0x10 to 0x23 go down in the first 20 events and up in the next 20, and 0xC8 is the 41st
  // event. The device array is what still tells that 0x10 is up and 0xC8 down.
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
  // The step moves the caller's wheel sum into m.wheel and zeroes the sum, so one turn of the
  // wheel shows in one poll.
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
  dxmousestep(m, p, true, wheel);
  EXPECT_TRUE(m.left);
  EXPECT_EQ(m.x, 700);
  p.left = false;
  dxmousestep(m, p, true, wheel);
  EXPECT_FALSE(m.left);

  // A press outside never counts, not even when the pointer comes back holding it.
  p.right = true;
  // Wheel movement outside the picture is dropped, not kept for when the pointer returns.
  wheel = 120;
  dxmousestep(m, p, true, wheel);
  EXPECT_FALSE(m.right);
  EXPECT_FALSE(m.rightclick);
  EXPECT_EQ(m.wheel, 0);
  EXPECT_EQ(wheel, 0);
}

TEST(MousePoll, APressSinceThePreviousPollCountsForOnePoll) {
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
    // A button down now stays down if the pointer is inside or the button was held before. A tap
    // has heldNow false, so it is up again here.
    EXPECT_EQ(m.left, c.heldNow && (c.inside || c.heldBefore)) << c.what << ", next poll";
    EXPECT_FALSE(m.leftclick) << c.what << ", next poll";
  }
  // Each button has its own latch.
  DxMouse m;
  int wheel = 0;
  PointerSample p;
  p.inside = true;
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
  // The wheel sum of 360 is dropped and the pointer at (300, 300) ignored: buttons and clicks are
  // cleared, while x, y and shown keep their values.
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
  EXPECT_EQ(dxjoyaxis(-32768), -10000);
  EXPECT_GT(dxjoyaxis(1700), 0);
  // 1700 of 32767 is about 518 of 10000, just past the dead zone, and the output starts again from
  // near 0 there.
  EXPECT_LT(dxjoyaxis(1700), 100);  // just outside: small, not a jump to 500
  EXPECT_EQ(dxjoyaxis(-16384), -dxjoyaxis(16384));
}

TEST(Joystick, HatsInHundredthsOfADegree) {
  // A centred hat has no angle, so it gives all ones; 0 is already taken by straight up.
  EXPECT_EQ(dxjoyhat(0), 0xFFFFFFFFu);
  EXPECT_EQ(dxjoyhat(1), 0u);
  EXPECT_EQ(dxjoyhat(1 | 2), 4500u);
  EXPECT_EQ(dxjoyhat(2), 9000u);
  EXPECT_EQ(dxjoyhat(4), 18000u);
  EXPECT_EQ(dxjoyhat(4 | 8), 22500u);
  EXPECT_EQ(dxjoyhat(8), 27000u);
  // Up and left together must give 315 degrees, not the mean of 0 and 270.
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
  // A button added to the enum before count fails here until it gets a row in the table.
  ASSERT_EQ(std::size(table), static_cast<size_t>(PadButton::count));
  bool taken[32] = {};
  // The two trigger slots are marked first, so a button placed on 11 or 12 fails as a double.
  taken[dxlefttriggerslot] = taken[dxrighttriggerslot] = true;
  for (const auto& [button, slot] : table) {
    EXPECT_EQ(dxpadbuttonslot(button), slot) << static_cast<int>(button);
    if (slot < 0) continue;
    ASSERT_LT(slot, 32);
    EXPECT_FALSE(taken[slot]) << "two buttons on " << slot;
    taken[slot] = true;
  }
  EXPECT_EQ(dxlefttriggerslot, 11);
  EXPECT_EQ(dxrighttriggerslot, 12);
  EXPECT_EQ(dxpadbuttonslot(PadButton::count), -1);
  EXPECT_EQ(dxpadbuttonslot(static_cast<PadButton>(-1)), -1);
  // Past half way: SDL reports a trigger from 0 to 32767.
  EXPECT_FALSE(dxtriggerpressed(0));
  EXPECT_FALSE(dxtriggerpressed(16383));
  EXPECT_TRUE(dxtriggerpressed(16384));
  EXPECT_TRUE(dxtriggerpressed(32767));
}

}  // namespace
}  // namespace dx
