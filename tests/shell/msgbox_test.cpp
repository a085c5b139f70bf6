// The message-box family: flags, answers, modality, quiet mode, bounds, and
// checked formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app_strings.h"
#include "shell/checked_format.h"
#include "shell/msgbox.h"
#include "shell/status_monitors.h"
#include "shell/window_access.h"
#include "app_test_env.h"
#include "platform/vcl/vordcollect.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"

namespace {

using apptest::AppTest;
using platform::ModalKind;
using platform::ModalRequest;

// 15 March 1999, a quarter past nine in the evening, local time.
std::time_t fixedNow() {
  std::tm tm{};
  tm.tm_year = 99;
  tm.tm_mon = 2;
  tm.tm_mday = 15;
  tm.tm_hour = 21;
  tm.tm_min = 15;
  // The month counts from 0 and the year from 1900, so 2 and 99 are March 1999. The -1 lets mktime
  // find out about daylight saving, which keeps the hour at 21 in local time.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Takes the place of the schedule: it reports whatever kind a test has set and keeps the error
// levels it is told, in order of arrival.
class FakeSchedule : public app::ScheduleStatus {
 public:
  int runningEventKind() const override { return kind; }
  void noteEventError(int level) override { levels.push_back(level); }
  // With 5 the message boxes treat the schedule as idle; a test sets 2 to have an event running.
  int kind = 5;
  std::vector<int> levels;
};

class MessageBoxes : public AppTest {
 protected:
  void SetUp() override {
    // The base SetUp sets the main monitors to null, so the fixture's own can be put in place only
    // after it.
    AppTest::SetUp();
    app::StatusLineList::setClock(&fixedNow);
    monitors.setSchedule(&schedule);
    app::StatusMonitors::setMain(&monitors);
  }
  void TearDown() override {
    // The base reset does not cover the clock and the window access, so they are put back here. It
    // does clear the pointer to monitors, before that member is destroyed.
    app::StatusLineList::setClock(nullptr);
    app::setWindowAccess({});
    AppTest::TearDown();
  }
  // Without an event monitor the cast gives null and a static empty list is returned, so the
  // reference stays valid either way.
  const std::vector<std::string>& eventLines() {
    static const std::vector<std::string> none;
    auto* list = dynamic_cast<app::StatusLineList*>(monitors.eventMonitor());
    return list ? list->lines() : none;
  }
  app::StatusMonitors monitors;
  FakeSchedule schedule;
};

TEST(MessageBoxFlags, StyleWordToWindowsFlags) {
  struct Case {
    MsgBoxStyle style;
    bool parent;
    UINT flags;
  };
  // The low four bits choose the buttons, the next three the icon, 0x300 the default button and
  // 0x3000 the modality. For example 292 is 256 + 32 + 4: second button, question icon, Yes and
  // No. Values without a meaning fall back to nothing special: 6 and 15 give a plain OK, 112 no
  // icon and 0x300 the first button.
  const Case cases[] = {
      {0, true, MB_OK},
      {1, true, MB_OKCANCEL},
      {2, true, MB_ABORTRETRYIGNORE},
      {3, true, MB_YESNOCANCEL},
      {4, true, MB_YESNO},
      {5, true, MB_RETRYCANCEL},
      {6, true, MB_OK},
      {15, true, MB_OK},
      {16, true, MB_OK | MB_ICONHAND},
      {32, true, MB_ICONQUESTION},
      {48, true, MB_ICONEXCLAMATION},
      {64, true, MB_ICONASTERISK},
      {80, true, MB_ICONASTERISK},
      {96, true, MB_ICONHAND},
      {112, true, MB_OK},
      {36, true, MB_YESNO | MB_ICONQUESTION},
      {35, true, MB_YESNOCANCEL | MB_ICONQUESTION},
      {52, true, MB_YESNO | MB_ICONEXCLAMATION},
      {292, true, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2},
      {0x200 | 3, true, MB_YESNOCANCEL | MB_DEFBUTTON3},
      {0x300, true, MB_OK},
      {0x1000, true, MB_SYSTEMMODAL},
      {0x2000, true, MB_TASKMODAL},
      {0x3000, true, MB_OK},
      {0x3000, false, MB_TASKMODAL},
      {0, false, MB_TASKMODAL},
      {0x2000, false, MB_TASKMODAL},
      {0x1000, false, MB_SYSTEMMODAL},
  };
  // Without a parent a box becomes task-modal unless it asks to be system-modal, so 0x3000 gives
  // MB_TASKMODAL there but no modality flag with a parent.
  for (const Case& c : cases) {
    EXPECT_EQ(app::messageBoxFlags(c.style, c.parent), c.flags) << "style " << c.style << " parent " << c.parent;
  }
}

TEST_F(MessageBoxes, AnswersOfTheShownBox) {
  std::vector<ModalRequest> seen;
  // Captured by reference, so one responder can give a different answer for each call below.
  int answer = IDYES;
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    seen.push_back(r);
    return answer;
  });
  EXPECT_EQ(MsgBoxText(36, nullptr, "Charts", "Delete %s?", "IBM"), MSGBOX_YES);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, ModalKind::MessageBox);
  EXPECT_EQ(seen[0].caption, "Charts");
  EXPECT_EQ(seen[0].text, "Delete IBM?");
  // MB_TASKMODAL was not asked for; it is added because the box has no owner.
  EXPECT_EQ(seen[0].style, MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL);

  struct Answer {
    MsgBoxStyle style;
    int windows;
    MsgBoxResult result;
  };
  // IDCLOSE is the box closed with Escape.
  const Answer answers[] = {{0, IDOK, 0},     {36, IDYES, 1},   {36, IDNO, 2},     {35, IDCANCEL, 3},
                            {2, IDABORT, 4},  {2, IDRETRY, 5},  {2, IDIGNORE, 6},  {35, IDCLOSE, 3},
                            {1, IDCLOSE, 3},  {5, IDRETRY, 5}};
  // The results have numbers of their own and must be translated: IDYES is 6 in Windows and 1
  // here, IDCANCEL is 2 there and 3 here.
  for (const Answer& a : answers) {
    answer = a.windows;
    EXPECT_EQ(MsgBoxText(a.style, nullptr, "c", "t"), a.result) << a.style << " " << a.windows;
  }
  // A box that could not be shown.
  EXPECT_EQ(app::resultOfAnswer(0), MSGBOX_CANCEL);

  // Captions and formats from the string tables, expanded.
  seen.clear();
  answer = IDOK;
  // The three calls take an id for both texts, for the caption alone and for the format alone.
  EXPECT_EQ(MsgBoxIds(48, nullptr, appTitleId, app::kIdsEnterDate), MSGBOX_OK);
  EXPECT_EQ(MsgBoxCaptionId(16, nullptr, appTitleId, "%d files", 3), MSGBOX_OK);
  EXPECT_EQ(MsgBoxFormatId(80, nullptr, "Note", app::kIdsEnterDate), MSGBOX_OK);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].caption, "ZEV");
  EXPECT_EQ(seen[0].text, "Please enter a date and/or time.");
  EXPECT_EQ(seen[1].text, "3 files");
  EXPECT_EQ(seen[2].caption, "Note");
}

TEST_F(MessageBoxes, OwnerDecidesTheModality) {
  // Static variables can be read by lambdas that capture nothing, and changing active later still
  // reaches the installed hook.
  static HWND owner = reinterpret_cast<HWND>(0x1234);
  static HWND active = nullptr;
  app::setWindowAccess({[](VWindow*) { return owner; }, [] { return active; }, nullptr});
  std::vector<UINT> styles;
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    styles.push_back(r.style);
    return IDOK;
  });
  // The made-up pointer only has to be non-null, because the hook above ignores its argument.
  VWindow* someWindow = reinterpret_cast<VWindow*>(0x10);
  MsgBoxText(0x3000, someWindow, "c", "modal to the owner");
  MsgBoxText(0x3000, nullptr, "c", "no owner, no active window");
  MsgBoxText(0x1000, nullptr, "c", "system-modal");
  // From here the second hook returns a window, so the same call that was task-modal before loses
  // that flag.
  active = reinterpret_cast<HWND>(0x99);
  MsgBoxText(0x3000, nullptr, "c", "the active window owns it");
  EXPECT_EQ(styles, (std::vector<UINT>{MB_OK, MB_TASKMODAL, MB_SYSTEMMODAL, MB_OK}));
}

TEST_F(MessageBoxes, QuietBoxesBecomeMonitorLinesAndAnswerThemselves) {
  platform::ScopedModalResponder responder([](const ModalRequest& r) -> INT_PTR {
    ADD_FAILURE() << "shown while quiet: " << r.text;
    return IDOK;
  });
  // The switch returns its previous state, here 0 from the fixture's reset.
  EXPECT_EQ(SetMsgBoxQuiet(1), 0);
  struct Case {
    MsgBoxStyle style;
    MsgBoxResult answer;
  };
  // A quiet box takes the cautious answer: No where it can be given, otherwise Cancel or Abort,
  // and OK only when there is nothing else. The unknown button values 6 and 15 answer No, although
  // they would be shown with a plain OK. The default button does not matter, as 292 answers like
  // 36.
  const Case cases[] = {{36, MSGBOX_NO}, {35, MSGBOX_NO}, {0, MSGBOX_OK},     {16, MSGBOX_OK}, {1, MSGBOX_CANCEL},
                        {2, MSGBOX_ABORT}, {5, MSGBOX_CANCEL}, {6, MSGBOX_NO}, {15, MSGBOX_NO}, {292, MSGBOX_NO}};
  for (const Case& c : cases) EXPECT_EQ(MsgBoxText(c.style, nullptr, "Download", "No data for %s", "IBM"), c.answer);
  // One line is written for each quiet box, in the form stamp, caption, text.
  ASSERT_EQ(eventLines().size(), std::size(cases));
  EXPECT_EQ(eventLines()[0], "03/15/99 09:15 PM - Download - No data for IBM");
  EXPECT_TRUE(schedule.levels.empty());  // no event was running

  MsgBoxIds(36, nullptr, appTitleId, app::kIdsEnterDate);
  EXPECT_EQ(eventLines().back(), "03/15/99 09:15 PM - ZEV - Please enter a date and/or time.");

  // While an event runs, the line carries its name and the icon tells the
  // schedule.
  schedule.kind = 2;
  monitors.m_runningEventName = "Nightly";
  // Six boxes leave only three levels, so not every style is reported to the schedule.
  for (MsgBoxStyle style : {16, 96, 48, 36, 64, 0}) MsgBoxText(style, nullptr, "Cap", "Text");
  EXPECT_EQ(schedule.levels, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(eventLines().back(), "03/15/99 09:15 PM - Nightly:Cap - Text");

  // Lines without a stamp, and the list keeps its last lines.
  monitors.m_runningEventName.clear();
  // The second argument 0 leaves out the date and time.
  monitors.LogEventStatus("plain", 0);
  EXPECT_EQ(eventLines().back(), "plain");
  for (int i = 0; i < 1200; ++i) monitors.LogEventStatus("line " + std::to_string(i), 0);
  // The list drops its oldest lines once it is full. The test fixes only the upper bound and the
  // newest line, not how many go at a time.
  EXPECT_LE(eventLines().size(), 1000u);
  EXPECT_EQ(eventLines().back(), "line 1199");
  monitors.LogAlertStatus("alert");
  auto* alerts = dynamic_cast<app::StatusLineList*>(monitors.alertMonitor());
  ASSERT_NE(alerts, nullptr);
  EXPECT_EQ(alerts->title(), "Alert Status Monitor");
  EXPECT_EQ(alerts->lines(), (std::vector<std::string>{"alert"}));
  // Hiding the monitor also gives up its list, so the pointer is null afterwards.
  monitors.ShowEventStatusMonitor(false);
  EXPECT_EQ(monitors.eventMonitor(), nullptr);

  // Without a main frame the answer alone.
  app::StatusMonitors::setMain(nullptr);
  // The answer does not depend on the monitors: Yes and No still gives No when there is nowhere to
  // write a line.
  EXPECT_EQ(MsgBoxText(4, nullptr, "c", "t"), MSGBOX_NO);
}

TEST_F(MessageBoxes, QuietSwitchNestsAndRestores) {
  int shown = 0;
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    ++shown;
    // The style also carries icon and modality bits, which the mask removes before the buttons are
    // compared.
    return (r.style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
  });
  // Each user of the switch keeps the returned state and hands it back when done. The inner one
  // gets 1 and restores 1, so the outer work stays quiet; setting 0 there would end the silence
  // too early.
  const int16_t outer = SetMsgBoxQuiet(1);
  EXPECT_EQ(outer, 0);
  const int16_t inner = SetMsgBoxQuiet(1);
  EXPECT_EQ(inner, 1);
  MsgBoxText(0, nullptr, "c", "inner work");
  EXPECT_EQ(SetMsgBoxQuiet(inner), 1);
  MsgBoxText(0, nullptr, "c", "outer work, still quiet");
  EXPECT_EQ(shown, 0);
  // A question that must reach the user even now.
  const int16_t before = SetMsgBoxQuiet(0);
  MsgBoxText(36, nullptr, "c", "Cancel printing?");
  // The question was shown because quiet was off for this one call; now the outer state returns.
  SetMsgBoxQuiet(before);
  EXPECT_EQ(shown, 1);
  SetMsgBoxQuiet(outer);
  EXPECT_EQ(MsgBoxQuiet(), 0);
  MsgBoxText(0, nullptr, "c", "shown again");
  EXPECT_EQ(shown, 2);
  // Two boxes met the quiet state and became lines, the other two were shown and wrote none.
  EXPECT_EQ(eventLines().size(), 2u);
}

TEST_F(MessageBoxes, LearningAndTemplateDialogsShowEvenWhileQuiet) {
  install(ZEV_TEST_LANG_ENG, "Z32ENG.LNG");
  ASSERT_TRUE(SelectLanguageModule());
  std::vector<app::TemplateDialogRequest> seen;
  INT_PTR end = 1;
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    EXPECT_EQ(r.kind, ModalKind::Dialog);
    auto* request = static_cast<const app::TemplateDialogRequest*>(r.object);
    // The request is copied because the checks run after the calls have returned.
    seen.push_back(*request);
    // This has to be asked while the dialog is up: the flag is set during a pick list and cleared
    // again when it ends.
    EXPECT_EQ(app::pickListActive(), request->kind == app::TemplateDialogRequest::Kind::PickList);
    return end;
  });
  SetMsgBoxQuiet(1);
  LearningBox(nullptr, "%d lessons", 3);
  VOrdCollect lines;
  VString a("Lesson one"), empty(""), b("Lesson two");
  lines.add(&a);
  // The empty entry is left out of the dialog's lines, so three strings become two.
  lines.add(&empty);
  lines.add(&b);
  end = 2;
  // The value that ends the dialog is returned unchanged, 2 here and 7 below.
  EXPECT_EQ(MsgListBox(nullptr, "ADVISOR_LESSON_LIST", &lines), 2);
  EXPECT_FALSE(app::pickListActive());
  end = 7;
  // The lower-case name finds the same template, so names are matched without regard to case.
  EXPECT_EQ(MsgDlgBoxList(nullptr, "advisor_lesson_list", &lines), 7);
  // A template that no module holds is not shown.
  EXPECT_EQ(MsgDlgBox(nullptr, "NoSuchTemplate"), -1);
  // A missing template, by name or by number, gives -1 before the responder is asked, so seen
  // stays at three.
  EXPECT_EQ(MsgListBox(nullptr, 2001, &lines), -1);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind, app::TemplateDialogRequest::Kind::Learning);
  EXPECT_EQ(seen[0].text, "3 lessons");
  EXPECT_EQ(seen[0].templ, "#100");
  // The learning dialog comes from the program itself even while a language module is installed.
  EXPECT_EQ(seen[0].module, platform::res::mainModule());
  auto learning = platform::res::loadDialogTemplate(seen[0].module, app::kLearningTemplateId);
  ASSERT_TRUE(learning);
  EXPECT_EQ(learning->caption, "~Learning %APP");
  // ASSERT stops the test here, since the next line would use a null pointer.
  ASSERT_NE(learning->control(104), nullptr);
  EXPECT_EQ(learning->control(104)->text, "Learning messages may be turned off from the help menu.");
  EXPECT_EQ(seen[1].kind, app::TemplateDialogRequest::Kind::PickList);
  EXPECT_EQ(seen[1].lines, (std::vector<std::string>{"Lesson one", "Lesson two"}));
  EXPECT_EQ(seen[2].kind, app::TemplateDialogRequest::Kind::Message);
  // These dialogs are really shown, so quiet mode writes no monitor lines for them.
  EXPECT_TRUE(eventLines().empty());
}

TEST_F(MessageBoxes, ErrorNoticeIsCutAfter300Characters) {
  std::vector<std::string> texts;
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    texts.push_back(r.text);
    return IDOK;
  });
  // Error notices ignore the quiet state: all three below reach the responder.
  SetMsgBoxQuiet(1);
  ErrorNoticeF("can't find resource ctrl %d", 1017);
  const std::string long400(400, 'x');
  // The 400 characters are cut to 300 and three dots are added, 303 in all. A text of exactly 300
  // stays whole and gets no dots.
  ErrorNoticeF("%s", long400);
  ErrorNoticeF("%s", std::string(300, 'y'));
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "can't find resource ctrl 1017");
  EXPECT_EQ(texts[1], std::string(300, 'x') + "...");
  EXPECT_EQ(texts[2], std::string(300, 'y'));
}

TEST_F(MessageBoxes, MessagesAreBoundedAndChecked) {
  std::vector<std::string> texts;
  platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    texts.push_back(r.text);
    return IDOK;
  });
  // The limit is 1023 characters, and unlike an error notice the text is cut without dots.
  MsgBoxText(0, nullptr, "c", "%s", std::string(5000, 'z'));
  // A format from a language module that asks for more than it is given.
  MsgBoxText(0, nullptr, "c", "%s lost %d of %s bars", "IBM", 5);
  // A number given for %s is not taken as a pointer; the conversion stays in the text as written.
  MsgBoxText(0, nullptr, "c", "%s bars", 12);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], std::string(1023, 'z'));
  EXPECT_EQ(texts[1], "IBM lost 5 of %s bars");
  EXPECT_EQ(texts[2], "%s bars");
}

TEST(CheckedFormat, ConversionsAgainstArguments) {
  using app::fmt::formatArgs;
  struct Case {
    std::string text;
    bool ok;
    const char* expected;
  };
  // The second argument limits the size, and 0 means no limit. The width comes from the argument
  // and not from the format, so a 64-bit 5000000000 survives a plain %d. Unsigned conversions wrap
  // at the argument's own width: -2 in 16 bits gives 65534, and -1 in 64 bits gives sixteen f
  // digits.
  const Case cases[] = {
      {formatArgs("%s has %d bars", 0, "IBM", 250).text, true, "IBM has 250 bars"},
      {formatArgs("%ld %lu %hd %I64d", 0, 1, 2u, int16_t{3}, int64_t{-4}).text, true, "1 2 3 -4"},
      {formatArgs("%5.2f|%-4d|%04x|%X|%o", 0, 3.14159, 7, 255u, 255, 8).text, true, " 3.14|7   |00ff|FF|10"},
      {formatArgs("%*d|%.*s", 0, 5, 42, 2, "abc").text, true, "   42|ab"},
      {formatArgs("%c%c 100%%", 0, 'O', 'K').text, true, "OK 100%"},
      {formatArgs("%e %g", 0, 1.5f, 0.25).text, true, "1.500000e+00 0.25"},
      {formatArgs("%s", 0, static_cast<const char*>(nullptr)).text, true, "(null)"},
      {formatArgs("%s", 0, CString("cs")).text, true, "cs"},
      {formatArgs("%d|%x|%u", 0, int64_t{5000000000}, uint64_t{0x1234567890}, -1).text, true,
       "5000000000|1234567890|4294967295"},
      {formatArgs("%d|%u|%x", 0, uint32_t{4000000000u}, int16_t{-2}, int64_t{-1}).text, true,
       "4000000000|65534|ffffffffffffffff"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);

  struct Bad {
    app::fmt::Result r;
    const char* expected;
  };
  // A conversion that is missing its argument, has the wrong type, is unknown or asks for a huge
  // width stays in the text unchanged, while valid ones before it are still filled in. %n is
  // refused as well, so a format can never write to memory.
  const Bad bad[] = {
      {formatArgs("%d items", 0, "IBM"), "%d items"},
      {formatArgs("%s and %s", 0, "one"), "one and %s"},
      {formatArgs("%f", 0, 3), "%f"},
      {formatArgs("total%n", 0, 3), "total%n"},
      {formatArgs("%99999d", 0, 3), "%99999d"},
      {formatArgs("%*d", 0, 100000, 3), "%*d"},
      {formatArgs("%y", 0, 3), "%y"},
      {formatArgs("end %", 0), "end %"},
      {formatArgs("%-08.3lx!", 0, "text"), "%-08.3lx!"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(b.r.ok) << b.expected;
    EXPECT_FALSE(b.r.error.empty()) << b.expected;
    EXPECT_EQ(b.r.text, b.expected);
  }
  // The limit counts the end mark, so 8 leaves room for seven of the nine characters, and cut
  // reports the loss.
  const auto cut = formatArgs("%s!", 8, "abcdefgh");
  EXPECT_EQ(cut.text, "abcdefg");
  EXPECT_TRUE(cut.cut);
}

}  // namespace
