// Font realisations shared across handles: one description is measured once
// in the process, whichever handle asks.
#include <gtest/gtest.h>

#include <vector>

#include "canvas.h"
#include "platform/wincore/vfont.h"

using gditest::Canvas;

namespace {

struct Measured {
  LONG height, external, average;
  std::string face;
  bool operator==(const Measured&) const = default;
};

Measured measure(HDC dc, HFONT font) {
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRIC tm{};
  EXPECT_TRUE(GetTextMetrics(dc, &tm));
  char face[64] = {};
  GetTextFace(dc, sizeof face, face);
  SelectObject(dc, old);
  return {tm.tmHeight, tm.tmExternalLeading, tm.tmAveCharWidth, face};
}

TEST(FontCache, TwoVFontsOfOneDescriptionShareOneRealisation) {
  Canvas c(8, 8);
  platform::gdi::clearFontCache();
  VFont a("Arial", 11, VFont::kBold), b("Arial", 11, VFont::kBold);
  HFONT ha = a.getHndl(96), hb = b.getHndl(96);
  ASSERT_TRUE(ha && hb);
  ASSERT_NE(ha, hb);
  const Measured ma = measure(c.dc(), ha);
  const auto afterFirst = platform::gdi::fontCacheStats();
  EXPECT_EQ(afterFirst.realisations, 1u);
  const Measured mb = measure(c.dc(), hb);
  const auto afterSecond = platform::gdi::fontCacheStats();
  EXPECT_EQ(afterSecond.realisations, 1u);
  // Every look-up for the second handle was answered without measuring.
  EXPECT_GT(afterSecond.lookups, afterFirst.lookups);
  EXPECT_EQ(afterSecond.hits - afterFirst.hits, afterSecond.lookups - afterFirst.lookups);
  EXPECT_EQ(ma, mb);
  // Another description is another realisation.
  VFont plain("Arial", 11);
  measure(c.dc(), plain.getHndl(96));
  EXPECT_EQ(platform::gdi::fontCacheStats().realisations, 2u);
}

TEST(FontCache, TenSizesDownAndBackHitTheCacheTheSecondTimeWithTheSameMetrics) {
  Canvas c(8, 8);
  platform::gdi::clearFontCache();
  VFont font("Arial", 12);
  auto walk = [&] {
    std::vector<Measured> out;
    for (int p = 12; p > 2; --p) {
      font.points(p);  // a new handle at every size
      out.push_back(measure(c.dc(), font.getHndl(96)));
    }
    return out;
  };
  const std::vector<Measured> uncached = walk();
  const auto first = platform::gdi::fontCacheStats();
  // Each size measured once; its other look-ups (the face) were hits.
  EXPECT_EQ(first.realisations, 10u);
  EXPECT_EQ(first.entries, 10u);
  EXPECT_EQ(first.hits, first.lookups - 10);
  const std::vector<Measured> cached = walk();
  const auto second = platform::gdi::fontCacheStats();
  // The same look-ups again, every one a hit.
  EXPECT_EQ(second.lookups - first.lookups, first.lookups);
  EXPECT_EQ(second.hits - first.hits, first.lookups);
  EXPECT_EQ(second.realisations, 10u);
  EXPECT_EQ(cached, uncached);
  // The sizes differ, so the walk measured ten fonts, not one.
  EXPECT_GT(uncached.front().height, uncached.back().height);
}

}  // namespace
