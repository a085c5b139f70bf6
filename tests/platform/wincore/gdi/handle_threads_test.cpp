// Handles used on one thread and deleted on another: each thread answers
// its recent look-ups itself, so these check that a deleted handle answers
// nothing anywhere, that what a DC still selects stays drawable, and that
// nothing is read after it is freed (run under the sanitizers too).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "canvas.h"
#include "platform/wincore/gdi.h"

using gditest::Canvas;

namespace {

template <class H>
HGDIOBJ gdi(H h) {
  return reinterpret_cast<HGDIOBJ>(h);
}

void onAnotherThread(const std::function<void()>& work) { std::thread(work).join(); }

struct Kind {
  const char* name;
  std::function<HGDIOBJ()> make;
  DWORD type;
};

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> k = {
      {"pen", [] { return gdi(CreatePen(PS_SOLID, 1, RGB(200, 0, 0))); }, OBJ_PEN},
      {"brush", [] { return gdi(CreateSolidBrush(RGB(0, 200, 0))); }, OBJ_BRUSH},
      {"font", [] { return gdi(CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial")); }, OBJ_FONT},
      {"bitmap", [] { return gdi(CreateBitmap(4, 4, 1, 1, nullptr)); }, OBJ_BITMAP},
      {"region", [] { return gdi(CreateRectRgn(0, 0, 4, 4)); }, OBJ_REGION},
  };
  return k;
}

TEST(HandleThreads, AHandleDeletedOnAnyThreadAnswersNothingOnEveryThread) {
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    for (bool deleteElsewhere : {false, true}) {
      SCOPED_TRACE(deleteElsewhere ? "deleted on another thread" : "deleted here");
      HGDIOBJ h = k.make();
      ASSERT_NE(h, nullptr);
      // Both threads have looked it up, so both remember it.
      EXPECT_EQ(GetObjectType(h), k.type);
      onAnotherThread([&] { EXPECT_EQ(GetObjectType(h), k.type); });
      if (deleteElsewhere) {
        onAnotherThread([&] { EXPECT_TRUE(DeleteObject(h)); });
      } else {
        EXPECT_TRUE(DeleteObject(h));
      }
      SetLastError(0);
      EXPECT_EQ(GetObjectType(h), 0u);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
      onAnotherThread([&] { EXPECT_EQ(GetObjectType(h), 0u); });
      EXPECT_FALSE(DeleteObject(h));
    }
  }
}

TEST(HandleThreads, AFontDeletedElsewhereWhileSelectedStillMeasuresAndDraws) {
  Canvas c(60, 30);
  HFONT font = CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(c.dc(), gdi(font));
  TEXTMETRIC before{};
  ASSERT_TRUE(GetTextMetrics(c.dc(), &before));
  onAnotherThread([&] { EXPECT_TRUE(DeleteObject(gdi(font))); });
  // The DC keeps what it selects: same metrics, and the text is drawn.
  TEXTMETRIC after{};
  ASSERT_TRUE(GetTextMetrics(c.dc(), &after));
  EXPECT_EQ(after.tmHeight, before.tmHeight);
  EXPECT_EQ(after.tmAveCharWidth, before.tmAveCharWidth);
  SetTextColor(c.dc(), RGB(0, 0, 0));
  SetBkMode(c.dc(), TRANSPARENT);
  TextOut(c.dc(), 2, 2, "Hg", 2);
  EXPECT_GT(c.count(RGB(0, 0, 0)), 20);
  // Selected away, the handle is gone for good.
  EXPECT_EQ(SelectObject(c.dc(), old), gdi(font));
  EXPECT_EQ(SelectObject(c.dc(), gdi(font)), nullptr);
}

TEST(HandleThreads, ADCDeletedOnAnotherThreadLetsItsBitmapGoAtOnce) {
  HBITMAP bmp = CreateBitmap(8, 8, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, gdi(bmp));
  ASSERT_NE(old, nullptr);
  EXPECT_FALSE(DeleteObject(gdi(bmp)));  // still drawn into
  onAnotherThread([&] { EXPECT_TRUE(DeleteDC(dc)); });
  // This thread still remembers the DC; the bitmap is free all the same.
  EXPECT_EQ(GetObjectType(gdi(dc)), 0u);
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_NE(SelectObject(other, gdi(bmp)), nullptr);
  SelectObject(other, old);
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteObject(gdi(bmp)));
}

TEST(HandleThreads, ManyHandlesOfOneThreadEachAnswerTheirOwnObject) {
  // More handles than a thread remembers: the ones that fall out are found
  // in the table again, each with its own object.
  std::vector<HPEN> pens;
  for (int i = 0; i < 300; ++i) pens.push_back(CreatePen(PS_SOLID, i % 7, RGB(i % 256, 0, 0)));
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 300; ++i) {
      LOGPEN lp{};
      ASSERT_EQ(GetObject(gdi(pens[size_t(i)]), sizeof lp, &lp), int(sizeof lp));
      EXPECT_EQ(lp.lopnWidth.x, i % 7);
      EXPECT_EQ(lp.lopnColor, RGB(i % 256, 0, 0));
    }
  }
  for (HPEN p : pens) EXPECT_TRUE(DeleteObject(gdi(p)));
}

TEST(HandleThreads, AnotherThreadMeasuresForItselfAndItsLookUpsAreCounted) {
  // Qt's font engines die with their thread: a worker shares nothing.
  platform::gdi::clearFontCache();
  auto measure = [](int times) {
    Canvas c(8, 8);
    HFONT f = CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(c.dc(), gdi(f));
    TEXTMETRIC tm{};
    for (int i = 0; i < times; ++i) GetTextMetrics(c.dc(), &tm);
    TextOut(c.dc(), 0, 0, "x", 1);
    SelectObject(c.dc(), old);
    DeleteObject(gdi(f));
    return tm.tmHeight;
  };
  LONG there = 0;
  onAnotherThread([&] { there = measure(5); });
  const auto worker = platform::gdi::fontCacheStats();
  EXPECT_GE(worker.lookups, 6u);  // counted though the thread has ended
  EXPECT_EQ(worker.hits, 0u);
  EXPECT_EQ(worker.realisations, 0u);
  EXPECT_EQ(worker.entries, 0u);
  // Here the same description is measured once and kept.
  EXPECT_EQ(measure(5), there);
  const auto here = platform::gdi::fontCacheStats();
  EXPECT_EQ(here.lookups, 2 * worker.lookups);
  EXPECT_EQ(here.hits, worker.lookups - 1);
  EXPECT_EQ(here.realisations, 1u);
}

TEST(HandleThreads, AFontAtMoreHeightsThanItKeepsMeasuresAsAFreshOne) {
  // A handle keeps 16 heights; past them the shared cache answers.
  Canvas c(8, 8);
  SetMapMode(c.dc(), MM_ANISOTROPIC);
  SetWindowExtEx(c.dc(), 100, 100, nullptr);
  HFONT kept = CreateFont(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  for (int scale = 30; scale <= 130; scale += 4) {
    SCOPED_TRACE(scale);
    SetViewportExtEx(c.dc(), scale, scale, nullptr);
    HFONT fresh = CreateFont(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    TEXTMETRIC a{}, b{};
    HGDIOBJ old = SelectObject(c.dc(), gdi(kept));
    GetTextMetrics(c.dc(), &a);
    SelectObject(c.dc(), gdi(fresh));
    GetTextMetrics(c.dc(), &b);
    SelectObject(c.dc(), old);
    DeleteObject(gdi(fresh));
    EXPECT_EQ(a.tmHeight, b.tmHeight);
    EXPECT_EQ(a.tmAveCharWidth, b.tmAveCharWidth);
    EXPECT_GT(a.tmHeight, 0);
  }
  DeleteObject(gdi(kept));
}

TEST(HandleThreads, OneThreadDrawsWhileAnotherDeletesWhatItMade) {
  // The drawing thread makes, selects, draws and deselects; the other looks
  // each handle up and deletes it at some point of that. A bounded count.
  constexpr int kRounds = 400;
  std::vector<std::atomic<HGDIOBJ>> made(kRounds * 2);
  std::atomic<int> published{0};
  std::thread deleter([&] {
    for (int i = 0; i < kRounds * 2; ++i) {
      while (published.load() <= i) std::this_thread::yield();
      HGDIOBJ h = made[size_t(i)].load();
      GetObjectType(h);
      DeleteObject(h);
    }
  });
  Canvas c(40, 20);
  SetBkMode(c.dc(), TRANSPARENT);
  for (int i = 0; i < kRounds; ++i) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HFONT font = CreateFont(-(8 + i % 10), 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    made[size_t(2 * i)] = gdi(pen);
    made[size_t(2 * i + 1)] = gdi(font);
    published.store(2 * i + 2);
    HGDIOBJ oldPen = SelectObject(c.dc(), gdi(pen));
    HGDIOBJ oldFont = SelectObject(c.dc(), gdi(font));
    MoveToEx(c.dc(), 0, i % 20, nullptr);
    LineTo(c.dc(), 40, i % 20);
    TEXTMETRIC tm;
    GetTextMetrics(c.dc(), &tm);
    TextOut(c.dc(), 1, 1, "x", 1);
    if (oldPen) SelectObject(c.dc(), oldPen);
    if (oldFont) SelectObject(c.dc(), oldFont);
  }
  deleter.join();
  // Every handle is gone on both threads.
  for (auto& h : made) EXPECT_EQ(GetObjectType(h.load()), 0u);
}

}  // namespace
