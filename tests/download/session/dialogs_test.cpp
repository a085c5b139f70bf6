// The service and communication set-up dialogs as a user drives them
// through the modal hook: the line defaults, a service's set-up (speeds
// outside the list, the required number, Cancel), the selection of
// module services and the module's own choice, the access-number look-up
// against a fake module, and the modem dialog's live test on zevmodem.
// The set-up dialog is saved as a picture and checked where its controls lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download/session/comm_dialogs.h"
#include "download/session/service_dialogs.h"
#include "download/terminal/terminal.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/win32/profile.h"
#include "platform/win32/timer.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "support/modem/scripted_modem.h"
#include "support/pictures.h"
#include "support/test_env.h"

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;
using platform::ScopedModalResponder;

namespace {

using DialogStep = std::function<void(DialogSession&, VDialog*)>;

// The dialogs run inside their constructors, so a test fills steps first and then constructs the
// dialog. The responder calls the next step while that constructor is still running, and the test
// checks the results once it has returned.
class SessionDialogs : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    appSettingsArchive.logDirectory = VPathString(tmp.path());
    appSettingsArchive.collectionService = 1;
    ::unsetenv("FAKE_SELECTED_SERVICE");
  }
  void TearDown() override {
    ::unsetenv("FAKE_SELECTED_SERVICE");
    appSettingsArchive.logDirectory = VPathString();
    IsolatedTest::TearDown();
  }
  // The service is created on the heap and handed to the list; tests keep the returned pointer to
  // look at what a dialog stored. fromModule decides whether the selection dialog offers it.
  Service* addService(const std::string& name, const std::string& net, int16_t fromModule, int32_t id = 0) {
    auto* s = new Service;
    s->name = name;
    s->netName = net;
    s->fromModule = fromModule;
    s->serviceId = id;
    s->moduleFile = "lookup.dsm";
    list.services.add(s);
    return s;
  }
  // Dialogs are answered in the order they open; message boxes are recorded
  // and answered with boxAnswer.
  std::vector<DialogStep> steps;
  std::vector<ModalRequest> boxes;
  INT_PTR boxAnswer = IDOK;
  // Index of the step for the next dialog. A test that refills steps for a further dialog must set
  // it back to 0, or the new step is passed over.
  size_t next = 0;
  // Declared after the members its function uses, so it is destroyed before them.
  ScopedModalResponder responder{[this](const ModalRequest& r) -> INT_PTR {
    if (r.kind != ModalKind::Dialog) {
      boxes.push_back(r);
      return boxAnswer;
    }
    auto* d = static_cast<DialogSession*>(r.object);
    // Messages left over from opening are handled first, so the step sees the dialog in its
    // settled state.
    platform::pumpMessages();
    if (next < steps.size()) steps[next++](*d, static_cast<VDialog*>(d->client));
    // Escape closes a dialog that its step left open, also after a failed ASSERT in the step or
    // when no step is left. Otherwise the constructor would not return.
    if (!d->ended()) d->key(VK_ESCAPE);
    d->pump();
    return d->answer();
  }};
  ServiceList list;
};

// ----- the communication defaults ----------------------------------------------------------------

TEST_F(SessionDialogs, DefaultsShowTheListsValuesAndOkStoresTheSelections) {
  struct Case {
    char parity;
    int16_t dataBits, port;
    int32_t baudRate;
    int parityShown, dataBitsShown, speedShown;
    int pickDataBits;
    int16_t storedDataBits;
    char pickedParity;
  };
  // Data bits 5 to 8 lie on rows 0 to 3. The first case shows 8 on row 3 and picks row 0, which
  // stores 5; the third shows 5 on row 0 and picks row 1, which stores 6.
  const Case cases[] = {
      {'M', 8, 2, 9600, 3, 3, 2, 0, 5, 'M'},
      {'N', 7, 1, 19200, 0, 2, 4, 3, 8, 'N'},
      {'S', 5, 4, 4800, 4, 0, 0, 1, 6, 'S'},  // 4800 is not offered: the first speed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parity);
    list.parity = c.parity;
    list.dataBits = c.dataBits;
    list.port = c.port;
    list.baudRate = c.baudRate;
    next = 0;
    // Capturing by reference is fine here, because the step runs within this turn of the loop,
    // while the dialog below is being constructed.
    steps = {[&](DialogSession& d, VDialog* v) {
      auto* dlg = dynamic_cast<CommunicationDefaultsDlg*>(v);
      ASSERT_NE(dlg, nullptr);
      EXPECT_EQ(dlg->parityBox->selectedItem(), c.parityShown);
      EXPECT_EQ(dlg->dataBitsBox->selectedItem(), c.dataBitsShown);
      EXPECT_EQ(dlg->speedBox->selectedItem(), c.speedShown);
      // Ports count from 1 and rows from 0, so port 2 is row 1.
      EXPECT_EQ(dlg->portBox->selectedItem(), c.port - 1);
      // Ties the row numbers in the table to a text: row 3, expected for 'M', reads "Mark".
      EXPECT_EQ(d.items(dlg->parityBox->id()).at(3), "Mark");
      EXPECT_TRUE(d.select(dlg->dataBitsBox->id(), c.pickDataBits));
      EXPECT_TRUE(d.click(dlg->okButton->id()));
    }};
    CommunicationDefaultsDlg dlg(nullptr, &list);
    EXPECT_EQ(dlg.accepted, 1);
    EXPECT_EQ(list.dataBits, c.storedDataBits);
    EXPECT_EQ(list.parity, c.pickedParity);
    // OK stores the speed of the selected row even if the user never touched it, so 4800, shown as
    // row 0, comes back as 1200.
    EXPECT_EQ(list.baudRate, c.speedShown == 0 ? 1200 : c.baudRate);
    EXPECT_EQ(list.port, c.port);
  }
  // Cancel changes nothing.
  list.dataBits = 7;
  next = 0;
  // The step changes a selection before it cancels, so an unchanged list shows that the choice was
  // dropped.
  steps = {[&](DialogSession& d, VDialog* v) {
    auto* dlg = dynamic_cast<CommunicationDefaultsDlg*>(v);
    d.select(dlg->dataBitsBox->id(), 0);
    d.click(dlg->cancelButton->id());
  }};
  CommunicationDefaultsDlg cancelled(nullptr, &list);
  EXPECT_EQ(cancelled.accepted, 0);
  EXPECT_EQ(list.dataBits, 7);
  // The temporary string lives until the end of this statement, which is long enough for the call.
  EXPECT_EQ(cancelled.queryHelp(*std::make_unique<VString>()), 58370);
}

// ----- the set-up dialog -------------------------------------------------------------------------

RECT placeOf(HWND child, HWND top) {
  RECT r{};
  GetClientRect(child, &r);
  // The count of 2 makes the call treat the rectangle as two points, so both corners are moved.
  MapWindowPoints(child, top, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Finds the smallest rectangle around the pixels inside r that have exactly the colour ink.
// Blended edge pixels of another shade do not count.
RECT inkBox(const zevtest::Picture& p, const RECT& r, COLORREF ink) {
  // Starts inside out, left at r's right edge and right at its left edge, so the first matching
  // pixel sets all four sides.
  RECT box{r.right, r.bottom, r.left, r.top};
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (p.at(x, y) == ink) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        // Right and bottom lie one past the last pixel: a single pixel at x = 5 gives 5 to 6, a
        // width of 1.
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  // Still inside out means no pixel matched, and the caller gets an empty rectangle instead of a
  // negative width.
  if (box.left >= box.right) return RECT{0, 0, 0, 0};
  return box;
}

// Measures the text in the control's own font on a memory device context, so nothing is drawn on
// the window.
SIZE textExtent(HWND control, const std::string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(control, WM_GETFONT, 0, 0));
  // A control that was never given a font answers WM_GETFONT with null, and the stock font stands
  // in.
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{0, 0};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // The old font goes back before the context is deleted. The control's font is only borrowed and
  // must not be deleted here.
  SelectObject(dc, old);
  DeleteDC(dc);
  return size;
}

TEST_F(SessionDialogs, SetUpShowsTheServiceAndASpeedOutsideTheListStores1200) {
  Service* s = addService("Vendor", "East", 1, 10);
  s->phoneNumber = "555-0100";
  // 4800 is not among the offered speeds, so the box falls back to row 0 and OK stores 1200,
  // although the step never touches the speed.
  s->baudRate = 4800;
  s->port = 3;
  s->scaleCode = 2;
  s->connectTimeout = 60;
  s->beepOnConnect = 0;
  steps = {[&](DialogSession& d, VDialog* v) {
    auto* dlg = dynamic_cast<DataServiceSetupDlg*>(v);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(d.caption(), "Setup - Vendor (East)");
    EXPECT_EQ(d.text(dlg->phoneEdit->id()), "555-0100");
    EXPECT_EQ(d.text(dlg->timeoutEdit->id()), "60");
    EXPECT_EQ(dlg->speedBox->selectedItem(), 0);
    // Port and scale code count from 1: port 3 is row 2 and scale code 2 is row 1.
    EXPECT_EQ(dlg->portBox->selectedItem(), 2);
    EXPECT_EQ(dlg->scaleBox->selectedItem(), 1);
    EXPECT_FALSE(d.enabled(dlg->okButton->id()));  // nothing changed yet
    EXPECT_TRUE(d.enabled(dlg->lookUpButton->id()));  // the module has numbers
    // As a person sees it: the number in its edit, as wide as its font draws it.
    const zevtest::Picture p = zevtest::saveWindowPicture(d.hwnd(), "session_service_setup");
    ASSERT_TRUE(zevtest::notBlank(p)) << p.error;
    const HWND edit = d.item(dlg->phoneEdit->id());
    // The search is limited to the phone edit's own area, so text of the same colour elsewhere in
    // the dialog does not widen the box.
    const RECT ink = inkBox(p, placeOf(edit, d.hwnd()), GetSysColor(COLOR_WINDOWTEXT));
    // The measured extent includes the space around the characters and the ink does not, hence the
    // tolerance of 2 pixels.
    EXPECT_NEAR(ink.right - ink.left, textExtent(edit, "555-0100").cx, 2);
    // More than four rows of ink rule out a bare horizontal stroke.
    EXPECT_GT(ink.bottom - ink.top, 4);
    // Ticking the beep box is the change that enables OK; the click after it relies on that.
    d.check(dlg->beepBox->id());
    EXPECT_TRUE(d.enabled(dlg->okButton->id()));
    EXPECT_TRUE(d.click(dlg->okButton->id()));
  }};
  DataServiceSetupDlg dlg(nullptr, s, 0, FAKE_DSM_DIR);
  EXPECT_EQ(dlg.changed, 1);
  EXPECT_EQ(s->baudRate, 1200);
  EXPECT_EQ(s->port, 3);
  EXPECT_EQ(s->scaleCode, 2);
  EXPECT_EQ(s->beepOnConnect, 1);
  EXPECT_EQ(s->connectTimeout, 60);
}

TEST_F(SessionDialogs, SetUpCancelLeavesTheServiceAndAnEmptyRequiredNumberStaysOpen) {
  Service* s = addService("Vendor", "East", 1, 10);
  s->phoneNumber = "555-0100";
  s->baudRate = 9600;
  // Both a text and a selection are changed before Cancel, so neither kind of control may write to
  // the service early.
  steps = {[&](DialogSession& d, VDialog* v) {
    auto* dlg = dynamic_cast<DataServiceSetupDlg*>(v);
    d.setText(dlg->phoneEdit->id(), "1-222");
    d.select(dlg->speedBox->id(), 4);
    d.click(dlg->cancelButton->id());
  }};
  {
    DataServiceSetupDlg dlg(nullptr, s, 0, FAKE_DSM_DIR);
    EXPECT_EQ(dlg.changed, 0);
  }
  EXPECT_EQ(s->phoneNumber, "555-0100");
  EXPECT_EQ(s->baudRate, 9600);
  next = 0;
  steps = {[&](DialogSession& d, VDialog* v) {
    auto* dlg = dynamic_cast<DataServiceSetupDlg*>(v);
    // Blanks alone count as no number: OK shows text 2107 and leaves the dialog open for another
    // try.
    d.setText(dlg->phoneEdit->id(), "   ");
    EXPECT_TRUE(d.click(dlg->okButton->id()));
    EXPECT_FALSE(d.ended());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, app::idText(2107));
    // The number is stored without its surrounding blanks, as "555-0199".
    d.setText(dlg->phoneEdit->id(), "  555-0199 ");
    EXPECT_TRUE(d.click(dlg->okButton->id()));
  }};
  // This run passes 1 where the Cancel run passes 0, and here an empty number is refused.
  DataServiceSetupDlg dlg(nullptr, s, 1, FAKE_DSM_DIR);
  EXPECT_EQ(dlg.changed, 1);
  EXPECT_EQ(s->phoneNumber, "555-0199");
}

TEST_F(SessionDialogs, ANetworkServiceStoresNoLineSettings) {
  Service* s = addService("Vendor", "Internet", 1, 10);
  // Connection type 2 is the network kind. The phone number and speed set next are leftovers that
  // OK is expected to clear.
  s->connectionType = 2;
  s->phoneNumber = "x";
  s->baudRate = 9600;
  steps = {[&](DialogSession& d, VDialog* v) {
    auto* dlg = dynamic_cast<DataServiceSetupDlg*>(v);
    // The phone edit is not created at all for this kind, so code that uses it must test the
    // pointer first.
    EXPECT_EQ(dlg->phoneEdit, nullptr);
    // Unlike the set-up of a dial-up service, OK is available before anything has changed.
    EXPECT_TRUE(d.enabled(dlg->okButton->id()));
    d.select(dlg->scaleBox->id(), 3);
    d.click(dlg->okButton->id());
  }};
  DataServiceSetupDlg dlg(nullptr, s, 0, FAKE_DSM_DIR);
  EXPECT_EQ(dlg.changed, 1);
  EXPECT_EQ(s->phoneNumber, "");
  EXPECT_EQ(s->baudRate, 0);
  EXPECT_EQ(s->port, 0);
  EXPECT_EQ(s->connectTimeout, 0);
  // Row 3 stores scale code 4; the scale is kept for a network service while the line settings
  // become empty or 0.
  EXPECT_EQ(s->scaleCode, 4);
}

// ----- the selection -----------------------------------------------------------------------------

TEST_F(SessionDialogs, SelectionListsOnlyModuleServicesAndOkReturnsTheChoice) {
  // Not from a module, so it takes no row: the two Alpha services are rows 0 and 1 although they
  // stand second and third in the list.
  addService("Local", "Dial", 0);
  addService("Alpha", "East", 1, 10);
  addService("Alpha", "West", 1, 11);
  // The two strings serve as input and output: they preselect "Alpha (West)" on entry and hold the
  // choice after OK.
  std::string name = "Alpha", net = "West";
  steps = {[&](DialogSession& d, VDialog* v) {
    auto* dlg = dynamic_cast<SelectDataServiceDlg*>(v);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(d.items(dlg->serviceList->id()), (std::vector<std::string>{"Alpha (East)", "Alpha (West)"}));
    EXPECT_EQ(d.selection(dlg->serviceList->id()), 1);
    EXPECT_TRUE(d.enabled(dlg->settingsButton->id()));
    d.select(dlg->serviceList->id(), 0);
    d.check(dlg->optionBox->id());
    d.click(dlg->okButton->id());
  }};
  appSettingsArchive.collectionService = 1;
  SelectDataServiceDlg dlg(nullptr, &name, &net, &list);
  EXPECT_EQ(name, "Alpha");
  EXPECT_EQ(net, "East");
  // The option is stored with the service chosen at OK, not with the one preselected at opening.
  EXPECT_EQ(list.find("Alpha", "East")->selectOption, 1);
}

TEST_F(SessionDialogs, SelectionWithoutModuleServicesHasNoEntriesAndNoSettings) {
  addService("Local", "Dial", 0);
  std::string name, net;
  steps = {[&](DialogSession& d, VDialog* v) {
    auto* dlg = dynamic_cast<SelectDataServiceDlg*>(v);
    EXPECT_TRUE(d.items(dlg->serviceList->id()).empty());
    // With no row to select there is no service whose settings could be opened.
    EXPECT_FALSE(d.enabled(dlg->settingsButton->id()));
    d.click(dlg->cancelButton->id());
  }};
  SelectDataServiceDlg dlg(nullptr, &name, &net, &list);
  EXPECT_EQ(name, "");
}

TEST_F(SessionDialogs, TheModulesSetUpMovesTheSelectionOnlyWithoutBit31) {
  addService("Alpha", "East", 1, 10);
  addService("Alpha", "West", 1, 11);
  // Shares id 11 and the net "West" with the service on row 1, so a match by id alone would be
  // ambiguous.
  addService("Beta", "West", 1, 11);
  struct Case {
    const char* chosen;
    int selectedAfter;
  };
  // -2147483637 is -2147483648 + 11, which is id 11 with bit 31 set, and the selection stays on
  // row 0. Plain 11 moves it to Alpha's service on row 1, not to Beta's on row 2. 12 belongs to no
  // service and changes nothing.
  const Case cases[] = {{nullptr, 0}, {"-2147483637", 0}, {"11", 1}, {"12", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen ? c.chosen : "unset");
    if (c.chosen) ::setenv("FAKE_SELECTED_SERVICE", c.chosen, 1);
    else ::unsetenv("FAKE_SELECTED_SERVICE");
    std::string name = "Alpha", net = "East";
    next = 0;
    steps = {[&](DialogSession& d, VDialog* v) {
      auto* dlg = dynamic_cast<SelectDataServiceDlg*>(v);
      EXPECT_EQ(d.selection(dlg->serviceList->id()), 0);
      EXPECT_TRUE(d.click(dlg->moduleButton->id()));
      // The selection has moved by the time the click returns, before OK or Cancel.
      EXPECT_EQ(d.selection(dlg->serviceList->id()), c.selectedAfter);
      d.click(dlg->cancelButton->id());
    }};
    // The list is opened on the temporary folder, so the module must lie there; the copy repeats
    // for each case and therefore overwrites.
    std::filesystem::copy_file(std::string(FAKE_DSM_DIR) + "/lookup.dsm", tmp.file("lookup.dsm"),
                               std::filesystem::copy_options::overwrite_existing);
    ServiceList here(tmp.path());
    // Emptied first, so the rows are just the copies added below, in the order of the fixture's
    // list.
    here.services.freeContents();
    for (uint32_t i = 0; i < list.count(); ++i) {
      // Each service is copied, because otherwise two lists would hold the same object.
      auto* s = new Service(*list.at(i));
      here.services.add(s);
    }
    SelectDataServiceDlg dlg(nullptr, &name, &net, &here);
    EXPECT_EQ(name, "Alpha");  // Cancel leaves the results
    EXPECT_EQ(net, "East");
  }
}

// ----- the look-up -------------------------------------------------------------------------------

TEST_F(SessionDialogs, LookUpListsLocationsAndNumbersWithTheirSpeeds) {
  Service* s = addService("Alpha", "East", 1, 10);
  steps = {[&](DialogSession& d, VDialog* v) {
    auto* dlg = dynamic_cast<LookUpDlg*>(v);
    ASSERT_NE(dlg, nullptr);
    // The service is held while the dialog is open and let go when it ends, as the check after the
    // constructor confirms.
    EXPECT_EQ(LookUpDlg::heldService(), s);
    EXPECT_EQ(d.items(dlg->locations->id()),
              (std::vector<std::string>{"Boston", "Boston, Zev Net", "Toll free"}));
    // Codes 5 and 12 as a range.
    EXPECT_EQ(d.items(dlg->numbers->id()), (std::vector<std::string>{"617-555-0101\t2400-57600"}));
    // Codes 7 and 7 as one speed.
    d.select(dlg->locations->id(), 1);
    EXPECT_EQ(d.items(dlg->numbers->id()), (std::vector<std::string>{"617-555-0102\t9600"}));
    // The area code keeps the numbers that begin with it.
    d.setText(dlg->areaCode->id(), "800");
    // Locations without a matching number vanish as well: both Boston entries have 617 numbers and
    // drop out.
    EXPECT_EQ(d.items(dlg->locations->id()), (std::vector<std::string>{"Toll free"}));
    EXPECT_EQ(d.items(dlg->numbers->id()), (std::vector<std::string>{"800-555-0100\t1200-19200"}));
    d.click(dlg->okButton->id());
  }};
  LookUpDlg dlg(nullptr, s, FAKE_DSM_DIR);
  EXPECT_EQ(dlg.cancelled, 0);
  // The number is dialled as a long-distance call: "1-" is put before "800-555-0100".
  EXPECT_EQ(dlg.dialString, "1-800-555-0100");
  EXPECT_TRUE(boxes.empty());  // no question for an 800 number
  EXPECT_EQ(LookUpDlg::heldService(), nullptr);
}

TEST_F(SessionDialogs, LookUpAsksAboutTheAreaCodeOfOtherNumbers) {
  Service* s = addService("Alpha", "East", 1, 10);
  // Yes drops the area code, so "617-555-0101" becomes "555-0101"; No keeps it and puts "1-" in
  // front.
  for (INT_PTR answer : {IDYES, IDNO}) {
    boxes.clear();
    boxAnswer = answer;
    next = 0;
    // OK raises the question during this click, so the responder is entered again for the message
    // box while the dialog's own call is still running.
    steps = {[&](DialogSession& d, VDialog* v) { d.click(dynamic_cast<LookUpDlg*>(v)->okButton->id()); }};
    LookUpDlg dlg(nullptr, s, FAKE_DSM_DIR);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, app::idText(5407));
    EXPECT_EQ(dlg.dialString, answer == IDYES ? "555-0101" : "1-617-555-0101");
  }
  next = 0;
  steps = {[&](DialogSession& d, VDialog* v) { d.click(dynamic_cast<LookUpDlg*>(v)->cancelButton->id()); }};
  LookUpDlg cancelled(nullptr, s, FAKE_DSM_DIR);
  EXPECT_EQ(cancelled.cancelled, 1);
}

// ----- the modem dialog on zevmodem --------------------------------------------------------------

void paceTick(HWND, UINT, UINT_PTR, DWORD) { std::this_thread::sleep_for(std::chrono::microseconds(1500)); }

class ModemDialog : public SessionDialogs {
 protected:
  void TearDown() override {
    // The modem works in a folder below the temporary directory, so it stops before the base class
    // tears down.
    modem.reset();
    SessionDialogs::TearDown();
  }
  // An ASSERT that fails in this helper leaves only the helper; the calling test goes on.
  void startModem(const std::string& script) {
    // The counter gives each modem a fresh folder, since one test may start several.
    const std::string folder = tmp.path() + "/modem" + std::to_string(++modems_);
    std::filesystem::create_directories(folder);
    modem = std::make_unique<zevtest::ScriptedModem>(folder, script);
    ASSERT_TRUE(modem->ready()) << modem->failure();
    // Points COM2 at the scripted modem; service.port below must name the same port.
    WritePrivateProfileString("Ports", "COM2", modem->portSetting().c_str(), "KASTELON.INI");
    service.port = 2;
    service.baudRate = 9600;
    service.modemReset = 0;
    service.dtrHangup = 0;
    service.modemInit = "ATE0V1";
  }
  Service service;
  std::unique_ptr<zevtest::ScriptedModem> modem;
  int modems_ = 0;
};

TEST_F(ModemDialog, TheTestReportsReadyOrTheFailedInitialisation) {
  struct Case {
    const char* script;
    std::string report;
    UINT captionId;
  };
  // The second script refuses only the init string, so the modem still answers the opening probe
  // and the failure arises in the test itself. Its report is two texts joined.
  const Case cases[] = {
      {"default OK\n", app::idText(4119), 4120},
      {"answer ATE0V1 ERROR\ndefault OK\n", app::idText(4115) + app::idText(4116), 4108},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    startModem(c.script);
    boxes.clear();
    next = 0;
    std::string report;
    platform::ManualClock clock;
    // Left empty at first: the opening probe needs the real clock to get its answer, so the manual
    // one is put in place only around the test.
    std::optional<platform::ScopedClock> scoped;
    steps = {[&](DialogSession& d, VDialog* v) {
      auto* dlg = dynamic_cast<ModemDlg*>(v);
      ASSERT_NE(dlg, nullptr);
      EXPECT_EQ(dlg->modemSilent, 0);  // answered "AT" when it opened
      EXPECT_EQ(d.text(dlg->initEdit->id()), "ATE0V1");
      // The test's waits on the manual clock, a little real time for each
      // 50 ms so that the modem's answers keep up.
      scoped.emplace(clock);
      const UINT_PTR pace = SetTimer(nullptr, 0, 50, &paceTick);
      EXPECT_TRUE(d.click(dlg->testButton->id()));
      // The timer was set on the manual clock and is removed while that clock is still in place.
      KillTimer(nullptr, pace);
      scoped.reset();
      report = dlg->lastReport;
      EXPECT_TRUE(d.enabled(dlg->okButton->id()));
      d.click(dlg->okButton->id());
    }};
    ModemDlg dlg(nullptr, &service);
    EXPECT_EQ(report, c.report);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.report);
    EXPECT_EQ(boxes[0].caption, app::idText(c.captionId));
    EXPECT_NE(modem->received().find("ATE0V1\r"), std::string::npos);
    EXPECT_FALSE(ModemDlg::anyOpen());
    // Gone before the next turn, because startModem builds the new modem before the assignment
    // would destroy the old one.
    modem.reset();
  }
}

// The timer procedure has no argument for the dialog, so the test leaves its pointer here and
// clears it afterwards.
ModemDlg* g_cancelDialog = nullptr;
void clickCancel(HWND, UINT, UINT_PTR id, DWORD) {
  // Removes itself first, so Cancel is clicked once even though the timer would repeat.
  KillTimer(nullptr, id);
  if (g_cancelDialog) g_cancelDialog->cancelButton->click();
}

TEST_F(ModemDialog, CancelDuringTheTestClosesAfterTheStepWithoutAReport) {
  // Only the init string goes unanswered, which holds the test in a wait long enough for the timer
  // to fire.
  startModem("answer ATE0V1 SILENT\ndefault OK\n");
  platform::ManualClock clock;
  std::optional<platform::ScopedClock> scoped;
  bool endedByTest = false;
  steps = {[&](DialogSession& d, VDialog* v) {
    auto* dlg = dynamic_cast<ModemDlg*>(v);
    ASSERT_EQ(dlg->modemSilent, 0);
    // The silent init string's wait then takes no time; the opening probe
    // ran on the real clock so that the modem could answer it.
    scoped.emplace(clock);
    g_cancelDialog = dlg;
    SetTimer(nullptr, 0, 500, &clickCancel);  // while the init string waits
    d.click(dlg->testButton->id());
    // Taken before the step returns, because the responder would close a dialog that is still open
    // with Escape and hide the difference.
    endedByTest = d.ended();
  }};
  ModemDlg dlg(nullptr, &service);
  g_cancelDialog = nullptr;
  EXPECT_TRUE(endedByTest);
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
  EXPECT_EQ(dlg.closeRequested, 1);
  // No "ATS9" command arrived, so the test stopped after the init string instead of carrying on
  // with its later steps.
  EXPECT_EQ(modem->received().find("ATS9"), std::string::npos);
  EXPECT_FALSE(ModemDlg::anyOpen());
}

TEST_F(ModemDialog, OkStoresTheStringsAndSwitches) {
  startModem("default OK\n");
  steps = {[&](DialogSession& d, VDialog* v) {
    auto* dlg = dynamic_cast<ModemDlg*>(v);
    d.setText(dlg->prefixEdit->id(), "ATDP");
    // Choosing this radio button clears the default mode, which is checked below together with the
    // new switch.
    d.check(dlg->reliableRadio->id());
    d.check(dlg->carrierBox->id());
    d.check(dlg->dtrBox->id());
    d.click(dlg->okButton->id());
  }};
  ModemDlg dlg(nullptr, &service);
  EXPECT_EQ(service.dialPrefix, "ATDP");
  EXPECT_EQ(service.modemAutoReliable, 1);
  EXPECT_EQ(service.modemDefaultMode, 0);
  EXPECT_EQ(service.modemCarrierTime, 1);
  EXPECT_EQ(service.dtrHangup, 1);
}

}  // namespace

namespace {

TEST_F(ModemDialog, ASilentModemIsReportedAtOpeningAndTheTestAsksFirst) {
  startModem("default SILENT\n");
  platform::ManualClock clock;  // nothing answers: the probes take no time
  platform::ScopedClock scoped(clock);
  // Both boxes get this answer: for the notice at opening it makes no difference, for the question
  // before the test it means no test.
  boxAnswer = IDNO;
  size_t boxesAtOpening = 0;
  steps = {[&](DialogSession& d, VDialog* v) {
    auto* dlg = dynamic_cast<ModemDlg*>(v);
    EXPECT_EQ(dlg->modemSilent, 1);
    // Counted before the click, so the box shown at opening is told apart from the question that
    // follows.
    boxesAtOpening = boxes.size();
    // An unchanged log after the click proves that nothing was sent to the modem.
    const std::string before = modem->received();
    EXPECT_TRUE(d.click(dlg->testButton->id()));  // No: no test
    EXPECT_EQ(modem->received(), before);
    EXPECT_TRUE(d.enabled(dlg->testButton->id()));
    d.click(dlg->cancelButton->id());
  }};
  ModemDlg dlg(nullptr, &service);
  ASSERT_EQ(boxesAtOpening, 1u);
  EXPECT_EQ(boxes[0].text, app::idText(4105) + app::idText(4104));
  EXPECT_EQ(boxes[0].caption, app::idText(2100));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, app::idText(4185));
  EXPECT_EQ(modem->received(), "AT\r\nAT\r\nAT\r\n");  // three probes
}

TEST_F(ModemDialog, SetUpRunsTheTerminalsModemCheckAndEnablesTheButtonsAgain) {
  startModem("default OK\n");
  platform::ManualClock clock;
  std::optional<platform::ScopedClock> scoped;
  steps = {[&](DialogSession& d, VDialog* v) {
    auto* dlg = dynamic_cast<ModemDlg*>(v);
    // Installed only now, so the probe at opening was answered in real time.
    scoped.emplace(clock);
    const UINT_PTR pace = SetTimer(nullptr, 0, 50, &paceTick);
    EXPECT_TRUE(d.click(dlg->setUpButton->id()));
    KillTimer(nullptr, pace);
    scoped.reset();
    // The check must leave the dialog usable, so the four buttons are looked at after it has run,
    // before Cancel.
    for (int id : {dlg->testButton->id(), dlg->setUpButton->id(), dlg->okButton->id(), dlg->helpButton->id()})
      EXPECT_TRUE(d.enabled(id)) << id;
    d.click(dlg->cancelButton->id());
  }};
  ModemDlg dlg(nullptr, &service);
  const std::string got = modem->received();
  // Each command is searched with its carriage return, so a longer one with the same beginning
  // does not count; their order is not checked.
  for (const char* command : {"ATI0\r", "ATI1\r", "ATI2\r", "AT&Q0\r"})
    EXPECT_NE(got.find(command), std::string::npos) << command;
}

}  // namespace
