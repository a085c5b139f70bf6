// The "Z32.CFG" settings: round trips, the protected mail password, older
// layouts, failed writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "shell/app_dirs.h"
#include "shell/program_settings.h"
#include "app_test_env.h"
#include "platform/crypto/secret.h"
#include "platform/vcl/varchiver.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/profile.h"

namespace {

using apptest::AppTest;
using app::ProgramSettings;
using ReadResult = ProgramSettings::ReadResult;

// The scalar fields that a read must bring back as they were written.
#define ZEV_SETTINGS_FIELDS(X)                                                                                    \
  X(toolsHidden) X(chartColors) X(learningModeOff) X(loadFirstRangeMode) X(loadFirstRangeCount)                   \
  X(loadSecondRangeMode) X(loadSecondRangeCount) X(loadCount) X(gridKind) X(gridFlags) X(frameMaximized)          \
  X(testReportSetting) X(serviceNetworkOption) X(unused45) X(serviceNetworkOption2) X(newChartChoice)             \
  X(showChartCaptions) X(collectionService) X(displayChoice) X(systemTestOptions) X(systemStops) X(customColors)   \
  X(portfolioExchange) X(secMaintOptions) X(clipboardOptions) X(clipboardCopies) X(securitySortOrder) X(gridFlag4) \
  X(intradaySpaces) X(tradingDay) X(tradingStart) X(tradingClose) X(intradayValues) X(intradayTimeZone)           \
  X(unused76) X(unused77) X(volumeMultiplier) X(recalcEveryTick) X(newChartOption) X(presetIndex) X(presets)      \
  X(gainersText) X(losersText) X(gainersBack) X(losersBack) X(neutralBack) X(neutralText) X(updateInterval)       \
  X(rankingCount) X(showSplash) X(promptRemoveWindow) X(startupAction) X(mailPassword) X(cdAdvertDue)            \
  X(cdAdvertShowCount) X(cdAdvertLastShown) X(cdFileSeen)
// Texts are listed apart because they are compared through str(). A new setting belongs in one of
// the two lists and in fillDistinct, or the round trip does not cover it. startCounter, writtenIn
// and openWorkspaces are in neither list, so tests check them by hand.
#define ZEV_SETTINGS_TEXTS(X)                                                                                       \
  X(dataDirectory) X(chartTemplateDirectory) X(chartDirectory) X(workspaceDirectory) X(logDirectory)               \
  X(scriptDirectory) X(lastTemplateName) X(defaultGroupFile) X(pagerProgram) X(pagerSubscriber) X(pagerTemplate)   \
  X(realtimeService) X(eodService) X(lastWorkspace) X(mailAddress) X(mailProfile)

// Uses EXPECT, so one run names each field that differs and does not stop at the first.
void expectSameFields(const ProgramSettings& a, const ProgramSettings& b) {
// Expanded once per field of the list; #f turns the field's name into the failure text.
#define ZEV_SAME(f) EXPECT_TRUE(a.f == b.f) << #f;
  ZEV_SETTINGS_FIELDS(ZEV_SAME)
#undef ZEV_SAME
#define ZEV_SAME_TEXT(f) EXPECT_EQ(a.f.str(), b.f.str()) << #f;
  ZEV_SETTINGS_TEXTS(ZEV_SAME_TEXT)
#undef ZEV_SAME_TEXT
}

// Every field away from its default.
void fillDistinct(ProgramSettings& s) {
  s.dataDirectory = "/data/prices";
  s.chartTemplateDirectory = "C:\\ZEV\\TEMPLATES";
  s.chartDirectory = "/data/charts";
  s.workspaceDirectory = "/data/work";
  s.logDirectory = "/data/log";
  s.scriptDirectory = "/data/macros";
  s.toolsHidden = 1;
  // Each entry gets its own colour, 0x010203 for the first and 0x020406 for the second, so entries
  // that change places are noticed.
  for (size_t i = 0; i < s.chartColors.size(); ++i) s.chartColors[i] = 0x010203u * static_cast<uint32_t>(i + 1);
  s.learningModeOff = 1;
  s.loadFirstRangeMode = 2;
  s.loadFirstRangeCount = 77;
  s.loadSecondRangeMode = 3;
  s.loadSecondRangeCount = 88;
  // One below 400, the limit to which ReadCases sees 401 cut. A value over a limit would come back
  // changed and break the comparison.
  s.loadCount = 399;
  s.gridKind = {2, 0};
  s.gridFlags = {0, 1, 0};
  s.frameMaximized = 1;
  s.testReportSetting = 9;
  s.serviceNetworkOption = -2;
  s.unused45 = 5;
  s.serviceNetworkOption2 = 3;
  s.newChartChoice = 4;
  s.lastTemplateName = "Daily bars";
  s.showChartCaptions = 0;
  s.collectionService = 6;
  s.displayChoice = 41;
  {
    auto& o = s.systemTestOptions;
    o.skipFirstSignal = 0, o.closeAtEnd = 0, o.reserved = 1, o.tradeLong = 0, o.tradeShort = 0;
    o.interestFromStart = 1, o.pointsOnly = 1, o.fillAtNextOpen = 0, o.commissionUnit = 0, o.capitalUnit = -1;
    // Negative amounts such as this one are expected back unchanged: the round trip leaves no room
    // for clamping within these options.
    o.initialShares = -5;
    o.initialCapital = 1.5f, o.entryCommission = 2.5f, o.exitCommission = 3.5f;
    o.marginPercent = -4.5f, o.marginInterestRate = 0.0f, o.cashInterestRate = 1e30f;
    o.longColor = 0x123456, o.shortColor = 0xFEDCBA;
    o.displayReports = 0;
  }
  {
    auto& t = s.systemStops;
    t.trailingEnabled = 9, t.maxLossEnabled = 8, t.breakevenEnabled = 7;
    t.trailingUnit = 6, t.maxLossUnit = 5, t.breakevenUnit = -4;
    t.trailingAmount = 0.5f, t.maxLossAmount = 0.25f, t.breakevenGain = 100.0f;
  }
  for (size_t i = 0; i < s.customColors.size(); ++i) s.customColors[i] = static_cast<uint32_t>(i * 1000);
  s.portfolioExchange = 2;
  s.secMaintOptions = {0, 'x'};
  s.clipboardOptions = {1, 0, 0};
  s.clipboardCopies = 12;
  s.defaultGroupFile = "/data/prices/tech.grp";
  s.securitySortOrder = 3;
  s.gridFlag4 = 0;
  s.intradaySpaces = 499;
  s.tradingDay = 2;
  s.tradingStart = 540;
  s.tradingClose = 1000;
  s.intradayValues = {1, 2, 3, 4};
  s.intradayTimeZone = 5009;
  s.unused76 = 6;
  s.unused77 = 7;
  s.volumeMultiplier = 10;
  s.recalcEveryTick = 1;
  s.newChartOption = 1;
  // The last valid index, as there are three presets.
  s.presetIndex = 2;
  s.presets[0] = {5819, 1, 2, 3};
  s.presets[1] = {5820, 4, 5, 6};
  s.presets[2] = {5821, 7, 8, 9};
  s.gainersText = 1;
  s.losersText = 2;
  s.gainersBack = 3;
  s.losersBack = 4;
  s.neutralBack = 5;
  s.neutralText = 6;
  // Just inside the limit of 1000 that ReadCases checks, as the 99 below is inside 100.
  s.updateInterval = 999;
  s.rankingCount = 99;
  s.pagerProgram = "/usr/bin/pager";
  s.pagerSubscriber = "555-0100";
  s.pagerTemplate = "$(SYMB@PRICE)";
  s.showSplash = 0;
  s.promptRemoveWindow = 0;
  s.realtimeService = "Feed";
  s.eodService = "Nightly";
  s.startupAction = 3;
  s.lastWorkspace = "Morning";
  // add appends, so calling this function twice on one object would leave four names.
  s.openWorkspaces.add(new VString("Morning"));
  s.openWorkspaces.add(new VString("Evening"));
  s.mailAddress = "trader@example.org";
  s.mailProfile = "Office";
  // The password is in clear while it is in memory; only the written file holds the protected
  // form.
  s.mailPassword = "s3cret passw0rd";
  s.cdAdvertDue = 0;
  s.cdAdvertShowCount = 4;
  // Above 2147483647, so it comes back right only if the value is treated as unsigned on the way.
  s.cdAdvertLastShown = 3123456789u;
  s.cdFileSeen = 1;
}

class Settings : public AppTest {
 protected:
  // The global WriteProgramSettings uses this same path, which the failed-write test relies on
  // when it puts a folder there.
  std::string file() const { return programDir + "/Z32.CFG"; }
  VPathString dir() const { return VPathString(programDir); }
};

TEST_F(Settings, EveryFieldRoundTrips) {
  ProgramSettings written;
  fillDistinct(written);
  // Set apart from fillDistinct because reading changes it: 41 in the file becomes 42 in memory.
  written.startCounter = 41;
  std::string error;
  ASSERT_TRUE(written.write(file(), dir(), &error)) << error;
  ProgramSettings read;
  EXPECT_EQ(read.read(file(), dir()), ReadResult::Read);
  expectSameFields(written, read);
  EXPECT_EQ(read.startCounter, 42);  // each read counts a start
  EXPECT_EQ(read.writtenIn.str(), programDir);
  // The count is an ASSERT because the next line takes the entry at index 1.
  ASSERT_EQ(read.openWorkspaces.count(), 2u);
  EXPECT_EQ(static_cast<VString*>(read.openWorkspaces.at(1))->str(), "Evening");
  EXPECT_TRUE(read.passwordError.empty()) << read.passwordError;

  // Written a second time, the file is the same but for the protected
  // password, whose nonce is new.
  ProgramSettings again;
  ASSERT_EQ(again.read(file(), dir()), ReadResult::Read);
  // Reading has raised the counter to 42; without going back to 41 the second file would differ in
  // the counter as well.
  again.startCounter = written.startCounter;
  ASSERT_TRUE(again.write(file(), dir(), &error)) << error;
  ProgramSettings third;
  ASSERT_EQ(third.read(file(), dir()), ReadResult::Read);
  expectSameFields(written, third);
}

TEST_F(Settings, TheMailPasswordIsNeverStoredInClear) {
  ProgramSettings s;
  s.mailPassword = "Tr0ub4dor&3";
  std::string error;
  ASSERT_TRUE(s.write(file(), dir(), &error)) << error;
  // Looks at the raw bytes, since reading through ProgramSettings would give the password back in
  // clear.
  const std::string bytes = tmp.read("program/Z32.CFG");
  EXPECT_EQ(bytes.find("Tr0ub4dor"), std::string::npos);
  EXPECT_NE(bytes.find("ZS1:"), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat(platform::secret::keyFile().c_str(), &st), 0);
  // The mask drops the file type bits. What remains must be read and write for the owner and
  // nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Another user's key (a new key file) cannot read it back.
  std::filesystem::remove(platform::secret::keyFile());
  // The read still succeeds as a whole: a password that cannot be recovered costs only the
  // password, which becomes empty, and passwordError says why.
  ProgramSettings other;
  EXPECT_EQ(other.read(file(), dir()), ReadResult::Read);
  EXPECT_EQ(other.mailPassword, "");
  EXPECT_FALSE(other.passwordError.empty());

  // An empty password is stored empty.
  ProgramSettings none;
  // Writes over the earlier file, so the prefix found there before must be gone.
  ASSERT_TRUE(none.write(file(), dir(), &error)) << error;
  EXPECT_EQ(tmp.read("program/Z32.CFG").find("ZS1:"), std::string::npos);
}

// Writes a settings file of an older layout, field by field. value gives
// each long of the file by its field number (after the directory).
void writeOld(const std::string& path, int32_t version, const std::string& programDir, std::map<int, int32_t> longs = {},
              std::string password = "") {
  VArchiver a;
  // A failed ASSERT_TRUE leaves only this function; the calling test carries on and then fails on
  // its own checks.
  ASSERT_TRUE(a.openWrite(path));
  // Asking count first means that looking up a field not in the map adds no entry to it.
  auto L = [&](int field, int32_t dflt) { a << (longs.count(field) ? longs[field] : dflt); };
  auto S = [&](const char* text) {
    VString s(text);
    a.putObject(&s);
  };
  auto P = [&](const std::string& text) {
    VPathString p(text);
    a.putObject(&p);
  };
  // The order of the writes from here on is the file format itself. The directory after the
  // version is the one the reader compares with its own, so a different one makes the read end as
  // OtherDirectory.
  a << app::kSettingsTag << version;
  P(programDir);
  // Each directory carries its field number, so a check can see which field landed where: "/dir4"
  // must turn up as dataDirectory.
  for (int f = 4; f <= 9; ++f) P(programDir + "/dir" + std::to_string(f));
  for (int f = 10; f <= 36; ++f) L(f, f == 28 || f == 30 ? 5 : 1);
  L(37, 6);
  L(38, 0);
  // Version 36 added a fourth rectangle. Null objects take their places here, and a reader must
  // leave such a rectangle empty.
  const int rects = version >= 36 ? 4 : 3;
  for (int i = 0; i < rects; ++i) a.putObject(nullptr);
  for (int f = 43; f <= 47; ++f) L(f, 1);
  S("Template");
  L(49, 1);
  L(50, 1);
  a.putObject(nullptr);
  L(52, 40);
  // Three raw blocks of fixed size, written without any count, so the sizes have to match the
  // layout exactly or the fields after them shift.
  const unsigned char tester[58] = {}, ranking[24] = {}, colors[64] = {};
  a.put(tester, 58);
  a.put(ranking, 24);
  a.put(colors, 64);
  L(56, 1);
  a << char(1) << char(1);
  for (int f = 59; f <= 62; ++f) L(f, 1);
  P(programDir + "/group.grp");
  L(64, 2);
  // Version 35 stops after field 64, the sort order. All later settings must then come from
  // defaults.
  if (version > 35) {
    L(65, 1);
    L(66, 1);
    // This field is a single char, not a long, and exists only from version 39. An override from
    // the map is therefore narrowed by hand.
    if (version >= 39) a << static_cast<char>(longs.count(67) ? longs[67] : 0);
    L(68, 0);
    L(69, 570);
    L(70, 960);
    if (version >= 39) {
      for (int f = 71; f <= 74; ++f) L(f, 0);
    }
    for (int f = 75; f <= 95; ++f) L(f, f == 78 ? 100 : f == 101 ? 30 : 7);
    L(96, 7);
    L(97, 7);
    // Two colours that version 37 lacks; the reader has to supply them.
    if (version >= 38) {
      L(98, 7);
      L(99, 7);
    }
    L(100, 7);
    L(101, 30);
    L(102, 20);
    P("");
    S("");
    S("tmpl");
    a << char(1) << char(1);
    S("rt");
    S("eod");
    L(110, 0);
    S("ws");
    VOrdCollect none;
    a.putObject(&none);
    // Version 40 brought the mail fields. The password is written here as plain text, without the
    // "ZS1:" mark that the current version puts in its files.
    if (version >= 40) {
      S("me@example.org");
      S("profile");
      S(password.c_str());
    }
    if (version >= 41) {
      L(116, 1);
      L(117, 3);
      L(118, 4);
    }
    // The newest field, cdFileSeen, which a version 41 file leaves at 0.
    if (version >= 42) L(119, 1);
  }
  ASSERT_TRUE(a.close()) << a.errorMessage();
}

// Each case makes a file, names the result expected from the read and checks the settings
// afterwards. Reads that refuse or fail share one check, defaults, which demands complete default
// settings and no mixture.
TEST_F(Settings, ReadCases) {
  const std::string elsewhere = tmp.file("elsewhere");
  // With this folder present the default chart directory is the folder itself, while the data
  // directory, lacking its own folder, falls back to the program directory.
  std::filesystem::create_directories(programDir + "/charts");
  struct Case {
    const char* what;
    std::function<void()> make;
    ReadResult result;
    std::function<void(const ProgramSettings&)> check;
  };
  auto defaults = [&](const ProgramSettings& s) {
    EXPECT_EQ(s.dataDirectory.str(), programDir);  // no "datanew" folder
    EXPECT_EQ(s.chartDirectory.str(), programDir + "/charts");
    EXPECT_EQ(s.startCounter, 1);
    EXPECT_EQ(s.volumeMultiplier, 100);
    EXPECT_EQ(s.pagerTemplate.str(), app::kDefaultPagerTemplate);
    EXPECT_EQ(s.lastTemplateName.str(), "0");
    EXPECT_EQ(s.cdAdvertDue, 1);
    EXPECT_EQ(s.tradingStart, 570);
    // The sort order is optional, and having no value is its default.
    EXPECT_FALSE(s.securitySortOrder.has_value());
  };
  const Case cases[] = {
      {"missing file", [] {}, ReadResult::Missing, defaults},
      {"not an archive", [&] { tmp.write("program/Z32.CFG", "junk"); }, ReadResult::NotSettings, defaults},
      {"wrong tag",
       [&] {
         VArchiver a;
         a.openWrite(file());
         // A well-formed archive with a version the reader accepts, so only the tag can be the
         // reason for refusing it.
         a << int32_t{0x12124445} << int32_t{42};
         a.close();
       },
       ReadResult::NotSettings, defaults},
      {"version 34", [&] { writeOld(file(), 34, programDir); }, ReadResult::OtherVersion, defaults},
      {"version 43", [&] { writeOld(file(), 43, programDir); }, ReadResult::OtherVersion, defaults},
      {"written in another program directory", [&] { writeOld(file(), 42, elsewhere); }, ReadResult::OtherDirectory,
       defaults},
      {"cut short",
       [&] {
         writeOld(file(), 42, programDir);
         std::string b = tmp.read("program/Z32.CFG");
         // Taking 20 bytes off the end lets nearly all fields be read before the failure, and
         // still the defaults are expected, not the fields that did arrive.
         tmp.write("program/Z32.CFG", b.substr(0, b.size() - 20));
       },
       ReadResult::Damaged, defaults},
      {"version 35 ends after the sort order", [&] { writeOld(file(), 35, programDir); }, ReadResult::Version35,
       [&](const ProgramSettings& s) {
         EXPECT_EQ(s.dataDirectory.str(), programDir + "/dir4");
         // Field 37 was written as 6, and the read adds the present start.
         EXPECT_EQ(s.startCounter, 7);
         EXPECT_EQ(s.securitySortOrder, 2);
         EXPECT_EQ(s.displayChoice, 40);
         EXPECT_TRUE(s.alertMonitorRect.isEmpty());
         EXPECT_EQ(s.volumeMultiplier, 100);  // beyond the end: defaults
         EXPECT_EQ(s.pagerTemplate.str(), app::kDefaultPagerTemplate);
         // 0 here, although the shared defaults and version 37 both give 1.
         EXPECT_EQ(s.cdAdvertDue, 0);
       }},
      {"version 37", [&] { writeOld(file(), 37, programDir, {{68, 5173}}); }, ReadResult::Read,
       [&](const ProgramSettings& s) {
         // Version 37 has neither of these two colours, so they become white, while gainersBack
         // takes its 7 from the file.
         EXPECT_EQ(s.losersBack, app::rgb(255, 255, 255));
         EXPECT_EQ(s.neutralBack, app::rgb(255, 255, 255));
         EXPECT_EQ(s.gainersBack, 7u);
         // The trading day is translated for versions below 39: 5173 becomes 0 here, and 1 becomes
         // 2 in the next case. From 39 on the number is kept as it stands.
         EXPECT_EQ(s.tradingDay, 0);
         EXPECT_EQ(s.mailAddress.str(), "");
         EXPECT_EQ(s.cdAdvertDue, 1);
       }},
      {"version 38, another trading day", [&] { writeOld(file(), 38, programDir, {{68, 1}}); }, ReadResult::Read,
       [&](const ProgramSettings& s) {
         EXPECT_EQ(s.tradingDay, 2);
         EXPECT_EQ(s.losersBack, 7u);
       }},
      {"version 39 keeps its trading day", [&] { writeOld(file(), 39, programDir, {{68, 5173}}); }, ReadResult::Read,
       [&](const ProgramSettings& s) { EXPECT_EQ(s.tradingDay, 5173); }},
      {"version 40 with a clear password", [&] { writeOld(file(), 40, programDir, {}, "old secret"); },
       ReadResult::Read,
       [&](const ProgramSettings& s) {
         // An old file's clear password is taken as it is, so moving to the current version does
         // not lose it.
         EXPECT_EQ(s.mailPassword, "old secret");
         EXPECT_EQ(s.mailProfile.str(), "profile");
         EXPECT_EQ(s.cdAdvertShowCount, 0);
       }},
      {"version 41", [&] { writeOld(file(), 41, programDir); }, ReadResult::Read,
       [&](const ProgramSettings& s) {
         // Fields 117 and 118 were written as 3 and 4.
         EXPECT_EQ(s.cdAdvertShowCount, 3);
         EXPECT_EQ(s.cdAdvertLastShown, 4u);
         EXPECT_EQ(s.cdFileSeen, 0);
       }},
      {"the program directory in another case", [&] {
         std::string upper = programDir;
         // The cast to unsigned char is needed because toupper is undefined for negative values,
         // which a plain char can hold.
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         writeOld(file(), 42, upper);
       },
       ReadResult::Read, [&](const ProgramSettings& s) { EXPECT_EQ(s.cdFileSeen, 1); }},
      {"clamped values",
       [&] {
         writeOld(file(), 42, programDir,
                  {{78, 0}, {101, 0}, {102, 500}, {67, 1}, {82, 7}, {28, 0}, {31, 401}, {66, -1}, {32, 9}});
       },
       ReadResult::Read,
       [&](const ProgramSettings& s) {
         // Field 78 was 0 and is raised to the smallest allowed value. The others follow the same
         // pattern: 500 in field 102 drops to 100, 7 in field 82 to the last preset 2, and 401 in
         // field 31 to 400.
         EXPECT_EQ(s.volumeMultiplier, 1);
         EXPECT_EQ(s.updateInterval, 1);
         EXPECT_EQ(s.rankingCount, 100);
         // The file holds 1 in field 67, but 0 is expected in memory.
         EXPECT_EQ(s.intradayFlag, 0);
         EXPECT_EQ(s.presetIndex, 2);
         EXPECT_EQ(s.loadFirstRangeCount, 1);
         EXPECT_EQ(s.loadCount, 400);
         EXPECT_EQ(s.intradaySpaces, 0);
         EXPECT_EQ(s.gridKind[0], 2);
       }},
      {"clamped the other way", [&] { writeOld(file(), 42, programDir, {{101, 5000}, {102, 0}}); }, ReadResult::Read,
       [&](const ProgramSettings& s) {
         // The same two limits from their other ends: 5000 drops to 1000, and 0 rises to 1.
         EXPECT_EQ(s.updateInterval, 1000);
         EXPECT_EQ(s.rankingCount, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the previous case's file, so the missing-file case holds wherever it stands in the
    // table.
    std::filesystem::remove(file());
    c.make();
    ProgramSettings s;
    // Fills the object with other values first. Defaults seen after a failed read must then have
    // been set by the read and cannot be left over from construction.
    fillDistinct(s);
    EXPECT_EQ(s.read(file(), dir()), c.result);
    c.check(s);
  }
}

class ProgramSettingsFile : public Settings {
 protected:
  static std::string key(const char* section, const char* name) {
    char buf[256] = {};
    GetPrivateProfileString(section, name, "<none>", buf, sizeof buf, "KASTELON.INI");
    return buf;
  }
};

// The root joins the drive letter to the path: a drive within the path is replaced, a missing
// leading backslash is added, and only the first letter of "Hx" counts. Without a drive the letter
// is D, and without a path the folder is "data".
TEST_F(ProgramSettingsFile, DataCdLocation) {
  struct Case {
    const char* drive;  // null: not set
    const char* path;
    const char* root;
    const char* writtenDrive;
    const char* writtenPath;
  };
  const Case cases[] = {
      {"F", "E:\\prices", "F:\\prices", "F", "E:\\prices"},
      {"G", "\\quotes\\eod", "G:\\quotes\\eod", "G", "\\quotes\\eod"},
      {"Hx", "data", "H:\\data", "Hx", "data"},
      {"", "E:\\prices", "D:\\prices", "D", "E:\\prices"},
      {nullptr, nullptr, "D:\\data", "D", "data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    // A null key name deletes the whole section. Reading writes both keys back, so without this
    // the previous case's values would still be there.
    WritePrivateProfileString("CDData", nullptr, nullptr, "KASTELON.INI");
    if (c.drive) WritePrivateProfileString("CDData", "CDDrive", c.drive, "KASTELON.INI");
    if (c.path) WritePrivateProfileString("CDData", "CDDataPath", c.path, "KASTELON.INI");
    ReadProgramSettings();
    EXPECT_EQ(appDataCdRoot.str(), c.root);
    // The drive is written back as it was set, or as D when it was empty or absent. The path keeps
    // its own drive letter even where the root uses another.
    EXPECT_EQ(key("CDData", "CDDrive"), c.writtenDrive);
    EXPECT_EQ(key("CDData", "CDDataPath"), c.writtenPath);
  }
  WritePrivateProfileString("CDData", "CDIndexSynced", "2", "KASTELON.INI");
  ReadProgramSettings();
  EXPECT_EQ(appSettingsArchive.cdIndexSynced, 2);
  EXPECT_EQ(appSettingsArchive.helpFile.str(), programDir + "/help/zevhelp.hlp");
}

TEST_F(ProgramSettingsFile, ServiceNamesComeFromTheMainSettings) {
  WritePrivateProfileString("SymbolMapTable", "RealtimeService", "Mapped feed", "KASTELON.INI");
  WritePrivateProfileString("ZEV", "EODService", "Own EOD", "KASTELON.INI");
  // There is no settings file yet, so both names can only come from the INI sections: one from the
  // symbol map, the other from the program's own section.
  ReadProgramSettings();
  EXPECT_EQ(appSettingsArchive.realtimeService.str(), "Mapped feed");
  EXPECT_EQ(appSettingsArchive.eodService.str(), "Own EOD");

  appSettingsArchive.realtimeService = "Changed";
  ASSERT_TRUE(WriteProgramSettings());
  // Writing stores the names in the program's own section too, where the next read finds them
  // ahead of the symbol map.
  EXPECT_EQ(key("ZEV", "RealtimeService"), "Changed");
  EXPECT_EQ(key("ZEV", "EODService"), "Own EOD");
  // The file's own names give way to the main settings at the next read.
  WritePrivateProfileString("ZEV", "RealtimeService", "", "KASTELON.INI");
  ReadProgramSettings();
  // The own entry is now empty and counts as not set, so the symbol map's name returns and
  // "Changed" from the settings file is not used.
  EXPECT_EQ(appSettingsArchive.realtimeService.str(), "Mapped feed");
  // The first read, without a file, gave 1; that was saved, and the second read made it 2.
  EXPECT_EQ(appSettingsArchive.startCounter, 2);
}

TEST_F(ProgramSettingsFile, AFailedWriteKeepsTheOldFileAndIsReported) {
  std::string error;
  ProgramSettings s;
  // Missing folders are not created on the way; the write fails and gives the reason in error.
  EXPECT_FALSE(s.write(programDir + "/no/such/folder/Z32.CFG", dir(), &error));
  EXPECT_FALSE(error.empty());

  // The target is a folder: it cannot be replaced.
  std::filesystem::create_directories(file());
  std::vector<std::string> texts;
  // This fixture has no responder of its own. It must be in place before the write below, whose
  // message box it records and answers.
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    texts.push_back(r.text);
    return IDOK;
  });
  EXPECT_FALSE(WriteProgramSettings());
  ASSERT_EQ(texts.size(), 1u);
  // rfind with position 0 tests for a prefix, so further text, such as the reason, may follow the
  // sentence.
  EXPECT_EQ(texts[0].rfind("The program settings could not be saved to '" + file() + "'.", 0), 0u) << texts[0];
  EXPECT_TRUE(std::filesystem::is_directory(file()));
}

}  // namespace
