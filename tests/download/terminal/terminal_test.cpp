// The terminal: key maps and the escape-sequence emulator, what the display
// does with output codes and characters, the hidden and the full display,
// the line's opening speed, a port that does not open, and a line error
// injected by the modem.
#include <gtest/gtest.h>

#include <utility>

#include "shell/app_dirs.h"
#include "shell/status_monitors.h"
#include "terminal_fixture.h"

namespace {

using termtest::TerminalTest;

struct Output {
  std::vector<std::pair<int32_t, char>> items;
  std::string text() const {
    std::string s;
    for (auto [code, c] : items) s += code ? "<" + std::to_string(code) + ">" : std::string(1, c);
    return s;
  }
};

TEST_F(TerminalTest, KeyMapsParseAndTheirFaultsShowTheirMessages) {
  TermEmulator e;
  EXPECT_FALSE(e.parse("1 2\n"));  // a second number before the line end
  EXPECT_FALSE(e.parse("5 \"~A\" \"~B\"\n"));
  ASSERT_TRUE(e.parse("; comment\n\"~[K\" 39 ; text first\n8 \"~[D\"\n  junk 7\n"));
  ASSERT_EQ(e.entries().size(), 2u);
  EXPECT_EQ(e.entries()[0].code, 39);
  EXPECT_STREQ(e.entries()[0].sequence, "\x1b[K");
  EXPECT_EQ(e.entries()[1].code, 8);

  const std::string bad = tmp.write("BAD.KEY", "1 2\n");
  EXPECT_FALSE(e.load(bad));
  EXPECT_FALSE(e.load(tmp.file("NONE.KEY")));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, app::formatMessage(app::idText(1110), {app::fmt::arg("BAD.KEY")}));
  EXPECT_EQ(boxes[1].text, app::formatMessage(app::idText(1111), {app::fmt::arg("NONE.KEY")}));
  // The three maps the build installs load.
  for (const char* map : {"ANSI.KEY", "VT102.KEY", "VT52.KEY"}) EXPECT_TRUE(e.load(app::programFile(map))) << map;
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(TerminalTest, TheEmulatorFeedsCodesCharactersAndDropsWhatNoEntryContinues) {
  TermEmulator e;
  ASSERT_TRUE(e.load(app::programFile("ANSI.KEY")));
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"ab", "ab"},
      {"\x1bxA", "xA"},             // the ESC is dropped, the character shown
      {"\x1b[1;32mB", "B"},         // parameters ending in m show nothing
      {"\x1b[Dz", "<8>z"},          // a whole sequence gives its code
      {"\x1b[2Kq", "<39>q"},        // parameters inside a sequence
      {"\x1b[E\x1b[D", "<13>"},     // the last waits for its next character
  };
  for (const Case& c : cases) {
    Output o;
    e.sink = [&](int32_t code, char ch) { o.items.emplace_back(code, ch); };
    for (const char* p = c.in; *p; ++p) e.feed(*p);
    EXPECT_EQ(o.text(), c.out) << termtest::hexOf(c.in);
    e.feed('.');  // ends what is under way
  }
}

TEST_F(TerminalTest, OutputCodesAndCharactersChangeTheShownText) {
  makeTerminal();
  struct Step {
    int32_t code;
    char c;
  };
  struct Case {
    std::vector<Step> steps;
    const char* text;
    int caret;  // -1: not checked
  };
  const Case cases[] = {
      {{{0, 'a'}, {0, 'b'}, {0, 'c'}, {8, 0}}, "ab", -1},
      {{{0, 'a'}, {13, 0}, {0, 'b'}}, "a\r\nb", -1},
      {{{0, 'x'}, {0, 10}, {0, 12}, {0, 9}, {0, 127}, {0, 'y'}}, "x\r\ny", -1},
      {{{0, 'p'}, {0, 'q'}}, "pq", -1},
  };
  for (const Case& c : cases) {
    terminal->setText("");
    for (Step s : c.steps) terminal->showOutput(s.code, s.c);
    terminal->flush();
    EXPECT_EQ(terminal->text().str(), c.text);
  }
  // 8 on an empty pending buffer takes the last character of the text; 39
  // puts the caret before the last character.
  terminal->setText("hello");
  terminal->showOutput(8, 0);
  terminal->flush();
  EXPECT_EQ(terminal->text().str(), "hell");
  terminal->showOutput(39, 0);
  EXPECT_EQ(terminal->caret(), 3);
}

TEST_F(TerminalTest, AHiddenTerminalStopsAt100LinesButLogsAndAFullOneIsTrimmedBy300) {
  makeTerminal(false);
  VFile log;
  ASSERT_TRUE(log.open(tmp.file("script.log"), 3));
  terminal->setScriptLog(&log);
  for (int i = 0; i < 150; ++i) {
    for (char c : "line " + std::to_string(i)) terminal->showOutput(0, c);
    terminal->showOutput(13, 0);
    terminal->flush();
  }
  EXPECT_LE(terminal->lineCount(), 101);
  EXPECT_GE(terminal->lineCount(), 100);
  terminal->clearScriptLog();
  log.close();
  const std::string logged = termtest::readFile(tmp.file("script.log"));
  EXPECT_NE(logged.find("line 0\r\n"), std::string::npos);
  EXPECT_NE(logged.find("line 149\r\n"), std::string::npos);

  terminal.reset();
  makeTerminal(true);
  int most = 0;
  for (int i = 0; i < 520; ++i) {
    for (char c : "row " + std::to_string(i)) terminal->showOutput(0, c);
    terminal->showOutput(13, 0);
    terminal->flush();
    most = std::max(most, terminal->lineCount());
  }
  EXPECT_LE(most, 502);
  EXPECT_GE(most, 501);
  EXPECT_LT(terminal->lineCount(), 300);
  const std::string shown = terminal->text().str();
  EXPECT_EQ(shown.find("row 200\r\n"), std::string::npos);
  EXPECT_NE(shown.find("row 519\r\n"), std::string::npos);
}

// Received bytes go to the display in whole runs between escapes; what is
// shown and logged must be what feeding them one by one gives, also where a
// hidden display stops taking lines.
TEST_F(TerminalTest, ReceivedRunsShowAndLogAsCharacterByCharacter) {
  std::string lines;
  for (int i = 0; i < 150; ++i) lines += "line " + std::to_string(i) + "\r\n";
  const std::string longRun(500, 'w');
  const std::string cases[] = {
      "plain",
      longRun,
      "a\tb\x7f\r\nc\bd\x0c" + std::string(100, 'e') + "\x11\x13\x1c\x1e" "f",
      "abc\x1b[Ddef\x1b[2Kghi\x1b[1;32mjk\x1bxl\x1b[E" + longRun,
      lines,
  };
  for (bool visible : {true, false}) {
    for (const std::string& in : cases) {
      makeTerminal(visible);
      ASSERT_NE(terminal->emulator(), nullptr);
      VFile runLog, charLog;
      ASSERT_TRUE(runLog.open(tmp.file("runs.log"), 3));
      terminal->setScriptLog(&runLog);
      // In two pieces, the second starting inside the first escape.
      const size_t cut = std::min(in.find('\x1b') == std::string::npos ? in.size() / 2 : in.find('\x1b') + 1, in.size());
      terminal->receive(in.data(), static_cast<uint32_t>(cut));
      terminal->receive(in.data() + cut, static_cast<uint32_t>(in.size() - cut));
      terminal->flush();
      terminal->clearScriptLog();
      runLog.close();
      const std::string byRuns = terminal->text().str();

      makeTerminal(visible);
      ASSERT_TRUE(charLog.open(tmp.file("chars.log"), 3));
      terminal->setScriptLog(&charLog);
      for (char c : in) terminal->emulator()->feed(c);
      terminal->flush();
      terminal->clearScriptLog();
      charLog.close();
      EXPECT_EQ(byRuns, terminal->text().str()) << visible << " " << termtest::hexOf(in.substr(0, 40));
      EXPECT_EQ(termtest::readFile(tmp.file("runs.log")), termtest::readFile(tmp.file("chars.log")));
      EXPECT_FALSE(byRuns.empty());
    }
  }
}

TEST_F(TerminalTest, TheLineOpensAtTheNextStandardSpeed) {
  struct Case {
    int32_t baud;
    uint32_t speed;
  };
  for (Case c : {Case{14400, 19200}, Case{300000, 300000}, Case{2400, 2400}, Case{100, 110}, Case{115200, 115200},
                 Case{115201, 115201}})
    EXPECT_EQ(Terminal::openingSpeed(c.baud), c.speed) << c.baud;
  startModem("default OK\n");
  service.baudRate = 14400;
  service.parity = 'E';
  service.dataBits = 7;
  openTerminal();
  // The line is opened at its defaults first and then set to the service's
  // format, so wait for the second setting rather than the first.
  zevtest::waitFor([&] {
    const auto formats = modem->events("format");
    return !formats.empty() && formats.back() == "7 E 0 19200";
  });
  ASSERT_FALSE(modem->events("format").empty());
  EXPECT_EQ(modem->events("format").back(), "7 E 0 19200");
}

class FakeSchedule : public app::ScheduleStatus {
 public:
  int kind = 5;
  int runningEventKind() const override { return kind; }
  void noteEventError(int) override {}
};

TEST_F(TerminalTest, APortThatDoesNotOpenShows2101And4106OnlyWhileNoEventRuns) {
  WritePrivateProfileString("Ports", "COM7", tmp.file("no-such-device").c_str(), "KASTELON.INI");
  service.port = 7;
  app::StatusMonitors monitors;
  FakeSchedule schedule;
  monitors.setSchedule(&schedule);
  app::StatusMonitors* previous = app::StatusMonitors::main();
  app::StatusMonitors::setMain(&monitors);
  for (int kind : {5, 2}) {
    schedule.kind = kind;
    boxes.clear();
    makeTerminal();
    EXPECT_EQ(terminal->openLine(), 0);
    EXPECT_FALSE(terminal->lineOpen());
    std::string format = app::idText(2101);
    if (kind == 5) format += app::idText(4106);
    const std::string text = app::formatMessage(format, {app::fmt::arg(7)});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, app::idText(2100));
    EXPECT_NE(comLog().find(text), std::string::npos);
    terminal.reset();
  }
  app::StatusMonitors::setMain(previous);
  // Without a line object the terminal has no emulator and opens nothing.
  service.connectionType = 0;
  makeTerminal();
  EXPECT_EQ(terminal->emulator(), nullptr);
  EXPECT_EQ(terminal->openLine(), 0);
}

TEST_F(TerminalTest, LineErrorsMapToTheirTextsAndAnInjectedOneIsLogged) {
  struct Case {
    bool socket;
    int32_t code;
    uint32_t id;
  };
  const Case cases[] = {{false, 8, 5310}, {false, 1, 5315}, {false, 2, 5309}, {false, 4, 0},   {false, 256, 5316},
                        {false, 7, 5319}, {true, 10054, 3706}, {true, 10061, 3712}, {true, 1, 3715}};
  for (Case c : cases) EXPECT_EQ(Terminal::lineErrorTextId(c.socket, c.code), c.id) << c.code;
  startModem("default OK\n");
  openTerminal();
  ASSERT_TRUE(modem->command("error 8"));
  EXPECT_TRUE(zevtest::waitFor([&] { return comLog().find(app::idText(5310)) != std::string::npos; })) << comLog();
  EXPECT_TRUE(boxes.empty());  // serial errors are only logged
}

}  // namespace
