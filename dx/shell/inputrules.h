// The input decisions, free of devices: the keyboard's 16-event buffer, the mouse poll and
// the joystick value ranges.
#pragma once

#include <cstdint>

#include "dx/shell/input.h"

namespace dx {

// The key events queued between two keyboard polls, as the device buffers them: up to 16;
// a poll that finds 16 drops them and reads the whole state instead.
struct KeyBuffer {
  static constexpr int capacity = 16;
  struct Event {
    uint8_t code;
    bool down;
  };
  Event events[capacity] = {};
  int count = 0;
  void push(uint8_t code, bool down) {
    if (count < capacity) events[count++] = {code, down};
  }
};

// One keyboard poll with focus: hit cleared, then the buffered events applied in order, or,
// with a full buffer, the device's whole state copied and no hits. The buffer is emptied.
void dxapplykeys(KeyBuffer& buffer, const uint8_t devicestate[256], uint8_t state[256],
                 uint8_t hit[256]);

// What the pointer looks like at a mouse poll.
struct PointerSample {
  int x = 0, y = 0;                                  // back-buffer pixels
  bool inside = false;                               // over the picture in the window
  bool left = false, middle = false, right = false;  // buttons held now
  // The button went down over the picture since the previous poll, even if it is up again
  // (a tap shorter than a frame).
  bool leftpressed = false, middlepressed = false, rightpressed = false;
};

// One mouse poll: focus rule, shown on movement, clicks and wheel only over the picture,
// a press that began inside ends at its release outside. A press seen since the previous poll
// reads as held and as a click for this poll, as a key's press does. wheelaccumulator is
// emptied.
void dxmousestep(DxMouse& mouse, const PointerSample& pointer, bool focus, int& wheelaccumulator);

// A game controller's buttons, in SDL's numbering (SDL_GameControllerButton).
enum class PadButton : int {
  a,
  b,
  x,
  y,
  back,
  guide,
  start,
  leftstick,
  rightstick,
  leftshoulder,
  rightshoulder,
  dpadup,
  dpaddown,
  dpadleft,
  dpadright,
  misc1,
  paddle1,
  paddle2,
  paddle3,
  paddle4,
  touchpad,
  count
};

// The JoyState button a controller's button lands on: 0 A, 1 B, 2 X, 3 Y, 4 left shoulder,
// 5 right shoulder, 6 Back, 7 Start, 8 and 9 the stick presses (0 to 9: what a game reads as
// "confirm"), 10 Guide, 13 and up Misc1, the paddles and the touchpad; -1 for the D-pad,
// which is read as the hat and the stick.
int dxpadbuttonslot(PadButton button);
// The triggers, pressed past half way, land on buttons 11 (left) and 12 (right).
inline constexpr int dxlefttriggerslot = 11, dxrighttriggerslot = 12;
// A trigger's SDL value (0 released .. 32767 fully pressed) is past half way.
inline bool dxtriggerpressed(int raw) { return raw > 16383; }

// An SDL axis value (-32768..32767) to -10000..10000 with the dead zone of 500.
int32_t dxjoyaxis(int raw);
// An SDL hat position (bit 1 up, 2 right, 4 down, 8 left) to hundredths of a degree
// clockwise from north; centred = 0xFFFFFFFF.
uint32_t dxjoyhat(unsigned hat);

}  // namespace dx
