// A control's property frame, shown by its container's site: the control's
// own page, the stock font page and the stock colour page as three tabs,
// driven through the modal hook as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ole/olectl.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "support/pictures.h"
#include "tests/platform/ole/tape_fixture.h"

namespace {

using tapetest::TapeHost;
namespace stock = platform::ole::stockpage;

// The page window of the sheet that holds the control of that id.
HWND pageHolding(HWND sheet, int id) {
  // Carries the wanted id in and the found page out through the callback's LPARAM, because a
  // lambda that captures cannot serve as a plain callback.
  struct Find {
    int id;
    HWND page;
  } find{id, nullptr};
  ::EnumChildWindows(
      sheet,
      [](HWND h, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Find*>(p);
        // TRUE goes on with the enumeration and FALSE stops it at the first match; with no match,
        // page stays null and the responder gives up with IDCANCEL.
        if (::GetDlgCtrlID(h) != f->id) return TRUE;
        f->page = ::GetParent(h);
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.page;
}

// What the modal responder saw while the frame was open, checked after it has closed. The three
// apply flags start at the opposite of what the test expects, so a responder that returns early
// cannot pass by default.
struct Seen {
  std::vector<std::string> tabs;
  std::vector<RECT> tabRects;  // in the sheet's client area
  bool applyAtFirst = true;
  bool applyAfterEdit = false;
  bool applyAfterApply = true;
  std::string rowsShown, sizeShown, nameShown, colorProperty, redShown;
  uint32_t colorAfterApply = 0;
  double sizeAfterApply = 0;
  std::vector<DISPID> changedAtApply;
  zevtest::Picture picture;
};

TEST_F(TapeHost, ThePropertyFrameShowsThreePagesAndAppliesThroughDispatch) {
  CWnd wnd;
  COleControl* tape = makeTape(wnd);
  ASSERT_NE(tape, nullptr);
  ASSERT_NE(tape->GetControlSite(), nullptr);
  // Neither FALSE takes a reference: the driver borrows the control's dispatch and must not
  // release it, so the control has to outlive the calls through d.
  COleDispatchDriver d(tape->GetIDispatch(FALSE), FALSE);
  platform::ole::PropertyNotifySink notify;
  std::vector<DISPID> changed;
  notify.onChanged = [&](DISPID id) { changed.push_back(id); };
  ASSERT_EQ(notify.Connect(tape->GetIDispatch(FALSE)), S_OK);

  Seen seen;
  bool cancel = false;
  platform::ScopedModalResponder answer{[&](const platform::ModalRequest& r) -> INT_PTR {
    // Any other modal box is cancelled at once, which leaves seen unfilled and lets the
    // expectations fail instead of keeping the test waiting.
    if (r.kind != platform::ModalKind::Dialog || !platform::DialogSession::isSession(r.object)) return IDCANCEL;
    auto& sheet = *static_cast<platform::DialogSession*>(r.object);
    auto* frame = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(sheet.hwnd()));
    if (!frame) return IDCANCEL;
    CTabCtrl* tabs = frame->GetTabControl();
    for (int i = 0; tabs && i < tabs->GetItemCount(); ++i) {
      char text[64] = {};
      TCITEM item;
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = sizeof text;
      tabs->GetItem(i, &item);
      seen.tabs.push_back(text);
      RECT rc{};
      // GetItemRect answers in the tab control's client area; mapping the rectangle as two points
      // moves it to the sheet's, which the picture check uses.
      tabs->GetItemRect(i, &rc);
      ::MapWindowPoints(tabs->m_hWnd, sheet.hwnd(), reinterpret_cast<POINT*>(&rc), 2);
      seen.tabRects.push_back(rc);
    }
    seen.applyAtFirst = sheet.enabled(ID_APPLY_NOW);

    // The tape's own page.
    HWND own = pageHolding(sheet.hwnd(), tapetest::kTapePageRows);
    if (!own) return IDCANCEL;
    seen.rowsShown = platform::DialogSession(own).text(tapetest::kTapePageRows);
    platform::DialogSession(own).setText(tapetest::kTapePageRows, "3");
    seen.applyAfterEdit = sheet.enabled(ID_APPLY_NOW);

    // The font page: a bigger size.
    frame->SetActivePage(1);
    HWND font = pageHolding(sheet.hwnd(), stock::kFontSize);
    if (!font) return IDCANCEL;
    {
      platform::DialogSession page(font);
      seen.sizeShown = page.text(stock::kFontSize);
      seen.nameShown = page.text(stock::kFontName);
      page.setText(stock::kFontSize, "12");
      page.check(stock::kFontBold, BST_CHECKED);
    }
    // The colour page: the background to 0, 128, 255.
    frame->SetActivePage(2);
    HWND color = pageHolding(sheet.hwnd(), stock::kColorRed);
    if (!color) return IDCANCEL;
    {
      platform::DialogSession page(color);
      const auto items = page.items(stock::kColorProperty);
      seen.colorProperty = items.empty() ? "" : items.front();
      seen.redShown = page.text(stock::kColorRed);
      page.setText(stock::kColorRed, "0");
      page.setText(stock::kColorGreen, "128");
      page.setText(stock::kColorBlue, "255");
    }
    sheet.pump();
    // Each run saves under its own name, so the cancel run does not overwrite the first picture.
    seen.picture = zevtest::saveWindowPicture(sheet.hwnd(), cancel ? "ole_property_frame_cancel" : "ole_property_frame");
    if (cancel) {
      sheet.click(IDCANCEL);
      return sheet.answer();
    }
    // Drops whatever was told before the click, so that changedAtApply holds only what Apply
    // caused.
    changed.clear();
    sheet.click(ID_APPLY_NOW);
    seen.changedAtApply = changed;
    // Read while the frame is still open, so the new value comes from Apply and not from closing.
    d.GetProperty(tapetest::kDispBackColor, VT_UI4, &seen.colorAfterApply);
    seen.sizeAfterApply = tape->InternalGetFont().m_size;
    seen.applyAfterApply = sheet.enabled(ID_APPLY_NOW);
    sheet.click(IDCANCEL);  // after Apply, Cancel keeps what was applied
    return sheet.answer();
  }};

  ASSERT_EQ(tape->GetControlSite()->ShowPropertyFrame(), S_OK);
  EXPECT_EQ(seen.tabs, (std::vector<std::string>{"Tape", "Font", "Color"}));
  EXPECT_FALSE(seen.applyAtFirst);
  EXPECT_TRUE(seen.applyAfterEdit) << "the page told its site: dirty and to validate";
  EXPECT_EQ(seen.rowsShown, "1");
  EXPECT_EQ(seen.nameShown, "MS Sans Serif");
  EXPECT_EQ(seen.sizeShown, "8");
  EXPECT_EQ(seen.colorProperty, "Background");
  // A COLORREF keeps red in its lowest byte: 0xE1 is 14 * 16 + 1 = 225.
  EXPECT_EQ(seen.redShown, "225") << "the default 0x00FFFFE1";
  EXPECT_EQ(seen.colorAfterApply, static_cast<uint32_t>(RGB(0, 128, 255)));
  EXPECT_DOUBLE_EQ(seen.sizeAfterApply, 12.0);
  EXPECT_TRUE(tape->InternalGetFont().m_bold);
  EXPECT_FALSE(seen.applyAfterApply);
  // Looks for each id anywhere in the list, so the order of the notifications and further ids do
  // not matter.
  for (DISPID id : std::vector<DISPID>{tapetest::kDispRows, DISPID_FONT, tapetest::kDispBackColor})
    EXPECT_NE(std::find(seen.changedAtApply.begin(), seen.changedAtApply.end(), id), seen.changedAtApply.end())
        << "OnChanged for " << id;
  LONG rows = 0;
  d.GetProperty(tapetest::kDispRows, VT_I4, &rows);
  EXPECT_EQ(rows, 3);

  // The picture: not blank, the three tabs' titles inked where the tabs are.
  ASSERT_FALSE(seen.picture.empty()) << seen.picture.error;
  EXPECT_TRUE(zevtest::notBlank(seen.picture));
  ASSERT_EQ(seen.tabRects.size(), 3u);
  for (const RECT& tab : seen.tabRects) EXPECT_TRUE(zevtest::holds(seen.picture, tab, RGB(0, 0, 0), 8)) << "a tab's title";

  // Again, and Cancel: nothing changes, nothing is told.
  cancel = true;
  changed.clear();
  // The tab lists grow by push_back, so without a fresh Seen they would hold six entries; it also
  // keeps the first run's values from passing as this run's.
  seen = Seen{};
  ASSERT_EQ(tape->GetControlSite()->ShowPropertyFrame(), S_OK);
  EXPECT_EQ(seen.redShown, "0") << "the frame shows what was applied";
  EXPECT_TRUE(changed.empty());
  uint32_t color = 0;
  d.GetProperty(tapetest::kDispBackColor, VT_UI4, &color);
  EXPECT_EQ(color, static_cast<uint32_t>(RGB(0, 128, 255)));
  EXPECT_DOUBLE_EQ(tape->InternalGetFont().m_size, 12.0);
  d.GetProperty(tapetest::kDispRows, VT_I4, &rows);
  EXPECT_EQ(rows, 3);
  // changed is declared after notify and destroyed before it, so the sink is disconnected while
  // the vector its callback refers to still exists.
  notify.Disconnect();
}

}  // namespace
