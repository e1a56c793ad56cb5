// The layout of SoundFont files: where the sample data lies and what is structure, on files
// built byte by byte, whole, cut and damaged.
#include "dx/midi/soundfont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "soundfont_writer.h"

namespace {

using dx::ByteSpan;

// The reader holds a reference, so the vector must outlive it. Testing the offset first keeps the
// subtraction from wrapping, and a read that does not fit whole fails without copying anything.
dx::ByteReader readerOf(const std::vector<uint8_t>& bytes) {
  return [&bytes](uint64_t offset, void* into, size_t size) {
    if (offset > bytes.size() || size > bytes.size() - offset) return false;
    std::memcpy(into, bytes.data() + offset, size);
    return true;
  };
}

// A RIFF form from chunks given as id and body.
std::vector<uint8_t> riff(const char* form,
                          const std::vector<std::pair<std::string, sf2::Bytes>>& chunks) {
  sf2::Bytes body;
  body.id(form);
  for (const auto& [id, data] : chunks) {
    // An eight-letter id stands for a list: "LISTsdta" becomes a LIST chunk of type sdta, while a
    // four-letter id such as "smpl" becomes a plain chunk.
    if (id.size() == 8)
      body.list(id.substr(4).c_str(), data);  // "LISTtype"
    else
      body.chunk(id.c_str(), data);
  }
  // The form type is already the first part of the body, so the RIFF size covers it along with the
  // chunks.
  sf2::Bytes file;
  file.chunk("RIFF", body);
  return file.data();
}

sf2::Bytes bytesOf(size_t count, uint8_t value = 0x55) {
  sf2::Bytes b;
  for (size_t i = 0; i < count; ++i) b.u8(value);
  return b;
}

// A zero sm24 leaves that chunk out, but a zero smpl still writes an empty chunk, which the
// empty-sample case relies on.
sf2::Bytes sampleList(size_t smpl, size_t sm24) {
  sf2::Bytes sdta;
  sdta.chunk("smpl", bytesOf(smpl));
  if (sm24) sdta.chunk("sm24", bytesOf(sm24));
  return sdta;
}

// The expected offsets are added up by hand. In the first case the INFO list takes 8 + 4 + 10 = 22
// bytes after the 12-byte file head, then come the sdta list's 12 and the smpl head's 8, so the
// samples start at 54. In the second, 101 sample bytes occupy 102 in the file; the pad byte counts
// as structure, not as a sample.
TEST(SoundFontLayout, SamplesAndStructureCoverTheWholeFile) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<ByteSpan> samples;
  };
  // Offsets: "RIFF" size "sfbk" (12), then each chunk's 8-byte head; a LIST adds its 4-byte type.
  const std::vector<Case> cases = {
      {"INFO, samples, presets",
       riff("sfbk", {{"LISTINFO", bytesOf(10)},
                     {"LISTsdta", sampleList(100, 0)},
                     {"LISTpdta", bytesOf(40)}}),
       {{12 + 22 + 12 + 8, 100}}},
      {"24-bit samples too, odd sizes padded",
       riff("sfbk", {{"LISTsdta", sampleList(101, 51)}, {"LISTpdta", bytesOf(40)}}),
       {{12 + 12 + 8, 101}, {12 + 12 + 8 + 102 + 8, 51}}},
      {"no sample list", riff("sfbk", {{"LISTINFO", bytesOf(10)}, {"LISTpdta", bytesOf(40)}}), {}},
      {"an empty sample chunk", riff("sfbk", {{"LISTsdta", sampleList(0, 0)}}), {}},
      {"samples outside a list are not samples", riff("sfbk", {{"smpl", bytesOf(30)}}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dx::SoundFontLayout layout;
    ASSERT_TRUE(dx::dxsoundfontlayout(c.file.size(), readerOf(c.file), layout));
    EXPECT_EQ(layout.samples, c.samples);
    // The structure is everything else, in order, and nothing more.
    uint64_t at = 0, sampled = 0;
    // Merging both kinds of span and sorting by offset lets one walk find gaps and overlaps: each
    // span must start where the one before ended, and the last must end with the file.
    std::vector<ByteSpan> all = layout.structure;
    all.insert(all.end(), layout.samples.begin(), layout.samples.end());
    std::sort(all.begin(), all.end(),
              [](const ByteSpan& a, const ByteSpan& b) { return a.offset < b.offset; });
    for (const ByteSpan& span : all) {
      EXPECT_EQ(span.offset, at);
      at += span.size;
    }
    for (const ByteSpan& span : layout.samples) sampled += span.size;
    EXPECT_EQ(at, c.file.size());
    EXPECT_EQ(layout.structureBytes(), c.file.size() - sampled);
  }
}

// Cuts and false sizes are made on one well-formed file, whose own layout gives the offsets to
// work from.
TEST(SoundFontLayout, ChunksRunningPastTheEndAreCutThere) {
  const std::vector<uint8_t> whole = sf2::soundFont({4, 1000});
  dx::SoundFontLayout full;
  ASSERT_TRUE(dx::dxsoundfontlayout(whole.size(), readerOf(whole), full));
  ASSERT_EQ(full.samples.size(), 1u);
  const ByteSpan samples = full.samples[0];
  struct Case {
    const char* name;
    size_t keep;
    std::vector<ByteSpan> samples;
  };
  // A cut 500 bytes into the samples leaves a 500-byte span, a cut at their first byte leaves no
  // span rather than an empty one, and a cut behind them leaves the span whole.
  const Case cases[] = {
      {"cut inside the samples",
       static_cast<size_t>(samples.offset + 500),
       {{samples.offset, 500}}},
      {"cut right after the sample chunk's head", static_cast<size_t>(samples.offset), {}},
      {"cut inside the preset tables", whole.size() - 10, {samples}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the tail is dropped. The size fields still state the old lengths, so they now reach
    // past the end.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(c.keep));
    dx::SoundFontLayout layout;
    ASSERT_TRUE(dx::dxsoundfontlayout(cut.size(), readerOf(cut), layout));
    EXPECT_EQ(layout.samples, c.samples);
    EXPECT_EQ(layout.structureBytes() + (c.samples.empty() ? 0 : c.samples[0].size), cut.size());
  }
  // A sample chunk claiming 4 GiB ends with its list; a list claiming as much, with the file.
  std::vector<uint8_t> huge = whole;
  const uint32_t claim = 0xFFFFFFF0u;
  // The four bytes before the samples are the size field of their chunk.
  std::memcpy(huge.data() + samples.offset - 4, &claim, 4);
  dx::SoundFontLayout layout;
  ASSERT_TRUE(dx::dxsoundfontlayout(huge.size(), readerOf(huge), layout));
  EXPECT_EQ(layout.samples, std::vector<ByteSpan>{samples});
  // Back from the samples lie the chunk's size and id, the list's type, then its size: 16 bytes.
  // The chunk's false size is still in place, so with the list no longer bounding it the samples
  // run on to the end of the file, over the preset tables.
  std::memcpy(huge.data() + samples.offset - 16, &claim, 4);  // the sdta list's size
  ASSERT_TRUE(dx::dxsoundfontlayout(huge.size(), readerOf(huge), layout));
  EXPECT_EQ(layout.samples,
            (std::vector<ByteSpan>{{samples.offset, huge.size() - samples.offset}}));
}

// The altered copies differ from a good file in one tag only, the form type at byte 8 or the id at
// byte 0. The short ones stop before the 12-byte head is complete, the longest by a single byte.
TEST(SoundFontLayout, OtherFilesAreNotSoundFonts) {
  const std::vector<uint8_t> good = sf2::soundFont({1, 100});
  std::vector<uint8_t> wave = good, rifx = good;
  std::memcpy(wave.data() + 8, "WAVE", 4);
  std::memcpy(rifx.data(), "RIFX", 4);
  const std::vector<uint8_t> cases[] = {
      {}, {'R', 'I', 'F', 'F'}, std::vector<uint8_t>(good.begin(), good.begin() + 11), wave, rifx};
  for (const auto& file : cases) {
    dx::SoundFontLayout layout;
    EXPECT_FALSE(dx::dxsoundfontlayout(file.size(), readerOf(file), layout))
        << file.size() << " bytes";
  }
}

}  // namespace
