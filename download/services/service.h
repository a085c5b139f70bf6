#pragma once
// Data services: one Service per network of a data vendor, reached through
// the vendor's module (download/services/dsm.h); the program's one
// ServiceList with the communication defaults and the current service,
// kept in "zev32.dir" in the program directory; the speed keys of services
// that did not come from a module, kept in "speedkey.ini" there; and the
// host's loader of a service's module.
//
// The password is never stored in clear: the archive holds it protected
// for the current user (platform/crypto/secret.h). A clear value of an
// older file is taken and protected at the next save; a protected value
// that does not decrypt (another user's key, a damaged file) leaves the
// password empty and says so.
#include <array>
#include <cstdint>
#include <string>

#include "download/services/dsm.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vordcollect.h"
#include "platform/win32/types.h"

class VArchiver;

VCL_SLOT(SpeedKey);
VCL_SLOT(Service);
VCL_SLOT(ServiceList);

class SpeedKey : public VObject {
  VCL_CLASS(SpeedKey)

 public:
  static constexpr uint32_t kTag = 0x67291932;
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;

  std::string label;
  std::string text;
  int16_t secondKey = 0;
};

class Service : public VObject {
  VCL_CLASS(Service)

 public:
  static constexpr uint32_t kTag = 0x67291932;
  static constexpr int32_t kVersion = 5;
  static constexpr int32_t kSubVersion = 5;
  static constexpr int kSpeedKeys = 10;

  Service();
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  // The record of an older version (the gates of getFrom, written the other
  // way round); putTo writes the current one.
  void putToVersion(VArchiver& archive, int32_t version, int32_t subVersion);

  // The defaults, with the line settings of the list (the one list when
  // null; the built-in ones without a list).
  void setDefaults(const class ServiceList* list = nullptr);
  // name + " " + netName compared as texts: 1, -1 or 0 (0 for null).
  int compareKey(const Service* other) const;
  int phoneDigitsLength() const;
  // Indexes 1..10; null outside.
  SpeedKey* speedKey(int index);
  const SpeedKey* speedKey(int index) const;
  // Where getFrom and putTo find "speedkey.ini" (the program directory).
  static void setSpeedKeyFolder(const std::string& folder);
  static std::string speedKeyFile();
  void readSpeedKeys();
  void writeSpeedKeys() const;

  std::string name, netName, phoneNumber, extraText1, extraText2, userId;
  std::string password;  // in clear in memory only
  std::string moduleFile;
  int16_t beepOnConnect = 1, redialOnBusy = 1, fromModule = 0, legacyWord = 0, moduleFlag = 0;
  int32_t downloadMode = 1, connectionType = 1, serviceId = 0, connectTimeout = 45, scaleCode = 3;
  char parity = 'N';
  int32_t baudRate = 2400;
  uint16_t port = 1, dataBits = 8, stopBits = 0, flowControl = 0;
  int16_t lineOption1 = 0, lineOption2 = 0;
  std::string modemInit, dialPrefix, dialSuffix, hangupString;
  int16_t dtrHangup = 1;
  int16_t modemDefaultMode = 1, modemNoCompression = 0, modemNormalMode = 0, modemAutoReliable = 0;
  int16_t modemReset = 1, modemDcdOn = 0, modemCarrierTime = 0;
  std::string fontName = "MS Sans Serif";
  uint16_t emulation = 1, terminalFontMode = 2;
  int16_t termOptionA = 1, termOptionB = 0, termOptionC = 0, termOptionD = 1;
  std::array<SpeedKey, kSpeedKeys> speedKeys;
  int16_t selectOption = 0;
  // Set by getFrom when the stored password could not be decrypted.
  bool passwordLost = false;
};

// The 16 slots of a bound module; all zero when not in use.
struct ServiceModuleTable {
  HMODULE library = nullptr;
  DsmServiceEntry ServiceEntry = nullptr;
  DsmServiceExit ServiceExit = nullptr;
  DsmServiceInfo ServiceInfo = nullptr;
  DsmServiceRuntimeSetup ServiceRuntimeSetup = nullptr;
  DsmBeginDownload BeginDownload = nullptr;
  DsmEndDownload EndDownload = nullptr;
  DsmServiceReceive ServiceReceive = nullptr;
  DsmGetNumberNewsHeaders GetNumberNewsHeaders = nullptr;
  DsmGetNewsHeadlineLen GetNewsHeadlineLen = nullptr;
  DsmGetNewsHeadline GetNewsHeadline = nullptr;
  DsmGetHeadlineStoryKey GetHeadlineStoryKey = nullptr;
  DsmGetProperty GetProperty = nullptr;
  DsmGetSocketAddress GetSocketAddress = nullptr;
  DsmServiceAppData ServiceAppData = nullptr;
  DsmGetInformation GetInformation = nullptr;
};
static_assert(sizeof(ServiceModuleTable) == 16 * sizeof(void*));

// Binds and enters the service's module from the directory: nonzero when it
// accepted the interface; the caller ends the use with closeServiceModule.
int16_t openServiceModule(const std::string& directory, const Service* service, ServiceModuleTable* table);
void closeServiceModule(ServiceModuleTable* table);

class ServiceList : public VObject {
  VCL_CLASS(ServiceList)

 public:
  static constexpr uint32_t kTag = 0x27281032;
  static constexpr int32_t kVersion = 2;
  static constexpr int32_t kSubVersion = 1;
  static constexpr const char* kFileName = "zev32.dir";
  static constexpr const char* kBackupName = "zev32bak.dir";

  // The empty list of the class registry (no files touched).
  ServiceList();
  // The program's one list: the defaults, then load and discoverModules in
  // the directory (the program directory).
  explicit ServiceList(const std::string& directory);
  ~ServiceList() override;
  // The one list; null before the main frame made it.
  static ServiceList* theList();

  void load();
  bool save();
  void discoverModules();

  Service* find(const std::string& name, const std::string& netName) const;
  Service* at(uint32_t index) const;
  uint32_t count() const { return services.count(); }
  int16_t addNet(const char* netName);
  void setPortAll(uint16_t port);
  // Kept in the program's configuration (Z32.CFG fields 46 and 44).
  static int16_t commDefaultsConfirmed();
  static void setCommDefaultsConfirmed(int16_t on);
  static int16_t collectionNoticePending();
  static void setCollectionNoticePending(int16_t on);

  const std::string& directory() const { return directory_; }
  std::string filePath() const;

  std::string moduleServiceName, modulePath;
  VOrdCollect extraServices, services;
  std::string currentName, currentNetName;
  char parity = 'N';
  int32_t baudRate = 2400;
  int16_t port = 1, dataBits = 8, stopBits = 0, flowControl = 0;

 private:
  void sortServices();
  void clear();
  static int32_t onServiceNet(const char* netName);

  std::string directory_;
  // The module under discovery.
  DsmServiceInfo discoveryInfo_ = nullptr;
};
