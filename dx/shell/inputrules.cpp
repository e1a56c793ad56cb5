// The input decisions: keyboard buffer, mouse poll, joystick ranges, controller buttons.
#include "dx/shell/inputrules.h"

#include <cstring>

namespace dx {

void dxapplykeys(KeyBuffer& buffer, const uint8_t devicestate[256], uint8_t state[256],
                 uint8_t hit[256]) {
  std::memset(hit, 0, 256);
  if (buffer.count >= KeyBuffer::capacity) {
    // The buffer may have overflowed: trust the device's whole state and report no press.
    for (int i = 0; i < 256; ++i) state[i] = devicestate[i] & 0x80;
  } else {
    for (int i = 0; i < buffer.count; ++i) {
      const KeyBuffer::Event& e = buffer.events[i];
      if (e.down) {
        state[e.code] = 0x80;
        hit[e.code] = 0x80;
      } else {
        state[e.code] = 0;
      }
    }
  }
  buffer.count = 0;
}

void dxmousestep(DxMouse& mouse, const PointerSample& pointer, bool focus, int& wheelaccumulator) {
  if (!focus) {  // position and shown keep their values
    mouse.left = mouse.middle = mouse.right = false;
    mouse.leftclick = mouse.middleclick = mouse.rightclick = false;
    mouse.wheel = 0;
    wheelaccumulator = 0;
    return;
  }
  if (!mouse.shown && (pointer.x != mouse.x || pointer.y != mouse.y)) mouse.shown = true;
  mouse.x = pointer.x;
  mouse.y = pointer.y;
  if (pointer.inside) {
    const bool wasLeft = mouse.left, wasMiddle = mouse.middle, wasRight = mouse.right;
    mouse.left = pointer.left || pointer.leftpressed;
    mouse.middle = pointer.middle || pointer.middlepressed;
    mouse.right = pointer.right || pointer.rightpressed;
    mouse.leftclick = pointer.leftpressed || (mouse.left && !wasLeft);
    mouse.middleclick = pointer.middlepressed || (mouse.middle && !wasMiddle);
    mouse.rightclick = pointer.rightpressed || (mouse.right && !wasRight);
    mouse.wheel = wheelaccumulator;
  } else {
    // Outside: a press that began inside ends at its release; presses outside never count.
    mouse.left = mouse.left && pointer.left;
    mouse.middle = mouse.middle && pointer.middle;
    mouse.right = mouse.right && pointer.right;
    mouse.leftclick = mouse.middleclick = mouse.rightclick = false;
    mouse.wheel = 0;
  }
  wheelaccumulator = 0;
}

int dxpadbuttonslot(PadButton button) {
  static constexpr int slots[static_cast<int>(PadButton::count)] = {
      0,               // A
      1,               // B
      2,               // X
      3,               // Y
      6,               // Back
      10,              // Guide
      7,               // Start
      8,               // left stick press
      9,               // right stick press
      4,               // left shoulder
      5,               // right shoulder
      -1, -1, -1, -1,  // D-pad
      13,              // Misc1
      14, 15, 16, 17,  // paddles 1 to 4
      18,              // touchpad
  };
  const int index = static_cast<int>(button);
  return index >= 0 && index < static_cast<int>(PadButton::count) ? slots[index] : -1;
}

int32_t dxjoyaxis(int raw) {
  if (raw < -32767) raw = -32767;
  if (raw > 32767) raw = 32767;
  const int32_t value = static_cast<int32_t>(static_cast<int64_t>(raw) * 10000 / 32767);
  const int32_t magnitude = value < 0 ? -value : value;
  if (magnitude <= 500) return 0;
  // Outside the dead zone the rest of the travel spans the whole range again.
  const int32_t scaled = (magnitude - 500) * 10000 / 9500;
  return value < 0 ? -scaled : scaled;
}

uint32_t dxjoyhat(unsigned hat) {
  static constexpr uint32_t angles[16] = {
      0xFFFFFFFFu,  // centred
      0,            // up
      9000,         // right
      4500,         // up + right
      18000,        // down
      0xFFFFFFFFu,  // up + down: no direction
      13500,        // right + down
      9000,
      27000,        // left
      31500,        // up + left
      0xFFFFFFFFu,  // left + right
      0,
      22500,  // down + left
      27000,       18000, 0xFFFFFFFFu,
  };
  return angles[hat & 15u];
}

}  // namespace dx
