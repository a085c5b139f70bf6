// The ticker bar: its default band, the merged context menu and its states,
// commands for the band that was right-clicked, band heights that follow
// their controls, and "ticker.tkb" written and read back.
#include "taskbar/tickerbar.h"

#include <fstream>
#include <string>
#include <vector>

#include "bar_env.h"
#include "platform/base/atomic_file.h"
#include "platform/ole/variant.h"
#include "ticker/tickerctrl_ids.h"

namespace {

using namespace bartest;
using namespace taskbar;
using namespace zevticker;

// Drives a ticker bar inside the test process, with a fake host that records the commands, symbols
// and stories the bar hands on and supplies the connection state. The fixture registers the
// control module and gives each test an empty settings folder; open() builds a bar from that
// folder and close() sends WM_CLOSE, after which the saving tests expect ticker.tkb to be written.
// Menus and message boxes are answered by scoped responders, since nobody is there to click. The
// tickers are inspected through their dispatch properties, and a saved state by opening the file
// or a second bar on the same folder.
class FakeHost : public TickerBarHost {
 public:
  bool connected() const override { return online; }
  void serverCommand(UINT id) override { commands.push_back(id); }
  void showSymbol(HWND, const std::string& symbol) override { symbols.push_back(symbol); }
  void showStory(CWnd*, intptr_t headline) override { stories.push_back(headline); }
  bool online = false;
  std::vector<UINT> commands;
  std::vector<std::string> symbols;
  std::vector<intptr_t> stories;
};

// FALSE in both places means that no reference is taken and none is released. The driver only
// borrows the pointer, so use it while the control is alive.
COleDispatchDriver dispatchOf(CZEV_TickerCtrl* t) {
  COleControl* c = AfxControlOf(t);
  return COleDispatchDriver(c ? c->GetIDispatch(FALSE) : nullptr, FALSE);
}

LONG longOf(CZEV_TickerCtrl* t, DISPID id) {
  // The -1 stays when the property cannot be read, which sets a failed read apart from the 0 that
  // several tests expect.
  LONG v = -1;
  dispatchOf(t).GetProperty(id, VT_I4, &v);
  return v;
}

std::string symbolsOf(CZEV_TickerCtrl* t) {
  BSTR got = nullptr;
  dispatchOf(t).GetProperty(kDispSymbolList, VT_BSTR, &got);
  // The list holds zero bytes between its symbols, so it is copied by the byte length of the BSTR.
  // Reading it as a C string would stop after the first symbol.
  std::string s = got ? std::string(reinterpret_cast<const char*>(got), SysStringByteLen(got)) : std::string();
  SysFreeString(got);
  return s;
}

void setSymbols(CZEV_TickerCtrl* t, const std::string& list) {
  // The length comes from the string object, so callers build the list with an explicit count,
  // such as 4 bytes for "KO" and two zeros. The variant belongs to this function and is cleared
  // after the call.
  VARIANT v = platform::ole::varBytes(list.data(), static_cast<uint32_t>(list.size()));
  EXPECT_EQ(dispatchOf(t).SetProperty(kDispSymbolList, VT_VARIANT, &v), S_OK);
  VariantClear(&v);
}

// The items of a menu as shown: texts, "-" for separators, "[Speed]" for
// a submenu, with "(grey)" and "(ticked)".
std::vector<std::string> itemsOf(HMENU menu) {
  std::vector<std::string> out;
  for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
    // Items are read by position, as separators and submenus cannot be told apart by a command id.
    const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (state & MF_SEPARATOR) {
      out.push_back("-");
      continue;
    }
    char text[256] = {};
    ::GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    std::string s = ::GetSubMenu(menu, i) ? "[" + std::string(text) + "]" : text;
    if (state & MF_GRAYED) s += " (grey)";
    if (state & MF_CHECKED) s += " (ticked)";
    out.push_back(s);
  }
  return out;
}

class TickerBarTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Control containment has to be on and the module registered before a bar is created, because
    // the bar makes its ticker controls as it opens.
    AfxEnableControlContainer();
    ASSERT_EQ(registerModule(kModuleFile), S_OK);
    folder = tmp.file("settings");
    std::filesystem::create_directories(folder);
  }
  std::unique_ptr<ZEV_TickerBar> open() {
    // The bar gets a pointer to the fixture's host, which outlives the bars made in the test
    // bodies.
    auto bar = std::make_unique<ZEV_TickerBar>(folder, &host);
    EXPECT_TRUE(bar->Create(IDD_TICKERBAR));
    // Lets the messages posted during creation run, so that tests see the bar in its settled
    // layout.
    platform::pumpMessages();
    return bar;
  }
  void close(ZEV_TickerBar& bar) {
    bar.SendMessage(WM_CLOSE);
    platform::pumpMessages();
  }
  std::string folder;
  FakeHost host;
};

TEST_F(TickerBarTest, WithoutASettingsFileOneTickerDocksAtTheTop) {
  // Round one has no file at all, round two a file that is no compound file; both must end in the
  // same defaults.
  for (const std::string& content : {std::string(), std::string("not a compound file at all")}) {
    if (!content.empty()) std::ofstream(folder + "/ticker.tkb") << content;
    auto bar = open();
    EXPECT_EQ(bar->bandCount(), 1);
    EXPECT_EQ(bar->state(), static_cast<int>(ABE_TOP));
    const RECT r = windowRect(bar->GetSafeHwnd());
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(width(r), kScreenW);
    EXPECT_GT(height(r), 10);
    EXPECT_EQ(bar->barState().dockedSize[ABE_TOP], height(r));
    // Seven bytes: five for the symbol, one zero that ends it and one that ends the list.
    EXPECT_EQ(symbolsOf(bar->tickerOfBand(0)), std::string("$INDU\0\0", 7));
    RECT work{};
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.top, r.bottom) << "the strip is reserved";
    bar->DestroyWindow();
    // Clears the folder for the next round; removing a file that does not exist is no error here.
    std::filesystem::remove(folder + "/ticker.tkb");
  }
}

TEST_F(TickerBarTest, TheMergedMenuAndItsStates) {
  auto bar = open();
  // The menu takes its connection state from the host when it is built, so this is set first. On
  // line, Connect is grey and Disconnect is not.
  host.online = true;
  HMENU barMenu = nullptr;
  HMENU popup = bar->buildContextMenu(&barMenu);
  const std::vector<std::string> expected = {"&New ticker",
                                             "&Delete ticker (grey)",
                                             "[Speed]",
                                             "Show Headlines (ticked)",  // the control's own tick
                                             "Auto &hide",
                                             "Always on &top",
                                             "&Floating window",
                                             "&Properties",
                                             "-",
                                             "Connect to Server ... (grey)",
                                             "Disconnect From Server...",
                                             "-",
                                             "Exit"};
  EXPECT_EQ(itemsOf(popup), expected);
  HMENU speed = ::GetSubMenu(popup, 2);
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(itemsOf(speed), (std::vector<std::string>{"Fast", "Medium (ticked)", "Slow", "Pause", "-", "Reverse"}));
  ZEV_TickerBar::releaseContextMenu(popup, barMenu);
  EXPECT_TRUE(::IsMenu(speed)) << "the control's submenu stays the control's";

  // Two bands, floating, off line.
  host.online = false;
  // Each command changes one thing the menu shows: a second band makes Delete available, and
  // floating greys Auto hide. Off line, the two server items swap their grey state.
  bar->SendMessage(WM_COMMAND, ID_TICKER_NEW);
  ASSERT_EQ(bar->bandCount(), 2);
  bar->SendMessage(WM_COMMAND, ID_APPBAR_ALWAYSONTOP);
  bar->SendMessage(WM_COMMAND, ID_APPBAR_FLOATING);
  popup = bar->buildContextMenu(&barMenu);
  const auto items = itemsOf(popup);
  // The positions are those of the full list above: 1 is Delete, 4 to 6 the window states, 9 and
  // 10 the server items.
  EXPECT_EQ(items[1], "&Delete ticker");
  EXPECT_EQ(items[4], "Auto &hide (grey)");
  EXPECT_EQ(items[5], "Always on &top (ticked)");
  EXPECT_EQ(items[6], "&Floating window (ticked)");
  EXPECT_EQ(items[9], "Connect to Server ...");
  EXPECT_EQ(items[10], "Disconnect From Server... (grey)");
  ZEV_TickerBar::releaseContextMenu(popup, barMenu);
  bar->DestroyWindow();
}

TEST_F(TickerBarTest, ReverseFromTheSecondBandsMenuReversesOnlyTheSecondTicker) {
  auto bar = open();
  bar->SendMessage(WM_COMMAND, ID_TICKER_NEW);
  ASSERT_EQ(bar->bandCount(), 2);
  bar->ShowWindow(SW_SHOW);
  CZEV_TickerCtrl* second = bar->tickerOfBand(1);
  ASSERT_NE(second, nullptr);
  QWidget* w = platform::clientWidget(second->GetSafeHwnd());
  ASSERT_NE(w, nullptr);
  int menus = 0;
  std::vector<std::string> shown;
  // The responder stands in for the user at each modal request. For a popup menu its return value
  // is the chosen command, and 0 means that nothing was chosen.
  platform::ScopedModalResponder answer([&](const platform::ModalRequest& q) -> INT_PTR {
    if (q.kind != platform::ModalKind::PopupMenu) return 0;
    // The bar's menu first; the control's own, on the release, is let go.
    if (menus++ > 0) return 0;
    HMENU menu = static_cast<HMENU>(q.object);
    shown = itemsOf(menu);
    HMENU speed = ::GetSubMenu(menu, 2);
    // Position 5 of the speed submenu is "Reverse", counting Fast, Medium, Slow, Pause and the
    // separator as 0 to 4.
    return speed ? static_cast<INT_PTR>(::GetMenuItemID(speed, 5)) : 0;
  });
  // The click lands in the second ticker's own widget, so it has to make band 1 current as well as
  // open the menu.
  QTest::mouseClick(w, Qt::RightButton, {}, QPoint(20, 8));
  platform::pumpMessages();
  EXPECT_EQ(bar->currentBand(), 1);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], "&New ticker");
  EXPECT_EQ(longOf(bar->tickerOfBand(1), kDispDirection), 1);
  EXPECT_EQ(longOf(bar->tickerOfBand(0), kDispDirection), 0);
  // A command of the range goes to the current band's control as it is.
  bar->SendMessage(WM_COMMAND, 46200);  // "Pause"
  // A speed of 0 is the paused state. The first ticker must keep its own speed, which shows that
  // the command did not go to both.
  EXPECT_EQ(longOf(bar->tickerOfBand(1), kDispSpeed), 0);
  EXPECT_NE(longOf(bar->tickerOfBand(0), kDispSpeed), 0);
  bar->DestroyWindow();
}

TEST_F(TickerBarTest, DeleteKeepsTheLastBandAndRemovesTheCurrentOne) {
  auto bar = open();
  // With a single band the delete command changes nothing, so the bar always keeps one ticker.
  bar->SendMessage(WM_COMMAND, ID_TICKER_DELETE);
  EXPECT_EQ(bar->bandCount(), 1);
  EXPECT_EQ(bar->tickers().size(), 1u);
  bar->SendMessage(WM_COMMAND, ID_TICKER_NEW);
  bar->SendMessage(WM_COMMAND, ID_TICKER_NEW);
  ASSERT_EQ(bar->bandCount(), 3);
  // Marks the last band, so that after the deletion it can be recognised when it moves from index
  // 2 to index 1.
  setSymbols(bar->tickerOfBand(2), std::string("KO\0\0", 4));
  HWND middle = bar->tickerOfBand(1)->GetSafeHwnd();
  bar->setCurrentBand(1);
  bar->SendMessage(WM_COMMAND, ID_TICKER_DELETE);
  EXPECT_EQ(bar->bandCount(), 2);
  EXPECT_EQ(bar->tickers().size(), 2u);
  // The control's window must be destroyed and not merely hidden with its band.
  EXPECT_FALSE(::IsWindow(middle));
  EXPECT_EQ(symbolsOf(bar->tickerOfBand(1)), std::string("KO\0\0", 4));
  bar->DestroyWindow();
}

TEST_F(TickerBarTest, ATallerTickerMakesItsBandAndTheBarTaller) {
  auto bar = open();
  const int before = height(windowRect(bar->GetSafeHwnd()));
  CZEV_TickerCtrl* t = bar->tickerOfBand(0);
  ASSERT_EQ(dispatchOf(t).SetProperty(kDispRowsSymbol, VT_I4, 3), S_OK);
  // Thirteen bytes: 4 for IBM with its zero, 5 for MSFT, 3 for GE and the zero that ends the list.
  setSymbols(t, std::string("IBM\0MSFT\0GE\0\0", 13));  // tells the host its new height
  platform::pumpMessages();
  LONG minH = 0, maxH = 0, incH = 0;
  const LONG optimal = t->GetHeight(&minH, &maxH, &incH);
  REBARBANDINFO info{};
  // A rebar needs the structure size to know which layout the caller uses, and it fills only the
  // fields named in the mask, here the child sizes.
  info.cbSize = sizeof info;
  info.fMask = RBBIM_CHILDSIZE;
  bar->rebar()->SendMessage(RB_GETBANDINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(static_cast<LONG>(info.cyChild), optimal);
  const int after = height(windowRect(bar->GetSafeHwnd()));
  EXPECT_GT(after, before);
  // Window height, stored docked size and reserved work area must all grow together; otherwise the
  // bar would cover other windows or leave a gap.
  EXPECT_EQ(bar->barState().dockedSize[ABE_TOP], after) << "the docked thickness follows";
  RECT work{};
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.top, after);
  bar->DestroyWindow();
}

TEST_F(TickerBarTest, ThreeBandsComeBackInOrderWithTheirState) {
  {
    auto bar = open();
    bar->SendMessage(WM_COMMAND, ID_TICKER_NEW);
    bar->SendMessage(WM_COMMAND, ID_TICKER_NEW);
    ASSERT_EQ(bar->bandCount(), 3);
    // Each band gets its own symbol, row count and colour, so a swapped or shared stream would
    // show. The second band has MSFT, 2 rows and colour 0x000200.
    const char* lists[] = {"IBM", "MSFT", "GE"};
    for (int i = 0; i < 3; ++i) {
      CZEV_TickerCtrl* t = bar->tickerOfBand(i);
      setSymbols(t, std::string(lists[i]) + std::string("\0\0", 2));
      ASSERT_EQ(dispatchOf(t).SetProperty(kDispRowsSymbol, VT_I4, i + 1), S_OK);
      ASSERT_EQ(dispatchOf(t).SetProperty(kDispGainColor, VT_UI4, 0x000100u * static_cast<uint32_t>(i + 1)), S_OK);
    }
    // Closing hides the bar, and the end of the block destroys it before the file is opened for
    // exclusive use below.
    close(*bar);
    EXPECT_FALSE(bar->IsWindowVisible());
  }
  // The file: the docking state, three 80-byte records and streams 0..2.
  IStorage* stg = nullptr;
  const std::u16string path = platform::storage::widen(folder + "/ticker.tkb");
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &stg), S_OK);
  EXPECT_EQ(stg->ElementNames(), (std::vector<std::u16string>{u"0", u"1", u"2", u"Contents"}));
  IStream* c = nullptr;
  ASSERT_EQ(stg->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &c), S_OK);
  std::string bytes;
  ASSERT_TRUE(readStream(c, &bytes));
  // Stream and storage are released before the next bar opens the same file, because they were
  // opened with exclusive sharing.
  c->Release();
  stg->Release();
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  // The bands start at 52, after 48 bytes of docking state and a 4-byte count. Each takes 84
  // bytes, an 80-byte record and the length of its text, so three of them end at byte 304.
  ASSERT_GE(bytes.size(), 52u + 3 * 84u);
  EXPECT_EQ(u32(0), 48u);
  EXPECT_EQ(u32(4), 1u) << "docked at the top";
  EXPECT_EQ(u32(48), 3u);
  for (size_t band = 0, at = 52; band < 3; ++band, at += 84) {
    EXPECT_EQ(u32(at), 80u);
    // The record is an array of 4-byte fields, so fields 5, 8 and 12 lie at offsets 20, 32 and 48.
    // They are stored as 0, since an address from one run means nothing in the next.
    EXPECT_EQ(u32(at + 4 * 5), 0u) << "no text pointer";
    EXPECT_EQ(u32(at + 4 * 8), 0u) << "no child window";
    EXPECT_EQ(u32(at + 4 * 12), 0u) << "no bitmap";
    EXPECT_EQ(u32(at + 80), 0u) << "no text";
  }

  auto bar = open();
  ASSERT_EQ(bar->bandCount(), 3);
  const char* lists[] = {"IBM", "MSFT", "GE"};
  for (int i = 0; i < 3; ++i) {
    CZEV_TickerCtrl* t = bar->tickerOfBand(i);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(symbolsOf(t), std::string(lists[i]) + std::string("\0\0", 2)) << i;
    EXPECT_EQ(longOf(t, kDispRowsSymbol), i + 1) << i;
    uint32_t gain = 0;
    dispatchOf(t).GetProperty(kDispGainColor, VT_UI4, &gain);
    EXPECT_EQ(gain, 0x000100u * static_cast<uint32_t>(i + 1)) << i;
  }
  bar->DestroyWindow();
}

TEST_F(TickerBarTest, AFloatingBarComesBackFloatingWhereItWas) {
  {
    auto bar = open();
    bar->SendMessage(WM_COMMAND, ID_APPBAR_FLOATING);
    ASSERT_TRUE(bar->isFloating());
    const RECT r = windowRect(bar->GetSafeHwnd());
    // Moves the bar but keeps its size. The position differs from a docked one on both axes, so a
    // lost left or top value would be noticed.
    bar->SetWindowPos(nullptr, 150, 220, width(r), height(r), SWP_NOZORDER);
    close(*bar);
  }
  auto bar = open();
  EXPECT_TRUE(bar->isFloating());
  const RECT r = windowRect(bar->GetSafeHwnd());
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 220);
  // The caption belongs to the floating form, so the restored window needs the style as well as
  // the position.
  EXPECT_TRUE(bar->GetStyle() & WS_CAPTION);
  bar->DestroyWindow();
}

TEST_F(TickerBarTest, AFailedSaveLeavesThePreviousFileReadable) {
  {
    // This run leaves a good file with two bands. The next one adds a third and fails to save it,
    // so the count tells which file survived.
    auto bar = open();
    bar->SendMessage(WM_COMMAND, ID_TICKER_NEW);
    close(*bar);
  }
  std::vector<std::string> boxes;
  {
    auto bar = open();
    ASSERT_EQ(bar->bandCount(), 2);
    bar->SendMessage(WM_COMMAND, ID_TICKER_NEW);
    // Each step of the atomic write answers "no space left". The hook lives only to the end of
    // this block, so the last open reads the file undisturbed.
    platform::ScopedAtomicFileHook full([](platform::AtomicStep, size_t, size_t&) { return ENOSPC; });
    platform::ScopedModalResponder answer([&](const platform::ModalRequest& q) -> INT_PTR {
      boxes.push_back(q.text);
      return IDOK;
    });
    close(*bar);
    EXPECT_FALSE(bar->IsWindowVisible()) << "the bar closes all the same";
  }
  // Exactly one message is expected, however many steps of the write failed.
  EXPECT_EQ(boxes, std::vector<std::string>{"Unable write to status file."});
  auto bar = open();
  EXPECT_EQ(bar->bandCount(), 2) << "the file of the last good save";
  bar->DestroyWindow();
}

TEST_F(TickerBarTest, ClicksOnTheControlsReachTheHost) {
  auto bar = open();
  // The rebar answers the controls' events for the bar.
  bar->rebar()->OnSymbolGlance("IBM");
  bar->rebar()->OnNews(42);
  EXPECT_EQ(host.symbols, std::vector<std::string>{"IBM"});
  EXPECT_EQ(host.stories, std::vector<intptr_t>{42});
  bar->SendMessage(WM_COMMAND, ID_SERVER_DISCONNECT);
  bar->SendMessage(WM_COMMAND, ID_SERVER_CONNECT);
  // The host is off line here, yet both commands arrive and in the order sent. The grey state is a
  // matter of the menu and does not hold commands back.
  EXPECT_EQ(host.commands, (std::vector<UINT>{ID_SERVER_DISCONNECT, ID_SERVER_CONNECT}));
  bar->DestroyWindow();
}

}  // namespace
