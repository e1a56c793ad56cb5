// Colour reduction through libimagequant, followed by the fix-ups for keyed transparency.
#include "quantize.h"

#include <libimagequant.h>

#include <climits>
#include <map>
#include <stdexcept>

#include "pixelart.h"

namespace picgen {
namespace {

// Visible colours never end up exactly black: black is the key.
Rgb visible(Rgb c) { return c == kKey ? kInk : c; }

// Squared, since it only serves to compare; the largest value, 195075, fits an int.
int distance(Rgb a, Rgb b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

Indexed reduce(const Image& picture, const ReduceOptions& options) {
  // Works on a copy, because the alpha decision is written into the pixels and read again when the
  // indices are fixed.
  std::vector<Rgba> input = picture.pixels;
  bool anyTransparent = false;
  for (Rgba& p : input) {
    if (options.keyed && p.a < 128) {
      // Clearing the colour as well stops hidden colours from claiming table entries. From here
      // on, alpha 0 marks exactly the transparent pixels.
      p = {0, 0, 0, 0};
      anyTransparent = true;
    } else {
      p.a = 255;
    }
  }
  const int reserve = anyTransparent ? 1 : 0;

  liq_attr* attr = liq_attr_create();
  liq_set_max_colors(attr, options.colours);
  liq_set_speed(attr, 3);
  // The library reads from this buffer without copying it, so input must stay alive and unmoved
  // until the image is destroyed.
  liq_image* image = liq_image_create_rgba(attr, input.data(), picture.width, picture.height, 0);
  if (image)
    for (Rgb c : options.keep) liq_image_add_fixed_color(image, {c.r, c.g, c.b, 255});
  liq_result* result = nullptr;
  if (!image || liq_image_quantize(image, attr, &result) != LIQ_OK) {
    // These are plain C handles, so they must be freed by hand before the throw.
    if (image) liq_image_destroy(image);
    liq_attr_destroy(attr);
    throw std::runtime_error("colour reduction failed");
  }
  liq_set_dithering_level(result, options.dither);
  std::vector<uint8_t> remapped(input.size());
  liq_write_remapped_image(result, image, remapped.data(), remapped.size());
  // Read after the remap, which may still adjust the colours. The table belongs to the result, so
  // its entries are copied out before that is destroyed.
  const liq_palette* lp = liq_get_palette(result);

  // Build the final table: the key first (when needed), then every opaque entry.
  Indexed out;
  out.width = picture.width;
  out.height = picture.height;
  if (reserve) out.palette.push_back(kKey);
  // Translates library indices to final ones; -1 stays for entries that are transparent or no
  // longer fit beside the key.
  std::vector<int> mapTo(lp->count, -1);
  for (unsigned i = 0; i < lp->count; ++i) {
    if (lp->entries[i].a < 128) continue;
    if (int(out.palette.size()) >= options.colours) break;
    mapTo[i] = int(out.palette.size());
    out.palette.push_back(visible({lp->entries[i].r, lp->entries[i].g, lp->entries[i].b}));
  }
  liq_result_destroy(result);
  liq_image_destroy(image);
  liq_attr_destroy(attr);

  // Dithering may spill across the edge between visible and transparent: fix each pixel so
  // that transparency is exactly the alpha decision made above.
  out.indices.resize(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i].a == 0) {
      out.indices[i] = 0;
      continue;
    }
    int m = mapTo[remapped[i]];
    // The pixel is visible but its entry was not kept. It takes the nearest kept colour, searching
    // from reserve so that the key cannot be chosen; on a tie the lower index wins.
    if (m < 0) {
      Rgb want{input[i].r, input[i].g, input[i].b};
      int best = INT_MAX;
      for (size_t k = reserve; k < out.palette.size(); ++k) {
        int d = distance(want, out.palette[k]);
        if (d < best) best = d, m = int(k);
      }
    }
    out.indices[i] = uint8_t(m);
  }
  return out;
}

Indexed exactPalette(const Image& picture, bool keyed, int colours) {
  Indexed out;
  out.width = picture.width;
  out.height = picture.height;
  std::map<uint32_t, uint8_t> seen;
  // Unlike reduce, this enters the key even when no pixel is transparent, so a keyed picture has
  // one colour fewer to spend.
  if (keyed) {
    out.palette.push_back(kKey);
  }
  out.indices.reserve(picture.pixels.size());
  for (const Rgba& p : picture.pixels) {
    if (keyed && p.a < 128) {
      out.indices.push_back(0);
      continue;
    }
    // Replaced before the lookup, so black pixels and kInk pixels share one entry.
    Rgb c = visible({p.r, p.g, p.b});
    uint32_t k = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    auto it = seen.find(k);
    if (it == seen.end()) {
      // Checked before adding. Indices are bytes, so colours must not exceed 256.
      if (int(out.palette.size()) >= colours) throw std::runtime_error("too many colours");
      it = seen.emplace(k, uint8_t(out.palette.size())).first;
      out.palette.push_back(c);
    }
    out.indices.push_back(it->second);
  }
  return out;
}

void fitToDisplay(Indexed& picture, bool keyed) {
  auto fit = [](Rgb c) {
    const Rgba v = toRgba(forDisplay({c.r / 255.0, c.g / 255.0, c.b / 255.0, 1}));
    return Rgb{v.r, v.g, v.b};
  };
  for (Rgb& c : picture.palette) {
    // Entries that become equal are not merged, so the existing indices stay valid.
    if (keyed && c == kKey) continue;
    c = fit(c);
  }
}

Image expand(const Indexed& picture, bool keyed) {
  Image out(picture.width, picture.height);
  for (size_t i = 0; i < picture.indices.size(); ++i) {
    Rgb c = picture.palette[picture.indices[i]];
    // Transparency is judged by colour, not by index, which relies on visible entries never being
    // (0, 0, 0).
    uint8_t a = keyed && c == kKey ? 0 : 255;
    out.pixels[i] = {c.r, c.g, c.b, a};
  }
  return out;
}

}  // namespace picgen
