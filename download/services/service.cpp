/*
 * Reads and writes the data services as versioned archive records, finds the networks that the
 * modules in the directory offer, and binds a service's module for use. Building a ServiceList
 * with a directory loads the list file first and then enters each module found; the module reports
 * its networks through a plain callback, which adds or refreshes one Service for each. That
 * callback, the defaults of a new Service and the place of the speed key file all go through the
 * global list pointer, so it has to be set before loading starts. Opening a module for later use
 * is separate from discovery and fills a table that the caller hands back to be closed.
 */
#include "download/services/service.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/crypto/secret.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/module.h"
#include "platform/win32/profile.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

VCL_REGISTER(SpeedKey, VObject);
VCL_REGISTER(Service, VObject);
VCL_REGISTER(ServiceList, VObject);

namespace {

constexpr UINT kIdsServicesCaption = 2117;
constexpr UINT kIdsOldList = 2118;
constexpr UINT kIdsRefused = 2119;
constexpr UINT kIdsEntryMissing = 2120;
constexpr UINT kIdsPasswordLost = 2116;
constexpr UINT kIdsModemInit = 2300;
constexpr UINT kIdsDialPrefix = 2301;
constexpr UINT kIdsHangup = 2302;
// The next three texts are the entry names in speedkey.ini; keyName puts the key's index into
// them. Changing the texts would leave the entries of existing files unread.
constexpr UINT kIdsKeyLabel = 6001;
constexpr UINT kIdsKeySecond = 6002;
constexpr UINT kIdsKeyThird = 6003;
constexpr MsgBoxStyle kExclamation = 0x30;

// Not owned here: set by the constructor that takes a directory, switched for a while by
// discoverModules, and reset by the destructor of the list it points to.
ServiceList* g_list = nullptr;
std::string g_speedKeyFolder;

// Texts and paths travel as whole archive objects of their own class, so a field written with
// putText must be read with getText, and one written with putPath with getPath.
void putText(VArchiver& a, const std::string& s) {
  VString v(s);
  a.putObject(&v);
}
std::string getText(VArchiver& a) {
  VString v;
  a.getObject(&v);
  return v.str();
}
void putPath(VArchiver& a, const std::string& s) {
  VPathString v(s);
  a.putObject(&v);
}
std::string getPath(VArchiver& a) {
  VPathString v;
  a.getObject(&v);
  return v.str();
}

// The readers start from 0, so an extraction that stores nothing yields 0 rather than an undefined
// value. The type of each reader has to match the type that was written, as the archive is read
// strictly in sequence.
int16_t readShort(VArchiver& a) {
  int16_t v = 0;
  a >> v;
  return v;
}
uint16_t readUShort(VArchiver& a) {
  uint16_t v = 0;
  a >> v;
  return v;
}
int32_t readLong(VArchiver& a) {
  int32_t v = 0;
  a >> v;
  return v;
}

std::string keyName(UINT id, int index) {
  return app::formatMessage(app::idText(id), {app::fmt::arg(index)}, 64);
}

// Maps the module's parity code to the letter a Service keeps: code 2 gives 'O', while 7 or -1 is
// outside the table and leaves the letter passed as keep.
char parityOfCode(int32_t code, char keep) {
  static const char kParity[] = {'N', 'E', 'O', 'M', 'S'};
  return code >= 0 && code < 5 ? kParity[code] : keep;
}

// Ignores the case of the ending, so "FEED.DSM" passes as well. The lambda takes unsigned char
// because tolower is undefined for negative char values.
bool endsWithDsm(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".dsm";
}

}  // namespace

// ----- SpeedKey ----------------------------------------------------------------------------------

void SpeedKey::putTo(VArchiver& a) {
  // The order of tag, two version numbers, label, text and secondKey is the file format; getFrom
  // reads the same sequence and drops both version numbers.
  a << kTag << int32_t{1} << int32_t{0};
  putText(a, label);
  putText(a, text);
  a << secondKey;
}

void SpeedKey::getFrom(VArchiver& a) {
  // With a foreign tag the key keeps its present values, and only the tag has been consumed from
  // the archive.
  if (static_cast<uint32_t>(readLong(a)) != kTag) return;
  readLong(a);
  readLong(a);
  label = getText(a);
  text = getText(a);
  secondKey = readShort(a);
}

// ----- Service -----------------------------------------------------------------------------------

Service::Service() { setDefaults(nullptr); }

// Leaves name, phoneNumber, userId, password and serviceId alone but clears netName, moduleFile
// and fromModule, so a caller must set those three afterwards, as addNet does.
void Service::setDefaults(const ServiceList* list) {
  // The constructor passes null, so a Service built while a list is registered starts with that
  // list's line settings, and with the built-in ones below otherwise.
  if (!list) list = ServiceList::theList();
  netName.clear();
  moduleFile.clear();
  beepOnConnect = 1;
  redialOnBusy = 1;
  fromModule = 0;
  moduleFlag = 0;
  downloadMode = 1;
  connectionType = 1;
  connectTimeout = 45;
  scaleCode = 3;
  if (list) {
    parity = list->parity;
    baudRate = list->baudRate;
    port = static_cast<uint16_t>(list->port);
    dataBits = static_cast<uint16_t>(list->dataBits);
    stopBits = static_cast<uint16_t>(list->stopBits);
    flowControl = static_cast<uint16_t>(list->flowControl);
  } else {
    parity = 'N';
    baudRate = 2400;
    port = 1;
    dataBits = 8;
    stopBits = 0;
    flowControl = 0;
  }
  lineOption1 = lineOption2 = 0;
  modemInit = app::idText(kIdsModemInit);
  dialPrefix = app::idText(kIdsDialPrefix);
  dialSuffix.clear();
  hangupString = app::idText(kIdsHangup);
  dtrHangup = 1;
  modemDefaultMode = 1;
  modemNoCompression = modemNormalMode = modemAutoReliable = 0;
  modemReset = 1;
  modemDcdOn = modemCarrierTime = 0;
  fontName = "MS Sans Serif";
  emulation = 1;
  terminalFontMode = 2;
  termOptionA = 1;
  termOptionB = 0;
  termOptionC = 0;
  termOptionD = 1;
  speedKeys = {};
  selectOption = 0;
}

// The joined text can be equal for different pairs: "A B" with "C" and "A" with "B C" both give "A
// B C". This is an order for sorting; find compares the two names separately.
int Service::compareKey(const Service* other) const {
  if (!other) return 0;
  const std::string a = name + " " + netName, b = other->name + " " + other->netName;
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Counts from the first to the last character that is not a blank, with inner blanks included: "
// 555 1234 " runs from position 1 to 8 and gives 8. A text of blanks, or an empty one, gives 0.
int Service::phoneDigitsLength() const {
  const size_t first = phoneNumber.find_first_not_of(' ');
  if (first == std::string::npos) return 0;
  const size_t last = phoneNumber.find_last_not_of(' ');
  return static_cast<int>(last - first + 1);
}

// Index 1 is array element 0 and index 10 is element 9. Callers with an unchecked index must test
// for null.
SpeedKey* Service::speedKey(int index) {
  return index >= 1 && index <= kSpeedKeys ? &speedKeys[static_cast<size_t>(index - 1)] : nullptr;
}
const SpeedKey* Service::speedKey(int index) const {
  return index >= 1 && index <= kSpeedKeys ? &speedKeys[static_cast<size_t>(index - 1)] : nullptr;
}

void Service::setSpeedKeyFolder(const std::string& folder) { g_speedKeyFolder = folder; }

// A folder set explicitly wins, then the directory of the registered list, then the program
// directory. The choice is made anew at each call, so it follows changes of the folder or the
// list.
std::string Service::speedKeyFile() {
  if (!g_speedKeyFolder.empty()) return g_speedKeyFolder + "/speedkey.ini";
  if (ServiceList* l = ServiceList::theList(); l && !l->directory().empty()) return l->directory() + "/speedkey.ini";
  return app::programFile("speedkey.ini");
}

// The section is the service's name without netName, so services that differ only in their network
// share one set of keys. The name must therefore be set before this is called.
void Service::readSpeedKeys() {
  const std::string file = speedKeyFile();
  for (int i = 1; i <= kSpeedKeys; ++i) {
    SpeedKey& k = *speedKey(i);
    char buf[256];
    GetPrivateProfileString(name.c_str(), keyName(kIdsKeyLabel, i).c_str(), "", buf, sizeof buf, file.c_str());
    k.label = buf;
    GetPrivateProfileString(name.c_str(), keyName(kIdsKeySecond, i).c_str(), "", buf, sizeof buf, file.c_str());
    // A key's text sits under one of two entry names, and which one holds it encodes secondKey. A
    // nonempty second entry wins; the third is looked up only when the second is empty or missing.
    if (buf[0]) {
      k.text = buf;
      k.secondKey = 1;
    } else {
      GetPrivateProfileString(name.c_str(), keyName(kIdsKeyThird, i).c_str(), "", buf, sizeof buf, file.c_str());
      k.text = buf;
      k.secondKey = 0;
    }
  }
}

// Writes both entries for each key, the unused one as an empty text. Without that, a key changed
// from secondKey 1 to 0 would still be found under its old second entry by readSpeedKeys.
void Service::writeSpeedKeys() const {
  const std::string file = speedKeyFile();
  for (int i = 1; i <= kSpeedKeys; ++i) {
    const SpeedKey& k = *speedKey(i);
    WritePrivateProfileString(name.c_str(), keyName(kIdsKeyLabel, i).c_str(), k.label.c_str(), file.c_str());
    WritePrivateProfileString(name.c_str(), keyName(kIdsKeySecond, i).c_str(), k.secondKey == 1 ? k.text.c_str() : "",
                              file.c_str());
    WritePrivateProfileString(name.c_str(), keyName(kIdsKeyThird, i).c_str(), k.secondKey == 1 ? "" : k.text.c_str(),
                              file.c_str());
  }
}

void Service::putTo(VArchiver& a) { putToVersion(a, kVersion, kSubVersion); }

// The order and width of the fields are the format, and each version test here must agree with the
// one in getFrom, or everything after it is read from the wrong place. For example, 2.3 has
// scaleCode and the keys inside the record, while 2.4 has scaleCode but keeps its keys in
// speedkey.ini.
void Service::putToVersion(VArchiver& a, int32_t v, int32_t s) {
  a << kTag << v << s;
  // Written as 32 bits although the member has 16; getFrom reads a long and narrows it.
  if (v >= 4) a << int32_t{selectOption};
  putText(a, name);
  putText(a, netName);
  putText(a, phoneNumber);
  putText(a, extraText1);
  putText(a, extraText2);
  putText(a, userId);
  std::string stored;
  if (!password.empty()) {
    std::string error;
    // Nothing is written when the key cannot be had: never the clear text.
    if (!platform::secret::protect(password, &stored, &error)) stored.clear();
  }
  putText(a, stored);
  putPath(a, moduleFile);
  a << beepOnConnect << redialOnBusy << fromModule << connectTimeout;
  if (v > 2 || (v == 2 && s > 2)) a << scaleCode;
  if (v > 4) a << moduleFlag << downloadMode << connectionType << serviceId;
  a << parity << port << baudRate << dataBits << stopBits << flowControl << lineOption1 << lineOption2;
  putText(a, modemInit);
  putText(a, dialPrefix);
  putText(a, dialSuffix);
  putText(a, hangupString);
  a << dtrHangup;
  putText(a, fontName);
  a << emulation << terminalFontMode << termOptionA << termOptionB << termOptionC << termOptionD;
  if (v >= 3)
    a << modemDefaultMode << modemNoCompression << modemNormalMode << modemAutoReliable << modemReset << modemDcdOn
      << modemCarrierTime;
  // Up to 2.3 the keys are part of the record. The collection borrows the addresses of the array
  // elements, so it is emptied with removeAll, which does not delete them; freeContents would be
  // wrong for members of this object.
  if (v < 2 || (v == 2 && s <= 3)) {
    VOrdCollect keys;
    for (SpeedKey& k : speedKeys) keys.add(&k);
    a.putObject(&keys);
    keys.removeAll();
  } else if (!fromModule) {
    writeSpeedKeys();
  }
  if (v == 2 && s == 1) a << legacyWord;
}

void Service::getFrom(VArchiver& a) {
  // A record with a foreign tag leaves the service with the values it had, usually the defaults of
  // its constructor.
  if (static_cast<uint32_t>(readLong(a)) != kTag) return;
  // Version comes before subversion in the file. Separate declarators are evaluated from left to
  // right, so this order is certain; as arguments of one call it would not be.
  const int32_t v = readLong(a), s = readLong(a);
  selectOption = v >= 4 ? static_cast<int16_t>(readLong(a)) : 0;
  name = getText(a);
  netName = getText(a);
  phoneNumber = getText(a);
  extraText1 = getText(a);
  extraText2 = getText(a);
  userId = getText(a);
  const std::string stored = getText(a);
  password.clear();
  passwordLost = false;
  if (platform::secret::isProtected(stored)) {
    std::string clear, error;
    if (platform::secret::unprotect(stored, &clear, &error)) {
      password = clear;
    } else {
      // The rest of the record is still read after the message, so one lost password does not cost
      // the other fields or the services that follow.
      passwordLost = true;
      MsgBoxIds(kExclamation, nullptr, kIdsServicesCaption, kIdsPasswordLost, name.c_str(), error.c_str());
    }
  } else {
    password = stored;  // an older file's clear value: protected at the next save
  }
  moduleFile = getPath(a);
  beepOnConnect = readShort(a);
  redialOnBusy = readShort(a);
  fromModule = readShort(a);
  connectTimeout = readLong(a);
  // Records before 2.3 carry no scaleCode and get 1, not the 3 that setDefaults gives a new
  // service.
  scaleCode = (v > 2 || (v == 2 && s > 2)) ? readLong(a) : 1;
  if (v > 4) {
    moduleFlag = readShort(a);
    downloadMode = readLong(a);
    connectionType = readLong(a);
    serviceId = readLong(a);
  } else {
    // Records before version 5 lack these four values. They are set outright, so the result does
    // not depend on what the object held before.
    moduleFlag = 0;
    downloadMode = 1;
    connectionType = 1;
    serviceId = 1;
  }
  a >> parity;
  port = readUShort(a);
  baudRate = readLong(a);
  dataBits = readUShort(a);
  stopBits = readUShort(a);
  flowControl = readUShort(a);
  lineOption1 = readShort(a);
  lineOption2 = readShort(a);
  modemInit = getText(a);
  dialPrefix = getText(a);
  dialSuffix = getText(a);
  hangupString = getText(a);
  dtrHangup = readShort(a);
  fontName = getText(a);
  emulation = readUShort(a);
  terminalFontMode = readUShort(a);
  termOptionA = readShort(a);
  termOptionB = readShort(a);
  termOptionC = readShort(a);
  termOptionD = readShort(a);
  if (v >= 3) {
    modemDefaultMode = readShort(a);
    modemNoCompression = readShort(a);
    modemNormalMode = readShort(a);
    modemAutoReliable = readShort(a);
    modemReset = readShort(a);
    modemDcdOn = readShort(a);
    modemCarrierTime = readShort(a);
  } else {
    modemDefaultMode = 1;
    modemNoCompression = modemNormalMode = modemAutoReliable = 0;
    modemReset = 1;
    modemDcdOn = modemCarrierTime = 0;
  }
  // Clears keys left from earlier use; a service that came from a module ends with this empty set
  // when its record is 2.4 or later.
  speedKeys = {};
  if (v < 2 || (v == 2 && s <= 3)) {
    // The keys read are objects on the heap: up to ten are copied into the array, entries of
    // another class are skipped and leave their slot empty, and freeContents then deletes the
    // originals.
    VOrdCollect keys;
    a.getObject(&keys);
    for (uint32_t i = 0; i < keys.count() && i < static_cast<uint32_t>(kSpeedKeys); ++i)
      if (auto* k = dynamic_cast<SpeedKey*>(keys.at(i))) speedKeys[i] = *k;
    keys.freeContents();
  } else if (!fromModule) {
    readSpeedKeys();
  }
  legacyWord = (v == 2 && s == 1) ? readShort(a) : 0;
}

// ----- the loader --------------------------------------------------------------------------------

void closeServiceModule(ServiceModuleTable* table) {
  // A table that is null or not in use is ignored, and the table is reset at the end, so closing
  // twice does no harm. ServiceExit has to run before FreeLibrary because its code lives in the
  // library.
  if (!table || !table->library) return;
  if (table->ServiceExit) table->ServiceExit();
  FreeLibrary(table->library);
  *table = ServiceModuleTable{};
}

int16_t openServiceModule(const std::string& directory, const Service* service, ServiceModuleTable* table) {
  if (!table || !service) return 0;
  // A table that already holds a library is bound and entered again without loading; the name
  // check and the load apply to an empty table.
  if (!table->library) {
    // A module is a file of the program directory itself: a name from the
    // list file never reaches a library elsewhere.
    const std::string& name = service->moduleFile;
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) return 0;
    const std::string file = directory.empty() ? app::programFile(name) : directory + "/" + name;
    table->library = LoadLibrary(file.c_str());
    if (!table->library) return 0;
  }
  HMODULE m = table->library;
  table->ServiceEntry = procAddress<DsmServiceEntry>(m, "ServiceEntry");
  table->ServiceExit = procAddress<DsmServiceExit>(m, "ServiceExit");
  table->ServiceInfo = procAddress<DsmServiceInfo>(m, "ServiceInfo");
  table->ServiceRuntimeSetup = procAddress<DsmServiceRuntimeSetup>(m, "ServiceRuntimeSetup");
  table->BeginDownload = procAddress<DsmBeginDownload>(m, "BeginDownload");
  table->EndDownload = procAddress<DsmEndDownload>(m, "EndDownload");
  table->ServiceReceive = procAddress<DsmServiceReceive>(m, "ServiceReceive");
  table->GetNumberNewsHeaders = procAddress<DsmGetNumberNewsHeaders>(m, "GetNumberNewsHeaders");
  table->GetNewsHeadlineLen = procAddress<DsmGetNewsHeadlineLen>(m, "GetNewsHeadlineLen");
  table->GetNewsHeadline = procAddress<DsmGetNewsHeadline>(m, "GetNewsHeadline");
  table->GetHeadlineStoryKey = procAddress<DsmGetHeadlineStoryKey>(m, "GetHeadlineStoryKey");
  table->GetProperty = procAddress<DsmGetProperty>(m, "GetProperty");
  table->GetSocketAddress = procAddress<DsmGetSocketAddress>(m, "GetSocketAddress");
  table->ServiceAppData = procAddress<DsmServiceAppData>(m, "ServiceAppData");
  table->GetInformation = procAddress<DsmGetInformation>(m, "GetInformation");
  // Nine entry points are required. The four for news headlines, GetSocketAddress and
  // ServiceAppData are optional and may stay null in an open table, so callers must test them
  // before a call.
  const bool complete = table->ServiceEntry && table->ServiceExit && table->ServiceInfo && table->ServiceRuntimeSetup &&
                        table->BeginDownload && table->EndDownload && table->ServiceReceive && table->GetProperty &&
                        table->GetInformation;
  if (!complete) {
    MsgBoxIds(kExclamation, nullptr, kIdsServicesCaption, kIdsEntryMissing, service->name.c_str());
    // ServiceExit is not called here, since ServiceEntry has not run in this use.
    FreeLibrary(m);
    *table = ServiceModuleTable{};
    return 0;
  }
  int32_t major = 0, minor = 0;
  if (!table->ServiceEntry(kDsmInterfaceMajor, kDsmInterfaceMinor, &major, &minor)) {
    // A module that refuses the interface is still left through ServiceExit before it is freed, as
    // discoverModules does too. The table is then reset, so the caller has nothing to close.
    table->ServiceExit();
    // The module's version numbers are cut to their low 16 bits for the message: 65540 is shown as
    // 4.
    MsgBoxIds(kExclamation, nullptr, kIdsServicesCaption, kIdsRefused, service->name.c_str(),
              static_cast<int>(static_cast<int16_t>(major)), static_cast<int>(static_cast<int16_t>(minor)),
              kDsmInterfaceMajor, kDsmInterfaceMinor);
    FreeLibrary(m);
    *table = ServiceModuleTable{};
    return 0;
  }
  return 1;
}

// ----- ServiceList -------------------------------------------------------------------------------

ServiceList::ServiceList() = default;

// The pointer is set first because load creates Service objects, which ask theList for defaults
// and for the folder of speedkey.ini. Loading comes before discovery so that addNet finds the
// saved services and refreshes them instead of adding them again.
ServiceList::ServiceList(const std::string& directory) : directory_(directory) {
  g_list = this;
  load();
  discoverModules();
}

ServiceList::~ServiceList() {
  clear();
  // The test keeps the end of some other list, such as an empty one from the default constructor,
  // from taking away the registered one.
  if (g_list == this) g_list = nullptr;
}

ServiceList* ServiceList::theList() { return g_list; }

void ServiceList::clear() {
  services.freeContents();
  extraServices.freeContents();
}

std::string ServiceList::filePath() const {
  return directory_.empty() ? app::programFile(kFileName) : directory_ + "/" + kFileName;
}

// Fields must stay in the order load reads them. Writing the services also writes the speed keys
// of those not from a module, through Service::putTo. The result is false when the file cannot be
// opened, and otherwise what close reports.
bool ServiceList::save() {
  VArchiver a;
  if (!a.openWrite(filePath())) return false;
  a << kTag;
  putText(a, "BREVANT");
  a << kVersion << kSubVersion;
  a.putObject(&services);
  a.putObject(&extraServices);
  putText(a, currentName);
  putText(a, currentNetName);
  a << port << baudRate << parity << dataBits << stopBits << flowControl;
  return a.close();
}

void ServiceList::load() {
  const std::string path = filePath();
  std::error_code ec;
  // Without a file the list keeps its defaults and stays empty, as on a first start.
  if (!std::filesystem::exists(path, ec)) return;
  int32_t version = 0, sub = 0;
  {
    VArchiver a;
    if (!a.openRead(path)) return;
    if (static_cast<uint32_t>(readLong(a)) != kTag) return;
    // The text after the tag is read only to get past it; its content is not checked.
    getText(a);
    version = readLong(a);
    sub = readLong(a);
    if (version >= 2) {
      // The present services are deleted before the new ones are read, so pointers obtained
      // earlier from find or at are invalid after load.
      clear();
      a.getObject(&services);
      a.getObject(&extraServices);
      currentName = getText(a);
      currentNetName = getText(a);
      // The line settings were added with 2.1; a 2.0 list gets the built-in ones.
      if (version > 2 || (version == 2 && sub > 0)) {
        port = readShort(a);
        baudRate = readLong(a);
        a >> parity;
        dataBits = readShort(a);
        stopBits = readShort(a);
        flowControl = readShort(a);
      } else {
        port = 1;
        baudRate = 2400;
        parity = 'N';
        dataBits = 8;
        stopBits = 0;
        flowControl = 0;
      }
      if (a.failed()) {
        // A damaged list: what could not be read stays out.
        clear();
        currentName.clear();
        currentNetName.clear();
      }
      return;
    }
  }
  // Reached only for versions below 2. The archive went out of scope with the block above, so it
  // no longer uses the file when it is renamed.
  MsgBoxIds(kExclamation, nullptr, kIdsServicesCaption, kIdsOldList, static_cast<int>(version), static_cast<int>(sub),
            kVersion, kSubVersion);
  const std::string backup = directory_.empty() ? app::programFile(kBackupName) : directory_ + "/" + kBackupName;
  // An earlier backup is removed first to free the name. Errors go into ec and are not looked at,
  // so a missing backup is no obstacle.
  std::filesystem::remove(backup, ec);
  std::filesystem::rename(path, backup, ec);
}

// Works on a copy of the pointers: removeAll empties the collection without deleting the services,
// and they are added back in order. Pointers to services stay valid, but indexes passed to at may
// now mean another service. Services with equal keys keep their relative order.
void ServiceList::sortServices() {
  std::vector<VObject*> all;
  for (uint32_t i = 0; i < services.count(); ++i) all.push_back(services.at(i));
  std::stable_sort(all.begin(), all.end(), [](VObject* a, VObject* b) {
    return static_cast<Service*>(a)->compareKey(static_cast<Service*>(b)) < 0;
  });
  services.removeAll();
  for (VObject* o : all) services.add(o);
}

// Both names must match exactly, including case; the first match is returned, or null.
Service* ServiceList::find(const std::string& name, const std::string& netName) const {
  for (uint32_t i = 0; i < services.count(); ++i) {
    auto* s = static_cast<Service*>(services.at(i));
    if (s->name == name && s->netName == netName) return s;
  }
  return nullptr;
}

Service* ServiceList::at(uint32_t index) const {
  return index < services.count() ? static_cast<Service*>(services.at(index)) : nullptr;
}

// Changes the services in both collections but not the list's own port, which new services take in
// setDefaults.
void ServiceList::setPortAll(uint16_t p) {
  for (VOrdCollect* c : {&services, &extraServices})
    for (uint32_t i = 0; i < c->count(); ++i) static_cast<Service*>(c->at(i))->port = p;
}

// These four read and assign fields of appSettingsArchive in memory; nothing here writes the
// configuration out.
int16_t ServiceList::commDefaultsConfirmed() { return appSettingsArchive.serviceNetworkOption2; }
void ServiceList::setCommDefaultsConfirmed(int16_t on) { appSettingsArchive.serviceNetworkOption2 = on; }
int16_t ServiceList::collectionNoticePending() { return appSettingsArchive.serviceNetworkOption; }
void ServiceList::setCollectionNoticePending(int16_t on) { appSettingsArchive.serviceNetworkOption = on; }

// The module's callback type has no context argument, so the list is reached through g_list, which
// discoverModules points at the list being filled.
int32_t ServiceList::onServiceNet(const char* netName) {
  if (netName && g_list) g_list->addNet(netName);
  return 1;
}

// Returns 1 only for a newly added service. It depends on moduleServiceName, modulePath and
// discoveryInfo_, which discoverModules sets for the module at hand.
int16_t ServiceList::addNet(const char* net) {
  if (!net) return 0;
  Service* s = find(moduleServiceName, net);
  const bool created = s == nullptr;
  if (created) {
    s = new Service;
    s->setDefaults(this);
    s->name = moduleServiceName;
    s->netName = net;
    s->fromModule = 1;
    // Only the file name is kept, because openServiceModule rejects names with a path separator
    // and adds the directory itself.
    s->moduleFile = std::filesystem::path(modulePath).filename().string();
  }
  ServiceInfoRecord r{};
  if (discoveryInfo_) discoveryInfo_(moduleServiceName.c_str(), net, &r);
  // An existing service keeps its saved speed, while the module's mode, service number and line
  // format below replace the saved values at each discovery.
  if (created) s->baudRate = r.baudRate;
  // With modeBits 74, binary 1001010, the low three bits give mode 2, the next three give
  // connection type 1, and bit 6 gives flag 1.
  s->downloadMode = r.modeBits & 7;
  s->connectionType = (r.modeBits >> 3) & 7;
  s->moduleFlag = static_cast<int16_t>((r.modeBits >> 6) & 1);
  s->serviceId = r.serviceId;
  s->dataBits = static_cast<uint16_t>(r.dataBits);
  s->stopBits = static_cast<uint16_t>(r.stopBits);
  s->parity = parityOfCode(r.parity, s->parity);
  s->flowControl = r.flowControl ? 1 : 0;
  s->terminalFontMode = 1;
  if (created) {
    services.add(s);
    sortServices();
  }
  return created ? 1 : 0;
}

void ServiceList::discoverModules() {
  const std::string dir = directory_.empty() ? g_appDir.str() : directory_;
  std::vector<std::string> files;
  std::error_code ec;
  // An unreadable directory sets ec and yields no entries, so the method returns below without
  // saving.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file(ec) && endsWithDsm(e.path().filename().string())) files.push_back(e.path().string());
  if (files.empty()) return;
  // Directory order is unspecified; sorting makes the modules load in the same order each time.
  std::sort(files.begin(), files.end());
  ServiceList* previous = g_list;
  // Needed for the callback during discovery; afterwards the previous list is put back, or this
  // one stays if there was none.
  g_list = this;
  for (const std::string& file : files) {
    modulePath = file;
    HMODULE m = LoadLibrary(file.c_str());
    if (!m) continue;
    auto entry = procAddress<DsmServiceEntry>(m, "ServiceEntry");
    auto exitFn = procAddress<DsmServiceExit>(m, "ServiceExit");
    discoveryInfo_ = procAddress<DsmServiceInfo>(m, "ServiceInfo");
    auto nameFn = procAddress<DsmServiceName>(m, "ServiceName");
    if (entry) {
      int32_t major = 0, minor = 0;
      if (entry(kDsmInterfaceMajor, kDsmInterfaceMinor, &major, &minor)) {
        char buffer[100] = {};
        if (nameFn) nameFn(buffer, sizeof buffer);
        // Ends the text even if the module filled the whole buffer without a terminating NUL.
        buffer[sizeof buffer - 1] = 0;
        moduleServiceName = buffer;
        if (auto nets = procAddress<DsmEnumServiceNets>(m, "EnumServiceNets")) nets(&ServiceList::onServiceNet);
      } else {
        const std::string fileName = std::filesystem::path(file).filename().string();
        MsgBoxIds(kExclamation, nullptr, kIdsServicesCaption, kIdsRefused, fileName.c_str(), static_cast<int>(major),
                  static_cast<int>(minor), kDsmInterfaceMajor, kDsmInterfaceMinor);
      }
    }
    if (exitFn) exitFn();
    // The pointer leads into the library, so it is dropped before the library is freed; addNet
    // tests it for null.
    discoveryInfo_ = nullptr;
    FreeLibrary(m);
  }
  g_list = previous ? previous : this;
  // When no service is chosen yet, the first in sort order becomes the current one; an existing
  // choice is kept.
  if (!services.isEmpty() && currentName.empty()) {
    currentName = at(0)->name;
    currentNetName = at(0)->netName;
  }
  save();
}
