// Writes small SoundFont 2 files for the tests: presets 0..n-1 of bank 0, each an instrument of
// its own playing a sample of its own (a looped square wave).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace sf2 {

// Builds a SoundFont 2 image in memory as nested little-endian RIFF chunks and stores it on disk.
// soundFont fills one Bytes buffer per record table, then wraps the finished buffers with chunk
// and list until a single RIFF chunk holds them. A body is measured and copied at the moment it is
// wrapped, so it must be complete before it goes into its parent. The tables refer to each other
// by record index, so their records have to be appended in matching order.
class Bytes {
 public:
  void u8(uint8_t v) { data_.push_back(v); }
  void u16(uint16_t v) { u8(v & 0xFF), u8(v >> 8); }
  void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  void id(const char* four) { data_.insert(data_.end(), four, four + 4); }
  // Fixed-width text field: shorter text is filled up with zeros, longer text is cut at width, and
  // text of exactly width characters gets no terminating zero.
  void name(const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) u8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
  void add(const Bytes& other) {
    data_.insert(data_.end(), other.data_.begin(), other.data_.end());
  }
  // A chunk: id, size, data, padded to an even length.
  void chunk(const char* four, const Bytes& body) {
    id(four);
    u32(static_cast<uint32_t>(body.size()));
    add(body);
    // The padding byte is not counted in the size field: a body of 5 bytes is stored with size 5
    // but takes 14 bytes in all.
    if (body.size() & 1) u8(0);
  }
  void list(const char* type, const Bytes& body) {
    Bytes inner;
    inner.id(type);
    inner.add(body);
    chunk("LIST", inner);
  }
  size_t size() const { return data_.size(); }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

struct Options {
  int presets = 8;
  uint32_t sampleFrames = 4410;  // a tenth of a second at 44.1 kHz
};

inline std::vector<uint8_t> soundFont(const Options& options) {
  const int n = options.presets;
  const uint32_t frames = options.sampleFrames;
  constexpr uint32_t guard = 46;  // zero frames after every sample

  Bytes info, ifil, isng, inam;
  ifil.u16(2), ifil.u16(1);
  isng.name("EMU8000", 8);
  inam.name("test " + std::to_string(n), 8);
  info.chunk("ifil", ifil);
  info.chunk("isng", isng);
  info.chunk("INAM", inam);

  Bytes smpl;
  for (int s = 0; s < n; ++s) {
    const uint32_t period = 40 + 4 * static_cast<uint32_t>(s);
    for (uint32_t f = 0; f < frames; ++f)
      smpl.u16(static_cast<uint16_t>((f % period) < period / 2 ? 8000 : -8000));
    for (uint32_t f = 0; f < guard; ++f) smpl.u16(0);
  }
  Bytes sdta;
  sdta.chunk("smpl", smpl);

  Bytes phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
  for (int i = 0; i < n; ++i) {
    phdr.name("preset " + std::to_string(i), 20);
    phdr.u16(static_cast<uint16_t>(i)), phdr.u16(0), phdr.u16(static_cast<uint16_t>(i));
    phdr.u32(0), phdr.u32(0), phdr.u32(0);
    pbag.u16(static_cast<uint16_t>(i)), pbag.u16(0);
    pgen.u16(41), pgen.u16(static_cast<uint16_t>(i));  // instrument i
    inst.name("instrument " + std::to_string(i), 20);
    inst.u16(static_cast<uint16_t>(i));
    // Two generators per instrument zone, so zone i begins at igen record 2 * i. Adding a
    // generator below means changing this factor here and in the closing ibag record.
    ibag.u16(static_cast<uint16_t>(2 * i)), ibag.u16(0);
    igen.u16(54), igen.u16(1);                         // sampleModes: loop
    igen.u16(53), igen.u16(static_cast<uint16_t>(i));  // sampleID i, last of the zone
    const uint32_t start = static_cast<uint32_t>(i) * (frames + guard);
    shdr.name("sample " + std::to_string(i), 20);
    // Positions count frames from the start of smpl, so start must advance by the same frames +
    // guard that the wave loop wrote: sample 1 starts at 4456 by default. With fewer than 16
    // frames the loop would end before it begins.
    shdr.u32(start), shdr.u32(start + frames), shdr.u32(start + 8), shdr.u32(start + frames - 8);
    shdr.u32(44100), shdr.u8(60), shdr.u8(0), shdr.u16(0), shdr.u16(1);
  }
  // A range ends where the next record's index begins, so each table needs a closing record; index
  // n ends the last preset's range.
  phdr.name("EOP", 20), phdr.u16(0), phdr.u16(0), phdr.u16(static_cast<uint16_t>(n));
  phdr.u32(0), phdr.u32(0), phdr.u32(0);
  pbag.u16(static_cast<uint16_t>(n)), pbag.u16(0);
  for (int i = 0; i < 10; ++i) pmod.u8(0), imod.u8(0);
  pgen.u32(0);
  inst.name("EOI", 20), inst.u16(static_cast<uint16_t>(n));
  ibag.u16(static_cast<uint16_t>(2 * n)), ibag.u16(0);
  igen.u32(0);
  shdr.name("EOS", 20);
  for (int i = 0; i < 26; ++i) shdr.u8(0);

  Bytes pdta;
  pdta.chunk("phdr", phdr);
  pdta.chunk("pbag", pbag);
  pdta.chunk("pmod", pmod);
  pdta.chunk("pgen", pgen);
  pdta.chunk("inst", inst);
  pdta.chunk("ibag", ibag);
  pdta.chunk("imod", imod);
  pdta.chunk("igen", igen);
  pdta.chunk("shdr", shdr);

  Bytes form;
  form.id("sfbk");
  form.list("INFO", info);
  form.list("sdta", sdta);
  form.list("pdta", pdta);
  Bytes file;
  file.chunk("RIFF", form);
  return file.data();
}

inline void write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace sf2
