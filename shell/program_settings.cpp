/*
 * Keeps the program's settings in one global object and moves them to and from a versioned archive
 * file. ReadProgramSettings reads the file, then overlays the service names, help file and data CD
 * location from the INI file and string resources; WriteProgramSettings writes both the file and
 * the service names. The archive is a plain sequence of values, so read() and write() must name
 * the fields in the same order, and a field added by a later version is read only behind a version
 * test. Any read that fails ends in the full set of defaults, which the program then runs with.
 */
#include "shell/program_settings.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <utility>

#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/language.h"
#include "shell/msgbox.h"
#include "platform/base/path.h"
#include "platform/crypto/secret.h"
#include "platform/vcl/varchiver.h"
#include "platform/win32/profile.h"
#include "platform/wincore/vregion.h"

namespace app {

namespace {

// A function-local static is built on first use, so the hook is ready even when the constructor of
// the global appSettingsArchive asks for it during start-up of the program, before main. A hook
// set later takes effect at the next setDefaults, which read() calls on each of its paths.
DefaultMailProfileHook& defaultMailProfileHook() {
  static DefaultMailProfileHook hook;
  return hook;
}
MakeScanSettingsHook& makeScanSettingsHook() {
  static MakeScanSettingsHook hook;
  return hook;
}

// The file stores these nine colours one after another without a count, so changing the array's
// length changes the file's layout.
constexpr std::array<uint32_t, 9> kDefaultChartColors = {
    rgb(0, 0, 0),   rgb(255, 0, 0),   rgb(255, 255, 255), rgb(110, 110, 110), rgb(0, 255, 255),
    rgb(255, 0, 0), rgb(0, 255, 0),   rgb(255, 255, 0),   rgb(255, 0, 0)};
constexpr std::array<ChartPreset, 3> kDefaultPresets = {
    ChartPreset{5818, 0, 2, 425}, ChartPreset{5818, 15, 5, 100}, ChartPreset{5818, 50, 5, 425}};
// A stored trading day of versions 36 to 38 that means the security's own.
constexpr int32_t kOldOwnTradingDay = 5173;

// ----- Little-endian blocks ----------------------------------------------------

using app::records::get32;
using app::records::put32;

// ----- Items -----------------------------------------------------------------------

void putLong(VArchiver& a, int32_t v) { a << v; }
void putShort(VArchiver& a, int16_t v) { a << static_cast<int32_t>(v); }
// The small readers report no failure themselves. read() asks a.failed() at a few checkpoints
// instead, so a value is not to be relied on until the next checkpoint has passed.
int32_t getLong(VArchiver& a) {
  int32_t v = 0;
  a >> v;
  return v;
}
int16_t getShort(VArchiver& a) {
  int16_t v = 0;
  a >> v;
  return v;
}
char getChar(VArchiver& a) {
  char c = 0;
  a >> c;
  return c;
}

void putText(VArchiver& a, const VString& s) { a.putObject(const_cast<VString*>(&s), 0); }
// The text is cleared first, so a default from setDefaults does not survive when the archive's
// object leaves the text alone.
void getText(VArchiver& a, VString& s) {
  s = "";
  a.getObject(&s);
}

// Rectangles are objects of the class library's VRectangle (x, y, width,
// height). Older files hold null objects there: they read back empty, and
// an object of another class is skipped the same way.
void putRect(VArchiver& a, const SettingsRect& r) {
  // The class wants a size where SettingsRect holds edges: left 10 and right 110 are passed as x
  // 10 and width 100. getRect turns them back into edges.
  VRectangle rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  a.putObject(&rect, 0);
}
void getRect(VArchiver& a, SettingsRect& r) {
  r = {};
  // With no target given, the archive returns an object of whatever class the file names; the
  // unique_ptr frees it after the edges are copied out.
  std::unique_ptr<VObject> o(a.getObject(nullptr));
  if (const auto* rect = dynamic_cast<const VRectangle*>(o.get()))
    r = {rect->left(), rect->top(), rect->right(), rect->bottom()};
}

void putScan(VArchiver& a, VObject* scan) { a.putObject(scan, 0); }

int32_t clamp(int32_t v, int32_t low, int32_t high) { return std::min(std::max(v, low), high); }

VPathString directoryOr(const VPathString& programDir, const char* name) {
  // An empty program directory is handed back before the disk is looked at, which is the case when
  // the constructor runs. Otherwise a missing subdirectory falls back to the program directory
  // itself, so "charts" is used only where it exists.
  if (programDir.isEmpty()) return programDir;
  VPathString dir(platform::path::join(programDir.view(), name));
  return dir.isDirectory() ? dir : programDir;
}

}  // namespace

DefaultMailProfileHook setDefaultMailProfileHook(DefaultMailProfileHook hook) {
  return std::exchange(defaultMailProfileHook(), std::move(hook));
}

MakeScanSettingsHook setMakeScanSettingsHook(MakeScanSettingsHook hook) {
  return std::exchange(makeScanSettingsHook(), std::move(hook));
}

ProgramSettings::ProgramSettings() { setDefaults(VPathString()); }

// The collection's objects are freed explicitly, here and in setDefaults before the collection is
// filled anew.
ProgramSettings::~ProgramSettings() { openWorkspaces.freeContents(); }

// Resets the fields that the archive holds, along with passwordError. helpFile, dataCdRoot and
// cdIndexSynced are not touched; ReadProgramSettings sets those after read().
void ProgramSettings::setDefaults(const VPathString& programDir) {
  writtenIn = programDir;
  dataDirectory = directoryOr(programDir, "datanew");
  chartTemplateDirectory = directoryOr(programDir, "charts");
  chartDirectory = directoryOr(programDir, "charts");
  workspaceDirectory = directoryOr(programDir, "workspace");
  logDirectory = directoryOr(programDir, "reslog");
  scriptDirectory = directoryOr(programDir, "macros");
  toolsHidden = 0;
  chartColors = kDefaultChartColors;
  learningModeOff = 0;
  loadFirstRangeMode = 0;
  loadFirstRangeCount = 300;
  loadSecondRangeMode = 1;
  loadSecondRangeCount = 425;
  loadCount = 1;
  gridKind = {1, 1};
  gridFlags = {1, 1, 1};
  startCounter = 1;
  frameMaximized = 0;
  savedRect = eventMonitorRect = alertMonitorRect = testReportRect = {};
  testReportSetting = 0;
  serviceNetworkOption = 1;
  unused45 = 1;
  serviceNetworkOption2 = 0;
  newChartChoice = 0;
  lastTemplateName = int32_t{0};
  showChartCaptions = 1;
  collectionService = 0;
  // Without a hook there is no scan object, and write() then passes a null pointer to the archive.
  scanSettings = makeScanSettingsHook() ? makeScanSettingsHook()() : nullptr;
  displayChoice = 0;
  systemTestOptions = {};
  systemStops = {};
  customColors.fill(rgb(255, 255, 255));
  portfolioExchange = 0;
  secMaintOptions = {1, 1};
  clipboardOptions = {0, 1, 1};
  clipboardCopies = 0;
  defaultGroupFile = "";
  securitySortOrder.reset();
  gridFlag4 = 1;
  intradaySpaces = 1;
  intradayFlag = 0;
  tradingDay = 0;
  tradingStart = 570;
  tradingClose = 960;
  intradayValues = {};
  intradayTimeZone = 5008;
  unused76 = 0;
  unused77 = 15;
  volumeMultiplier = 100;
  recalcEveryTick = 0;
  newChartOption = 0;
  presetIndex = 0;
  presets = kDefaultPresets;
  gainersText = rgb(0, 127, 0);
  losersText = rgb(255, 0, 0);
  gainersBack = losersBack = neutralBack = rgb(255, 255, 255);
  neutralText = rgb(0, 0, 0);
  updateInterval = 30;
  rankingCount = 20;
  pagerProgram = "";
  pagerSubscriber = "";
  pagerTemplate = kDefaultPagerTemplate;
  showSplash = 1;
  promptRemoveWindow = 1;
  realtimeService = "";
  eodService = "";
  startupAction = 0;
  lastWorkspace = "";
  openWorkspaces.freeContents();
  mailAddress = "";
  mailProfile = defaultMailProfileHook() ? defaultMailProfileHook()() : std::string();
  mailPassword.clear();
  cdAdvertDue = 1;
  cdAdvertShowCount = 0;
  cdAdvertLastShown = 0;
  cdFileSeen = 0;
  passwordError.clear();
}

// Checks the header first (tag, version, program directory), then reads the fields in file order.
// The object ends up with either the file's settings or plain defaults; the one planned mixture is
// an older file, whose absent fields keep their defaults.
ProgramSettings::ReadResult ProgramSettings::read(const std::string& path, const VPathString& programDir) {
  VArchiver a;
  auto defaults = [&](ReadResult why) {
    setDefaults(programDir);
    return why;
  };
  // A file that exists but does not open as an archive is told apart from one that is not there.
  if (!a.openRead(path)) return defaults(VPathString(path).exists() ? ReadResult::NotSettings : ReadResult::Missing);
  if (getLong(a) != kSettingsTag || a.failed()) return defaults(ReadResult::NotSettings);
  const int32_t version = getLong(a);
  if (a.failed()) return defaults(ReadResult::NotSettings);
  if (version < kOldestSettingsVersion || version > kSettingsVersion) return defaults(ReadResult::OtherVersion);
  VPathString stored;
  a.getObject(&stored);
  if (a.failed()) return defaults(ReadResult::Damaged);
  // The file records the program directory it was written for. One from another directory is
  // refused as a whole, so the directories stored in it are not taken over.
  if (!stored.isEqual(&programDir)) return defaults(ReadResult::OtherDirectory);

  // Defaults come before the first stored field, because fields that an older version lacks are
  // skipped below and must already hold something usable. A version 38 file, for example, has no
  // mail address and keeps the empty one.
  setDefaults(programDir);
  writtenIn = stored;
  a.getObject(&dataDirectory);
  a.getObject(&chartTemplateDirectory);
  a.getObject(&chartDirectory);
  a.getObject(&workspaceDirectory);
  a.getObject(&logDirectory);
  a.getObject(&scriptDirectory);
  // These four numbers, the two after toolsHidden and the single one before newChartOption are
  // read and dropped. write() puts a 1 in each place; leaving one out on either side would shift
  // every field behind it.
  for (int i = 0; i < 4; ++i) getLong(a);
  toolsHidden = getShort(a);
  for (int i = 0; i < 2; ++i) getLong(a);
  for (uint32_t& c : chartColors) c = static_cast<uint32_t>(getLong(a));
  learningModeOff = getLong(a);
  loadFirstRangeMode = getLong(a);
  // Counts are forced into range as they are read, so a stored 0 or -5 becomes 1 here, and a
  // loadCount of 500 becomes 400.
  loadFirstRangeCount = std::max(getLong(a), 1);
  loadSecondRangeMode = getLong(a);
  loadSecondRangeCount = std::max(getLong(a), 1);
  loadCount = clamp(getLong(a), 0, 400);
  for (int32_t& k : gridKind) k = clamp(getLong(a), 0, 2);
  for (int16_t& f : gridFlags) f = getShort(a);
  // Each successful read counts one more start: a file holding 7 gives 8, and write() stores that
  // 8 unchanged.
  startCounter = getLong(a) + 1;
  frameMaximized = getShort(a);
  getRect(a, savedRect);
  getRect(a, eventMonitorRect);
  // Version 35 has no rectangle here. Reading one anyway would take testReportRect's object and
  // put the rest out of step.
  if (version >= 36) getRect(a, alertMonitorRect);
  getRect(a, testReportRect);
  testReportSetting = getLong(a);
  serviceNetworkOption = getShort(a);
  unused45 = getShort(a);
  serviceNetworkOption2 = getShort(a);
  newChartChoice = getLong(a);
  getText(a, lastTemplateName);
  showChartCaptions = getShort(a);
  collectionService = getShort(a);
  {
    std::unique_ptr<VObject> scan(a.getObject(nullptr));
    // A null object in the file keeps the scan settings that the hook made in setDefaults.
    if (scan) scanSettings = std::move(scan);
  }
  displayChoice = getLong(a);
  unsigned char tester[SystemTestOptions::kBytes];
  // The block is decoded only when all its bytes were read, so a short file does not turn
  // uninitialised bytes into options.
  if (a.get(tester, sizeof tester)) systemTestOptions = SystemTestOptions::decode(tester);
  unsigned char ranking[SystemStops::kBytes];
  if (a.get(ranking, sizeof ranking)) systemStops = SystemStops::decode(ranking);
  unsigned char colors[64];
  if (a.get(colors, sizeof colors)) {
    // Sixteen colours of four bytes each fill the 64-byte block; colour 3, for instance, starts at
    // byte 12.
    for (size_t i = 0; i < 16; ++i) customColors[i] = get32(&colors[i * 4]);
  }
  portfolioExchange = getShort(a);
  for (char& c : secMaintOptions) c = getChar(a);
  for (int16_t& c : clipboardOptions) c = getShort(a);
  clipboardCopies = getLong(a);
  a.getObject(&defaultGroupFile);
  securitySortOrder = getLong(a);
  // This checkpoint has to stand before the version 35 return, or a cut-off file of that version
  // would be reported as good.
  if (a.failed()) return defaults(ReadResult::Damaged);

  if (version == 35) {
    // The file ends here; the data CD's prompt was not shown yet.
    cdAdvertDue = 0;
    return ReadResult::Version35;
  }

  gridFlag4 = getShort(a);
  intradaySpaces = clamp(getLong(a), 0, 500);
  // The flag is read only to step over it; intradayFlag starts at 0 after every read, whatever the
  // file holds.
  if (version >= 39) getChar(a);
  intradayFlag = 0;
  const int32_t day = getLong(a);
  // Up to version 38 the field used other values: 5173 becomes 0 and anything else becomes 2. From
  // version 39 the number is taken as it is.
  tradingDay = version <= 38 ? (day == kOldOwnTradingDay ? 0 : 2) : day;
  tradingStart = getLong(a);
  tradingClose = getLong(a);
  if (version >= 39) {
    for (int16_t& v : intradayValues) v = getShort(a);
  }
  intradayTimeZone = getLong(a);
  unused76 = getLong(a);
  unused77 = getLong(a);
  volumeMultiplier = getLong(a);
  // A stored 0 becomes 1, not the default of 100.
  if (volumeMultiplier == 0) volumeMultiplier = 1;
  recalcEveryTick = getShort(a);
  getLong(a);
  newChartOption = getLong(a);
  // The range matches the three entries of presets, so the index can be used on the array
  // directly.
  presetIndex = clamp(getLong(a), 0, 2);
  for (ChartPreset& p : presets) {
    p.period = getLong(a);
    p.barInterval = getLong(a);
    p.value1 = getLong(a);
    p.value2 = getLong(a);
  }
  gainersText = static_cast<uint32_t>(getLong(a));
  losersText = static_cast<uint32_t>(getLong(a));
  gainersBack = static_cast<uint32_t>(getLong(a));
  // Before version 38 the file goes straight from gainersBack to neutralText, and the two other
  // backgrounds stay white.
  if (version >= 38) {
    losersBack = static_cast<uint32_t>(getLong(a));
    neutralBack = static_cast<uint32_t>(getLong(a));
  }
  neutralText = static_cast<uint32_t>(getLong(a));
  updateInterval = clamp(getLong(a), 1, 1000);
  rankingCount = clamp(getLong(a), 1, 100);
  a.getObject(&pagerProgram);
  getText(a, pagerSubscriber);
  getText(a, pagerTemplate);
  showSplash = getChar(a);
  promptRemoveWindow = getChar(a);
  getText(a, realtimeService);
  getText(a, eodService);
  startupAction = getLong(a);
  getText(a, lastWorkspace);
  a.getObject(&openWorkspaces);
  // The password waits in a local until the whole file has proved readable, and only then reaches
  // mailPassword.
  std::string storedPassword;
  if (version >= 40) {
    getText(a, mailAddress);
    getText(a, mailProfile);
    VString p;
    getText(a, p);
    storedPassword = p.str();
  }
  // The tail grew by version: mail fields from 40, the CD prompt's three fields from 41,
  // cdFileSeen from 42. A new field belongs behind these, with its own version test.
  if (version >= 41) {
    cdAdvertDue = getShort(a);
    cdAdvertShowCount = getLong(a);
    cdAdvertLastShown = static_cast<DateValue>(getLong(a));
  }
  if (version >= 42) cdFileSeen = getShort(a);
  // Damage found this late still discards everything read so far, so no half-read settings remain.
  if (a.failed()) return defaults(ReadResult::Damaged);

  // An older file may hold the password in clear: it is taken as it is and
  // protected at the next write.
  if (platform::secret::isProtected(storedPassword)) {
    // A password that cannot be unprotected does not fail the read: it is left empty,
    // passwordError receives the reason, and the other settings are kept.
    if (!platform::secret::unprotect(storedPassword, &mailPassword, &passwordError)) mailPassword.clear();
  } else {
    mailPassword = storedPassword;
  }
  return ReadResult::Read;
}

// Writes the newest version only, in the order read() expects. error may be null; when given, it
// receives the reason for a false result.
bool ProgramSettings::write(const std::string& path, const VPathString& programDir, std::string* error,
                            const std::function<void()>& afterOptions) const {
  auto failWith = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::string protectedPassword;
  if (!mailPassword.empty()) {
    std::string why;
    // Protection comes before openWrite, so a failure here returns without the file having been
    // opened, and the password is never written in clear instead.
    if (!platform::secret::protect(mailPassword, &protectedPassword, &why)) {
      return failWith("the mail password cannot be protected: " + why);
    }
  }
  VArchiver a;
  if (!a.openWrite(path)) return failWith(a.errorMessage().empty() ? "cannot create '" + path + "'" : a.errorMessage());
  putLong(a, kSettingsTag);
  putLong(a, kSettingsVersion);
  // The caller's directory goes into the header, not writtenIn, and the next read() compares it
  // with its own. The copy is there because putObject takes a pointer to a non-const object.
  VPathString dir = programDir;
  a.putObject(&dir, 0);
  for (const VPathString* d : {&dataDirectory, &chartTemplateDirectory, &chartDirectory, &workspaceDirectory,
                               &logDirectory, &scriptDirectory}) {
    putText(a, *d);
  }
  for (int i = 0; i < 4; ++i) putLong(a, 1);
  putShort(a, toolsHidden);
  for (int i = 0; i < 2; ++i) putLong(a, 1);
  // The cast only carries the colour's 32 bits through the signed overload; read() casts them
  // back.
  for (uint32_t c : chartColors) putLong(a, static_cast<int32_t>(c));
  putLong(a, learningModeOff);
  putLong(a, loadFirstRangeMode);
  putLong(a, loadFirstRangeCount);
  putLong(a, loadSecondRangeMode);
  putLong(a, loadSecondRangeCount);
  putLong(a, loadCount);
  for (int32_t k : gridKind) putLong(a, k);
  for (int16_t f : gridFlags) putShort(a, f);
  putLong(a, startCounter);
  putShort(a, frameMaximized);
  putRect(a, savedRect);
  putRect(a, eventMonitorRect);
  putRect(a, alertMonitorRect);
  putRect(a, testReportRect);
  putLong(a, testReportSetting);
  putShort(a, serviceNetworkOption);
  putShort(a, unused45);
  putShort(a, serviceNetworkOption2);
  putLong(a, newChartChoice);
  putText(a, lastTemplateName);
  putShort(a, showChartCaptions);
  putShort(a, collectionService);
  putScan(a, scanSettings.get());
  putLong(a, displayChoice);
  const auto tester = systemTestOptions.encode();
  a.put(tester.data(), tester.size());
  const auto ranking = systemStops.encode();
  a.put(ranking.data(), ranking.size());
  unsigned char colors[64];
  for (size_t i = 0; i < 16; ++i) put32(&colors[i * 4], customColors[i]);
  a.put(colors, sizeof colors);
  putShort(a, portfolioExchange);
  for (char c : secMaintOptions) a << c;
  for (int16_t c : clipboardOptions) putShort(a, c);
  putLong(a, clipboardCopies);
  putText(a, defaultGroupFile);
  // An unset sort order is stored as 0, so after a write and a read it comes back as set, with the
  // value 0.
  putLong(a, securitySortOrder.value_or(0));
  putShort(a, gridFlag4);
  putLong(a, intradaySpaces);
  a << intradayFlag;
  putLong(a, tradingDay);
  putLong(a, tradingStart);
  putLong(a, tradingClose);
  for (int16_t v : intradayValues) putShort(a, v);
  putLong(a, intradayTimeZone);
  putLong(a, unused76);
  putLong(a, unused77);
  putLong(a, volumeMultiplier);
  putShort(a, recalcEveryTick);
  putLong(a, 1);
  putLong(a, newChartOption);
  putLong(a, presetIndex);
  for (const ChartPreset& p : presets) {
    putLong(a, p.period);
    putLong(a, p.barInterval);
    putLong(a, p.value1);
    putLong(a, p.value2);
  }
  // The three backgrounds stand between the second and the last text colour, the order in which
  // read() takes them from version 38 on.
  for (uint32_t c : {gainersText, losersText, gainersBack, losersBack, neutralBack, neutralText}) {
    putLong(a, static_cast<int32_t>(c));
  }
  putLong(a, updateInterval);
  putLong(a, rankingCount);
  putText(a, pagerProgram);
  putText(a, pagerSubscriber);
  putText(a, pagerTemplate);
  a << showSplash;
  a << promptRemoveWindow;
  // The callback runs in the middle of the sequence, just before the service names. It is not
  // called when protecting the password or opening the file fails, but a failure found by close()
  // comes after it has run.
  if (afterOptions) afterOptions();
  putText(a, realtimeService);
  putText(a, eodService);
  putLong(a, startupAction);
  putText(a, lastWorkspace);
  a.putObject(const_cast<VOrdCollect*>(&openWorkspaces), 0);
  putText(a, mailAddress);
  putText(a, mailProfile);
  putText(a, VString(protectedPassword));
  putShort(a, cdAdvertDue);
  putLong(a, cdAdvertShowCount);
  putLong(a, static_cast<int32_t>(cdAdvertLastShown));
  putShort(a, cdFileSeen);
  // The single writes above are not checked; close() is where a failed write is noticed.
  if (!a.close()) return failWith(a.errorMessage().empty() ? "cannot write '" + path + "'" : a.errorMessage());
  return true;
}

}  // namespace app

app::ProgramSettings appSettingsArchive;
// Another name for the archive's own field, so a change through either one is seen through both.
VPathString& appDataCdRoot = appSettingsArchive.dataCdRoot;

namespace {

std::string profileString(const std::string& section, const char* key, const char* fallback, size_t size) {
  // The call counts the terminator in the buffer's size, hence the extra byte: with size 2, a
  // value of up to two characters comes back whole. The returned count leaves the terminator out,
  // so resize cuts it off.
  std::string buf(size + 1, '\0');
  const DWORD n = GetPrivateProfileString(section.c_str(), key, fallback, buf.data(), static_cast<DWORD>(buf.size()),
                                          app::kMainSettingsFile);
  buf.resize(n);
  return buf;
}

// A data-service name: the program's section, else the symbol map's.
std::string serviceName(const std::string& section, const char* key) {
  std::string name = profileString(section, key, "", 128);
  if (name.empty()) name = profileString("SymbolMapTable", key, "", 128);
  return name;
}

}  // namespace

namespace app {

// The data CD: "<drive>:\<path>" from [CDData]; an empty drive is D, and
// both keys are written back then.
VPathString dataCdLocation() {
  const std::string drive = profileString("CDData", "CDDrive", "", 2);
  const std::string path = profileString("CDData", "CDDataPath", "data", 99);
  // A drive and leading separators are removed, because the result gets its own ":\". With CDDrive
  // "E:" and CDDataPath "\data", only the letter E is used and the result is "E:\data".
  std::string cdPath(platform::path::withoutDrive(path));
  while (!cdPath.empty() && platform::path::isSeparator(cdPath.front())) cdPath.erase(0, 1);
  const char letter = drive.empty() ? 'D' : drive[0];
  if (drive.empty()) {
    WritePrivateProfileString("CDData", "CDDrive", "D", kMainSettingsFile);
    WritePrivateProfileString("CDData", "CDDataPath", path.c_str(), kMainSettingsFile);
  }
  return VPathString(std::string(1, letter) + ":\\" + cdPath);
}

}  // namespace app

int ReadProgramSettings() {
  // The directory must be known first: read() compares it with the one stored in the file, and the
  // help path is built from it.
  if (g_appDir.isEmpty()) InitAppDirectory();
  app::ProgramSettings& s = appSettingsArchive;
  // The result is not needed here, since a failed read has already put defaults in place; the
  // function returns 1 either way.
  s.read(app::programFile(ConfigFileName()), g_appDir);

  const std::string section = app::applicationTitle();
  // The INI names replace those read from the settings file, even when both INI sections give an
  // empty name.
  s.realtimeService = serviceName(section, "RealtimeService");
  s.eodService = serviceName(section, "EODService");

  VPathString help(platform::path::join(g_appDir.view(), app::loadString(app::kIdsHelpDirectory)));
  help.buildPath(nullptr, nullptr, "zevhelp.hlp");
  s.helpFile = help;
  s.dataCdRoot = app::dataCdLocation();
  s.cdIndexSynced = static_cast<int32_t>(GetPrivateProfileInt("CDData", "CDIndexSynced", 0, app::kMainSettingsFile));
  return 1;
}

int WriteProgramSettings() {
  if (g_appDir.isEmpty()) InitAppDirectory();
  const app::ProgramSettings& s = appSettingsArchive;
  const std::string section = app::applicationTitle();
  const std::string path = app::programFile(ConfigFileName());
  std::string error;
  // The lambda stores the service names in the INI file, where ReadProgramSettings looks for them,
  // in addition to the copies in the archive.
  const bool ok = s.write(path, g_appDir, &error, [&] {
    WritePrivateProfileString(section.c_str(), "RealtimeService", s.realtimeService.gets(), app::kMainSettingsFile);
    WritePrivateProfileString(section.c_str(), "EODService", s.eodService.gets(), app::kMainSettingsFile);
  });
  if (!ok) {
    std::clog << "\nProgram settings not saved: " << error << "\n" << std::flush;
    // The user is told as well as the log, and FALSE goes back to the caller; the settings in
    // memory stay as they were, so saving can be tried again.
    MsgBoxCaptionId(48, nullptr, appTitleId, "The program settings could not be saved to '%s'.\r\n\r\n%s", path, error);
    return FALSE;
  }
  return TRUE;
}
