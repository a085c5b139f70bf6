#pragma once
// DownloadEvent: the kind that fetches new data unattended. It keeps which
// securities of which data directory to update and from which data
// service, with the service's opaque run-time block; its set-up is the data
// collection dialog and its run builds the download list and runs the
// download session. Both go through scheduler::DownloadWork, which the data
// collection installs: until then the edit says so and the run fails with a
// line in the Event Status Monitor. A run routes message boxes to the
// monitor for its whole length, on every way out.
//
// Record (tag 0x39839824, version 2, sub-version 2): the securities, the
// format, the group file, the directory, the service's name and network,
// the block's length and its bytes, the flags. Version 1 held a list of
// references in place of the first three (converted while a notice shows);
// a version-1 record of sub-version 0 names no service and takes the
// service list's current one, and below sub-version 2 the flags read as 1.
// After reading, bit 2 of the flags is set whenever bit 0 is. A block length
// that is negative or runs past the record's end is refused: the event
// then keeps no block.
#include <cstdint>
#include <string>
#include <vector>

#include "download/scheduler/events.h"
#include "platform/vcl/vpathstring.h"
#include "secdb/derived/securitygroup.h"

class DownloadEvent;
class VWindow;

namespace scheduler {

// The data collection's side of the kind.
class DownloadWork {
 public:
  virtual ~DownloadWork();
  // The data collection dialog over the event: 1 when the user accepted.
  virtual int16_t edit(VWindow* owner, DownloadEvent& event) = 0;
  // The download itself (message boxes are already quiet): 1 on success.
  virtual int16_t run(DownloadEvent& event) = 0;
  // The service list's current service, for records that name none.
  virtual void currentService(std::string& name, std::string& netName) = 0;
};

// Installs the work (null: none) and returns the previous one.
DownloadWork* setDownloadWork(DownloadWork* work);
DownloadWork* downloadWork();

constexpr unsigned kIdsConvertingDownload = 5334;

}  // namespace scheduler

VCL_SLOT(DownloadEvent);

class DownloadEvent : public BaseEvent {
  VCL_CLASS(DownloadEvent)

 public:
  static constexpr uint32_t kTag = 0x39839824;
  static constexpr int32_t kVersion = 2;
  static constexpr int32_t kSubVersion = 2;
  enum Flags : int32_t { UpdateSecurities = 0x01, NativeList = 0x04, NewsHeadlines = 0x08 };

  DownloadEvent();
  ~DownloadEvent() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;

  // No block, format 0, flags 5.
  void setDefaults();
  int16_t edit(VWindow* owner);
  int16_t run();

  // The run-time block (empty: none).
  const std::vector<uint8_t>& serviceData() const { return serviceData_; }
  int32_t serviceDataLength() const { return static_cast<int32_t>(serviceData_.size()); }
  // A new zero-filled block of n bytes (0: none).
  uint8_t* resizeServiceData(int32_t n);

  VPathString dataDirectory;
  int32_t downloadFlags = 5;
  std::string serviceName;
  std::string serviceNetwork;
  int16_t dataFormat = 0;
  VPathString groupFile;
  SecurityGroup securities;

 private:
  std::vector<uint8_t> serviceData_;
};
