// Builds small Standard MIDI Files byte by byte for the music tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace smftest {

using Bytes = std::vector<unsigned char>;

// Writes a variable-length quantity: the loop splits the value into 7-bit groups, lowest first,
// and the second loop emits them highest first, with the top bit set on each byte but the last.
// 1536 becomes 8C 00. The do-while makes zero yield one 00 byte, and five groups are enough for 32
// bits.
inline void putQuantity(Bytes& out, uint32_t value) {
  unsigned char groups[5];
  int n = 0;
  do {
    groups[n++] = value & 0x7F;
    value >>= 7;
  } while (value);
  while (n-- > 0) out.push_back(groups[n] | (n ? 0x80 : 0));
}

// Big-endian, keeping only the lowest bytes asked for: 384 in two bytes is 01 80.
inline void putBig(Bytes& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back((value >> (8 * i)) & 0xFF);
}

// One track's event bytes; every call starts with a delta time.
struct Track {
  // Events only; smf() adds the chunk head and length. Nothing appends End of Track, so a track
  // must call end() itself.
  Bytes bytes;
  // Raw event bytes after the delta (a status byte, or data bytes under running status).
  Track& raw(uint32_t delta, std::initializer_list<int> data) {
    putQuantity(bytes, delta);
    for (int b : data) bytes.push_back(static_cast<unsigned char>(b));
    return *this;
  }
  Track& meta(uint32_t delta, int type, const Bytes& data) {
    putQuantity(bytes, delta);
    bytes.push_back(0xFF);
    bytes.push_back(static_cast<unsigned char>(type));
    putQuantity(bytes, static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  // The 24-bit tempo goes out high byte first, 500000 as 07 A1 20; bits above 24 are dropped.
  Track& tempo(uint32_t delta, uint32_t us) {
    return meta(delta, 0x51,
                {static_cast<unsigned char>(us >> 16), static_cast<unsigned char>(us >> 8),
                 static_cast<unsigned char>(us)});
  }
  Track& end(uint32_t delta = 0) { return meta(delta, 0x2F, {}); }
  // The length counts the data but not the status byte, so a closing F7 must be part of the data.
  Track& sysex(uint32_t delta, int status, const Bytes& data) {
    putQuantity(bytes, delta);
    bytes.push_back(static_cast<unsigned char>(status));
    putQuantity(bytes, static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  // The channel is or-ed into the status byte, so it must be 0 to 15 here and in the calls below.
  Track& noteOn(uint32_t delta, int ch, int key, int vel = 100) {
    return raw(delta, {0x90 | ch, key, vel});
  }
  Track& noteOff(uint32_t delta, int ch, int key) { return raw(delta, {0x80 | ch, key, 0}); }
  Track& control(uint32_t delta, int ch, int cc, int value) {
    return raw(delta, {0xB0 | ch, cc, value});
  }
  Track& program(uint32_t delta, int ch, int prog) { return raw(delta, {0xC0 | ch, prog}); }
};

inline Bytes smf(const std::vector<Track>& tracks, uint32_t division = 384, uint32_t format = 1) {
  Bytes out = {'M', 'T', 'h', 'd'};
  putBig(out, 6, 4);
  putBig(out, format, 2);
  putBig(out, static_cast<uint32_t>(tracks.size()), 2);
  putBig(out, division, 2);
  for (const Track& t : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    putBig(out, static_cast<uint32_t>(t.bytes.size()), 4);
    out.insert(out.end(), t.bytes.begin(), t.bytes.end());
  }
  return out;
}

// Packed channel message as the song stores it.
constexpr uint32_t pack(uint32_t status, uint32_t d1, uint32_t d2 = 0) {
  // The status is the lowest byte: pack(0x90, 60, 100) is 0x643C90.
  return status | d1 << 8 | d2 << 16;
}

}  // namespace smftest
