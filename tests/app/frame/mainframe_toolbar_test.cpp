// The main frame's tool bar: built from its resource with separators and a
// combo box riding on one of them, horizontal and vertical places, a
// control's tool bar taken over, and the recoloured button bitmap.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/mainframe_toolbar.h"
#include "platform/win32/module.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_format.h"
#include "platform/wincore/window_image.h"
#include "shell/windows/test_images.h"
#include "support/test_env.h"
#include "toolbar_ids.h"

namespace {

// Builds a Zev_ToolBar inside a real frame window and checks its buttons, layouts and images
// through calls that a frame makes. The fixture creates application, frame, bar and combo box in
// that order; a test passes records in through giveControls, asks for a layout with
// CalcDynamicLayout and reads button infos and window places back. The loadSysColorBitmap tests
// need no window: they assemble a packed DIB with paletteDib, or take one from the resources, and
// read the resulting bitmap back with pixelsOf. Bitmaps returned to those tests are theirs to
// delete.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A resource that is not found comes back as an empty ResourceBytes, so callers assert that data
// is not null before they use it.
platform::res::ResourceBytes resourceBytes(uint16_t type, int id) {
  auto found = platform::res::findResource(nullptr, platform::res::ResName(static_cast<UINT>(type)),
                                           platform::res::ResName(id));
  return found ? *found : platform::res::ResourceBytes{};
}

class MainToolBarTest : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves SetUp early and gtest still runs TearDown, which therefore has to
  // cope with a half-built fixture. The combo box starts at 10 by 10, so the sizes checked later
  // can only come from a layout.
  void SetUp() override {
    app = std::make_unique<CWinApp>("Tool Bar Test");
    app->InitApplication();
    // Held as a raw pointer because a CFrameWnd deletes itself once its window is destroyed;
    // TearDown calls DestroyWindow and never delete.
    frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Tools", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 300)));
    app->m_pMainWnd = frame;
    ASSERT_TRUE(bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, IDR_TOOLS));
    combo = std::make_unique<CComboBox>();
    ASSERT_TRUE(combo->Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 10, 10), &bar,
                              ID_TOOL_COMBO_WINDOW));
    combo->AddString("Daily");
    combo->AddString("Weekly");
    frame->ShowWindow(SW_SHOW);
  }
  // The order runs from the user to the used: the bar lets go of its records, then the combo box
  // they point to is deleted, then the bar's window, the frame and last the application go.
  void TearDown() override {
    bar.setControls(0, nullptr);
    combo.reset();
    bar.DestroyWindow();
    if (frame && ::IsWindow(frame->m_hWnd)) {
      // Cleared first, so the application does not point to the frame while that is being
      // destroyed and deleted.
      app->m_pMainWnd = nullptr;
      frame->DestroyWindow();
    }
    app.reset();
  }
  // The bar keeps a pointer to its records: they live in the fixture, and
  // the previous ones until the bar has let them go.
  void giveControls(std::vector<ZevToolBarControl> records) {
    // After the swap the parameter owns the previous records. It is destroyed only when this
    // method returns, by which time setControls has replaced the bar's pointer to them.
    held.swap(records);
    bar.setControls(static_cast<int>(held.size()), held.data());
  }
  // Given in the bar's client coordinates, so it can be compared directly with what itemRect
  // returns.
  CRect comboRect() {
    CRect r;
    combo->GetWindowRect(&r);
    bar.ScreenToClient(&r);
    return r;
  }
  // Runs a layout as a side effect, so it may also move or hide the controls. The alignment bits
  // of the style are switched only around GetItemRect and then put back; leaving them changed
  // would alter how the bar sees its own docking side.
  CRect itemRect(int index, bool vertical) {
    // The places of the orientation asked for, whatever the bar is docked as.
    bar.CalcDynamicLayout(-1, vertical ? LM_VERTDOCK : (LM_HORZ | LM_HORZDOCK));
    const DWORD keep = bar.m_dwStyle;
    bar.m_dwStyle = (keep & ~CBRS_ALIGN_ANY) | (vertical ? CBRS_ALIGN_LEFT : CBRS_ALIGN_TOP);
    CRect r;
    bar.GetItemRect(index, &r);
    bar.m_dwStyle = keep;
    return r;
  }
  std::unique_ptr<CWinApp> app;
  CFrameWnd* frame = nullptr;
  // Declared before the bar and so destroyed after it: the bar points into this vector.
  std::vector<ZevToolBarControl> held;
  Zev_ToolBar bar;
  std::unique_ptr<CComboBox> combo;
};

TEST_F(MainToolBarTest, TheBarComesFromItsResourceWithSeparators) {
  EXPECT_EQ(bar.GetCount(), 6);
  // Index 2 is the combo's place between the two separators; the layout tests rely on that
  // position.
  const UINT ids[] = {ID_TOOL_FIRST, ID_SEPARATOR, ID_TOOL_COMBO, ID_SEPARATOR, ID_TOOL_SECOND, ID_TOOL_THIRD};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(bar.GetItemID(i), ids[i]) << i;
    EXPECT_EQ((bar.GetButtonStyle(i) & TBBS_SEPARATOR) != 0, ids[i] == ID_SEPARATOR) << i;
  }
  EXPECT_EQ(bar.GetButtonSize(), CSize(23, 22));
  EXPECT_EQ(bar.GetImageSize(), CSize(16, 15));
  // SetUp passes only CBRS_TOP, so these two flags must be added by Create itself.
  EXPECT_TRUE(bar.GetBarStyle() & CBRS_SIZE_DYNAMIC);
  EXPECT_TRUE(bar.GetBarStyle() & CBRS_TOOLTIPS);
}

// The decoded button images, as the bar holds them.
struct ImagesOf : Zev_ToolBar {
  // Hands out the handle itself, so a test can tell a kept bitmap from a newly made one by
  // comparing handles.
  static HBITMAP of(const CToolBar& bar) { return static_cast<const ImagesOf&>(bar).m_hbmImages; }
};

// The old bitmap is selected back before the DC is deleted, because a bitmap can be selected into
// only one DC at a time and the bar needs this one for drawing.
COLORREF firstPixelOf(HBITMAP bitmap) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  const COLORREF c = ::GetPixel(dc, 0, 0);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return c;
}

// Handles tell whether the images were decoded again; the first pixel tells whether the picture is
// still the same. Both are needed, since a new handle alone could hold anything.
TEST_F(MainToolBarTest, LoadingTheSameBarAgainKeepsItsImagesUntilTheResourcesOrTheImagesChange) {
  const HBITMAP first = ImagesOf::of(bar);
  ASSERT_NE(first, nullptr);
  const COLORREF picture = firstPixelOf(first);

  // Again, as a frame does on every activation: nothing decoded anew.
  ASSERT_TRUE(bar.LoadToolBar(IDR_TOOLS));
  EXPECT_EQ(ImagesOf::of(bar), first);
  EXPECT_EQ(bar.GetCount(), 6);

  // Images put in from elsewhere give way to the resource's on the next load.
  HDC screen = ::GetDC(nullptr);
  // Room for four images of 16 by 15, one for each of the six items that is not a separator.
  HBITMAP other = ::CreateCompatibleBitmap(screen, 16 * 4, 15);
  ::ReleaseDC(nullptr, screen);
  ASSERT_TRUE(bar.SetBitmap(other));
  ASSERT_TRUE(bar.LoadToolBar(IDR_TOOLS));
  const HBITMAP again = ImagesOf::of(bar);
  EXPECT_NE(again, other);
  EXPECT_EQ(firstPixelOf(again), picture);

  // A library that comes and goes may change what the id names: decoded again.
  Dl_info info{};
  // dladdr gives the path of the loaded binary that holds GetPixel, so the test needs no library
  // file of its own. It reports failure with 0, unlike most POSIX calls.
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::GetPixel), &info), 0);
  HMODULE module = LoadLibrary(info.dli_fname);
  ASSERT_NE(module, nullptr);
  // Loading and freeing change nothing in the picture, so the next load must give another handle
  // with the same first pixel.
  FreeLibrary(module);
  ASSERT_TRUE(bar.LoadToolBar(IDR_TOOLS));
  EXPECT_NE(ImagesOf::of(bar), again);
  EXPECT_EQ(firstPixelOf(ImagesOf::of(bar)), picture);
}

TEST_F(MainToolBarTest, AComboBoxRidesOnItsSeparatorAndHidesInAVerticalBar) {
  // As the checks below show, the numbers are the width 120, the height 22 taken up in the bar,
  // the window's own height 200, and the mode for a vertical bar, here -1 for hidden.
  giveControls({{ID_TOOL_COMBO, combo.get(), 120, 22, 200, -1}});
  const int at = bar.CommandToIndex(ID_TOOL_COMBO);
  ASSERT_EQ(at, 2);

  const CSize horizontal = bar.CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK);
  UINT id, style;
  int image;
  bar.GetButtonInfo(at, id, style, image);
  EXPECT_EQ(id, static_cast<UINT>(ID_TOOL_COMBO));
  EXPECT_TRUE(style & TBBS_SEPARATOR);
  // For a separator GetButtonInfo returns the width in place of an image index, so 120 here is the
  // room reserved for the box.
  EXPECT_EQ(image, 120);
  const CRect place = itemRect(at, false);
  EXPECT_EQ(place.Width(), 120);
  const CRect box = comboRect();
  EXPECT_EQ(box.left, place.left);
  // The box is centred by its visible height of 22, not by its window height of 200, which
  // includes the drop-down list. In a place 22 high the offset is 0.
  EXPECT_EQ(box.top, place.top + (place.Height() - 22) / 2);
  EXPECT_EQ(box.Width(), 120);
  EXPECT_EQ(box.Height(), 200);
  EXPECT_TRUE(combo->IsWindowVisible());
  // The buttons after it make room; the bar is as long as all of them.
  EXPECT_EQ(itemRect(at + 1, false).left, place.right);
  EXPECT_GE(horizontal.cx, itemRect(5, false).right);

  frame->RecalcLayout();
  frame->UpdateWindow();
  bar.UpdateWindow();
  toolbarstest::saveAndCheckNotBlank(bar.m_hWnd, "main_toolbar_combo");
  ASSERT_TRUE(platform::saveWindowPng(frame->m_hWnd, zevtest::artifactDir() + "/main_toolbar_frame.png"));

  // Docked vertically: the box goes and its separator shrinks to nothing.
  bar.CalcDynamicLayout(-1, LM_VERTDOCK);
  bar.GetButtonInfo(at, id, style, image);
  EXPECT_TRUE(style & TBBS_SEPARATOR);
  EXPECT_EQ(image, 0);
  EXPECT_FALSE(combo->IsWindowVisible());

  // Back across: it is placed and shown again.
  bar.CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK);
  EXPECT_TRUE(combo->IsWindowVisible());
}

// Each case lays the bar out vertically with another mode. A mode of 0 or more is an image index
// and turns the separator into a button; -2 keeps the box; the other negative values tried hide
// it.
TEST_F(MainToolBarTest, VerticalModesOfAControl) {
  struct Case {
    int32_t mode;
    bool separator;
    int image;
    bool shown;
    // How much longer the bar gets than the framework's own layout makes it.
    int extra;
  };
  const Case cases[] = {
      {3, false, 3, false, 0},     // a button with image 3 stands in
      {-2, true, 22, true, 120},   // the box stays, the bar grows by its width
      {-1, true, 0, false, 0},     // hidden
      {-7, true, 0, false, 0},
  };
  for (const Case& c : cases) {
    giveControls({{ID_TOOL_COMBO, combo.get(), 120, 22, 200, c.mode}});
    const CSize size = bar.CalcDynamicLayout(-1, LM_VERTDOCK);
    // The framework's own size of the same buttons, without the extra.
    const CSize plain = bar.CToolBar::CalcDynamicLayout(-1, LM_VERTDOCK);
    UINT id, style;
    int image;
    bar.GetButtonInfo(2, id, style, image);
    EXPECT_EQ((style & TBBS_SEPARATOR) != 0, c.separator) << c.mode;
    EXPECT_EQ(image, c.image) << c.mode;
    EXPECT_EQ(combo->IsWindowVisible() != FALSE, c.shown) << c.mode;
    // Both sizes were taken with the same buttons, so the difference is just what the bar adds:
    // 120 for mode -2 and 0 for the rest.
    EXPECT_EQ(size.cy - plain.cy, c.extra) << c.mode;
    if (c.shown) {
      const CRect place = itemRect(2, true);
      const CRect box = comboRect();
      // In a vertical bar the record is turned on its side: its height 22 becomes the box's width
      // and its width 120 the box's height. The centring is now across the bar.
      EXPECT_EQ(box.left, place.left + (place.Width() - 22) / 2);
      EXPECT_EQ(box.top, place.top);
      EXPECT_EQ(box.Width(), 22);
      EXPECT_EQ(box.Height(), 120);
    }
    // Back to horizontal, so the next record does not start from what this vertical layout left
    // behind.
    bar.CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK);
  }
}

TEST_F(MainToolBarTest, ACommitLayoutReservesButDoesNotMoveTheControls) {
  giveControls({{ID_TOOL_COMBO, combo.get(), 90, 22, 0, -1}});
  // A place that the layout would not choose, so a box still at 300 proves that the LM_COMMIT pass
  // left it alone.
  combo->MoveWindow(300, 1, 10, 10);
  bar.CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK | LM_COMMIT);
  UINT id, style;
  int image;
  bar.GetButtonInfo(2, id, style, image);
  EXPECT_EQ(image, 90);
  EXPECT_EQ(comboRect().left, 300);
  bar.CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK);
  EXPECT_EQ(comboRect().Height(), 22);  // window height 0: the visible height
}

TEST_F(MainToolBarTest, SetControlsWithNoArrayHidesTheOldOnes) {
  giveControls({{ID_TOOL_COMBO, combo.get(), 120, 22, 200, -1}});
  bar.CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK);
  ASSERT_TRUE(combo->IsWindowVisible());
  // The count of 3 is ignored when there is no array; otherwise the bar would read three records
  // through a null pointer.
  bar.setControls(3, nullptr);
  EXPECT_EQ(bar.controlCount(), 0);
  EXPECT_EQ(bar.controls(), nullptr);
  EXPECT_FALSE(combo->IsWindowVisible());
  // A record without a window is passed over: its button stays a button.
  bar.SetButtonInfo(2, ID_TOOL_COMBO, TBBS_BUTTON, 1);
  giveControls({{ID_TOOL_COMBO, nullptr, 120, 22, 200, -1}});
  bar.CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK);
  UINT id, style;
  int image;
  bar.GetButtonInfo(2, id, style, image);
  EXPECT_FALSE(style & TBBS_SEPARATOR);
}

TEST_F(MainToolBarTest, AControlsToolBarGetsButtonIdsOfItsOwnAndKeepsTheRealCommands) {
  const auto tools = resourceBytes(platform::res::format::kTypeToolBar, IDR_CONTROL_TOOLS);
  const auto bitmap = resourceBytes(platform::res::format::kTypeBitmap, IDR_CONTROL_TOOLS);
  ASSERT_NE(tools.data, nullptr);
  ASSERT_NE(bitmap.data, nullptr);
  ASSERT_TRUE(bar.installToolBar(tools.data, tools.size, bitmap.data, bitmap.size));
  EXPECT_EQ(bar.GetCount(), 5);
  // Ids run upwards from 57088 and separators use none up, so the button at index 3 gets 57090 and
  // not 57091.
  const UINT ids[] = {57088, 57089, ID_SEPARATOR, 57090, 57091};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bar.GetItemID(i), ids[i]) << i;
  ASSERT_EQ(bar.commandCount(), 4);
  EXPECT_EQ(std::vector<uint16_t>(bar.commandTable(), bar.commandTable() + 4),
            (std::vector<uint16_t>{32001, 32002, 32003, 32004}));
  // 57090 - 57088 = 2, the third entry of the command table, 32003. The ids just below and just
  // above the range give 0.
  EXPECT_EQ(bar.installedCommand(57090), 32003u);
  EXPECT_EQ(bar.installedCommand(57092), 0u);
  EXPECT_EQ(bar.installedCommand(57087), 0u);
  EXPECT_EQ(bar.GetButtonSize(), CSize(23, 22));

  // A damaged resource or bitmap changes nothing.
  EXPECT_FALSE(bar.installToolBar(tools.data, tools.size - 1, bitmap.data, bitmap.size));
  // 60 bytes hold a 40-byte header and 20 bytes more. The tool bar data is good here, so the
  // bitmap has to be checked before any button is replaced.
  EXPECT_FALSE(bar.installToolBar(tools.data, tools.size, bitmap.data, 60));
  EXPECT_FALSE(bar.installToolBar(nullptr, 0, bitmap.data, bitmap.size));
  EXPECT_EQ(bar.GetCount(), 5);
  EXPECT_EQ(bar.commandCount(), 4);
}

// ----- loadSysColorBitmap -----------------------------------------------------------------------

// A packed DIB of 4 or 8 bits: the header, `colours` table entries and the
// rows (bottom-up), every pixel the index given.
std::vector<unsigned char> paletteDib(int bits, int width, int height, const std::vector<RGBQUAD>& table,
                                      uint32_t clrUsed, const std::vector<int>& indexes) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biCompression = BI_RGB;
  // A value of 0 means the full table for the depth, 16 or 256 entries, and the caller must then
  // pass a table of that size.
  h.biClrUsed = clrUsed;
  // Rows are padded to whole 32-bit words: 5 pixels of 4 bits are 20 bits, (20 + 31) / 32 = 1
  // word, so 4 bytes.
  const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
  std::vector<unsigned char> out(sizeof h + table.size() * sizeof(RGBQUAD) + stride * height, 0);
  std::memcpy(out.data(), &h, sizeof h);
  std::memcpy(out.data() + sizeof h, table.data(), table.size() * sizeof(RGBQUAD));
  unsigned char* rows = out.data() + sizeof h + table.size() * sizeof(RGBQUAD);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int v = indexes[size_t(height - 1 - y) * width + x];  // top row first in `indexes`
      unsigned char* row = rows + size_t(y) * stride;
      if (bits == 8) {
        row[x] = static_cast<unsigned char>(v);
      } else {
        // The left pixel of a pair sits in the high half of the byte. Indexes 0, 1, 2, 3, 4 become
        // 0x01, 0x23, 0x40; the buffer must start as zeros for the |= to work.
        row[x / 2] |= static_cast<unsigned char>(x % 2 ? v : v << 4);
      }
    }
  return out;
}

// Takes red, green, blue, while RGBQUAD stores blue first.
RGBQUAD quad(BYTE r, BYTE g, BYTE b) { return RGBQUAD{b, g, r, 0}; }

// Reads row by row from the top, the same order in which paletteDib takes its indexes, so expected
// values can be written in that order.
std::vector<COLORREF> pixelsOf(HBITMAP bitmap, int width, int height) {
  std::vector<COLORREF> out;
  HDC dc = CreateCompatibleDC(nullptr);
  auto old = SelectObject(dc, bitmap);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

// One pixel per colour. In the monochrome form the three colours between text and foreign colour
// all turn white, while black still follows the button text.
TEST(LoadSysColorBitmap, ButtonColoursFollowTheSystemAndMonochromeMakesThemWhite) {
  // Black, dark grey, light grey, white and a colour that is none of them.
  std::vector<RGBQUAD> table(16, quad(0, 0, 0));
  table[1] = quad(128, 128, 128);
  table[2] = quad(192, 192, 192);
  table[3] = quad(255, 255, 255);
  table[4] = quad(200, 30, 30);
  const std::vector<int> indexes = {0, 1, 2, 3, 4};
  const auto dib = paletteDib(4, 5, 1, table, 0, indexes);
  HBITMAP colour = Zev_ToolBar::loadSysColorBitmap(dib.data(), dib.size(), FALSE);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(pixelsOf(colour, 5, 1),
            (std::vector<COLORREF>{GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNFACE),
                                   GetSysColor(COLOR_BTNHIGHLIGHT), RGB(200, 30, 30)}));
  DeleteObject(colour);
  HBITMAP mono = Zev_ToolBar::loadSysColorBitmap(dib.data(), dib.size(), TRUE);
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(pixelsOf(mono, 5, 1),
            (std::vector<COLORREF>{GetSysColor(COLOR_BTNTEXT), kWhite, kWhite, kWhite, RGB(200, 30, 30)}));
  DeleteObject(mono);
}

TEST(LoadSysColorBitmap, EightBitBitmapsAreRecolouredPastTheSixteenthEntry) {
  std::vector<RGBQUAD> table(256, quad(10, 20, 30));
  table[0] = quad(0, 0, 0);
  table[200] = quad(192, 192, 192);
  table[255] = quad(128, 128, 128);
  // Entries 200 and 255 lie far beyond the first sixteen. Entry 7 holds a colour that is no button
  // colour and must come through unchanged.
  const auto dib = paletteDib(8, 3, 2, table, 0, {0, 200, 255, 200, 7, 0});
  HBITMAP mono = Zev_ToolBar::loadSysColorBitmap(dib.data(), dib.size(), TRUE);
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(pixelsOf(mono, 3, 2), (std::vector<COLORREF>{GetSysColor(COLOR_BTNTEXT), kWhite, kWhite, kWhite,
                                                         RGB(10, 20, 30), GetSysColor(COLOR_BTNTEXT)}));
  DeleteObject(mono);
}

TEST(LoadSysColorBitmap, AShortColourTableIsReadAsTheHeaderSays) {
  // Four entries only: the rows follow them at once, and nothing past the
  // bytes given is read.
  const std::vector<RGBQUAD> table = {quad(0, 0, 0), quad(192, 192, 192), quad(255, 255, 255), quad(0, 0, 200)};
  // The rows start at 40 + 4 * 4 = 56 and the whole block is 60 bytes. A reader that assumed 256
  // entries would look for them 1024 bytes after the header.
  const auto dib = paletteDib(8, 4, 1, table, 4, {3, 2, 1, 0});
  std::vector<unsigned char> exact(dib);  // a heap block of exactly that size
  HBITMAP b = Zev_ToolBar::loadSysColorBitmap(exact.data(), exact.size(), TRUE);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pixelsOf(b, 4, 1), (std::vector<COLORREF>{RGB(0, 0, 200), kWhite, kWhite, GetSysColor(COLOR_BTNTEXT)}));
  DeleteObject(b);
  const auto four = paletteDib(4, 4, 1, table, 4, {3, 2, 1, 0});
  b = Zev_ToolBar::loadSysColorBitmap(four.data(), four.size(), FALSE);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pixelsOf(b, 4, 1).front(), RGB(0, 0, 200));
  DeleteObject(b);
}

TEST(LoadSysColorBitmap, OtherBitmapsAndDamagedOnesAreRefused) {
  std::vector<RGBQUAD> table(16, quad(192, 192, 192));
  // 40 bytes of header, 64 of table and 8 rows of 4 bytes make 136. It must load as it stands, so
  // that each refusal below is due to the one change made.
  const auto good = paletteDib(4, 8, 8, table, 0, std::vector<int>(64, 0));
  HBITMAP made = Zev_ToolBar::loadSysColorBitmap(good.data(), good.size(), FALSE);
  ASSERT_NE(made, nullptr);
  DeleteObject(made);

  // Changes one header field in a copy and leaves the length alone. A height of 9, for instance,
  // needs 36 bytes of rows where only 32 follow.
  auto withHeader = [&](auto change) {
    auto d = good;
    BITMAPINFOHEADER h;
    std::memcpy(&h, d.data(), sizeof h);
    change(h);
    std::memcpy(d.data(), &h, sizeof h);
    return d;
  };
  struct Case {
    const char* name;
    std::vector<unsigned char> dib;
  };
  const Case cases[] = {
      {"1 bit", withHeader([](BITMAPINFOHEADER& h) { h.biBitCount = 1; })},
      {"24 bits", withHeader([](BITMAPINFOHEADER& h) { h.biBitCount = 24; })},
      {"32 bits", withHeader([](BITMAPINFOHEADER& h) { h.biBitCount = 32; })},
      {"run-length", withHeader([](BITMAPINFOHEADER& h) { h.biCompression = 2; })},
      {"more colours than bits", withHeader([](BITMAPINFOHEADER& h) { h.biClrUsed = 17; })},
      {"short header", withHeader([](BITMAPINFOHEADER& h) { h.biSize = 12; })},
      {"header past the end", withHeader([](BITMAPINFOHEADER& h) { h.biSize = 4000; })},
      {"no width", withHeader([](BITMAPINFOHEADER& h) { h.biWidth = 0; })},
      {"rows past the end", withHeader([](BITMAPINFOHEADER& h) { h.biHeight = 9; })},
      {"truncated", std::vector<unsigned char>(good.begin(), good.end() - 1)},
      {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 40)},
      {"shorter than a header", std::vector<unsigned char>(good.begin(), good.begin() + 20)},
  };
  for (const Case& c : cases) EXPECT_EQ(Zev_ToolBar::loadSysColorBitmap(c.dib.data(), c.dib.size(), FALSE), nullptr) << c.name;
  EXPECT_EQ(Zev_ToolBar::loadSysColorBitmap(nullptr, 100, FALSE), nullptr);
}

TEST(LoadSysColorBitmap, TheClassicButtonBitmapOfTheResourceKeepsItsPicture) {
  const auto bitmap = resourceBytes(platform::res::format::kTypeBitmap, IDR_TOOLS);
  ASSERT_NE(bitmap.data, nullptr);
  HBITMAP b = Zev_ToolBar::loadSysColorBitmap(bitmap.data, bitmap.size, TRUE);
  ASSERT_NE(b, nullptr);
  const auto px = pixelsOf(b, 64, 15);
  // Paper (light grey) and highlight become white, the outline stays black,
  // each button's own colour stays.
  EXPECT_EQ(px[0], kWhite);
  // The picture is 64 wide, four images of 16, so a pixel is found at y * 64 + x: this one is x 2,
  // y 2. Adding 16 moves to the same spot in the second image.
  EXPECT_EQ(px[size_t(2) * 64 + 2], GetSysColor(COLOR_BTNTEXT));
  EXPECT_EQ(px[size_t(11) * 64 + 5], kWhite);  // the dark-grey shadow
  EXPECT_EQ(px[size_t(6) * 64 + 6], RGB(255, 0, 0));
  EXPECT_EQ(px[size_t(6) * 64 + 16 + 6], RGB(0, 255, 0));
  DeleteObject(b);
}

}  // namespace
