/*
 * Carries a download event's settings to and from an archive and hands its set-up and run to the
 * installed DownloadWork. putTo writes one layout, which getFrom must read in the same item order;
 * getFrom also takes older layouts and fills in what they lack. The worker is a single pointer
 * shared by edit, run and getFrom, so it has to be installed before a record that names no service
 * is read, or the service names come out empty.
 */
#include "download/scheduler/download_event.h"

#include "download/scheduler/event_support.h"
#include "download/scheduler/schedule.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vstring.h"
#include "shell/msgbox.h"

VCL_REGISTER(DownloadEvent, BaseEvent);

namespace scheduler {

namespace {
DownloadWork* g_work = nullptr;
}

DownloadWork::~DownloadWork() = default;

// Only the pointer changes hands: the previous worker is returned, not deleted, so its lifetime
// stays with the caller.
DownloadWork* setDownloadWork(DownloadWork* work) {
  DownloadWork* old = g_work;
  g_work = work;
  return old;
}

DownloadWork* downloadWork() { return g_work; }

}  // namespace scheduler

DownloadEvent::DownloadEvent() = default;
DownloadEvent::~DownloadEvent() = default;

void DownloadEvent::setDefaults() {
  serviceData_.clear();
  dataFormat = 0;
  downloadFlags = 5;
}

// Old contents are dropped, not kept. The pointer is null for n <= 0 and holds only until the
// block is next resized or read.
uint8_t* DownloadEvent::resizeServiceData(int32_t n) {
  serviceData_.assign(n > 0 ? static_cast<size_t>(n) : 0u, uint8_t{0});
  return serviceData_.empty() ? nullptr : serviceData_.data();
}

void DownloadEvent::putTo(VArchiver& a) {
  a << kTag << kVersion << kSubVersion;
  a.putObject(&securities);
  a << dataFormat;
  a.putObject(&groupFile);
  a.putObject(&dataDirectory);
  VString name(serviceName.c_str()), net(serviceNetwork.c_str());
  a.putObject(&name);
  a.putObject(&net);
  a << serviceDataLength();
  // No block follows a zero length; getFrom relies on this and looks for one only when the length
  // is not 0.
  if (!serviceData_.empty()) a.put(serviceData_.data(), serviceData_.size());
  a << downloadFlags;
}

void DownloadEvent::getFrom(VArchiver& a) {
  if (!readTag(a, kTag)) return;
  int32_t version = 0, sub = 0;
  a >> version >> sub;
  if (version >= 2) {
    a.getObject(&securities);
    a >> dataFormat;
    a.getObject(&groupFile);
  } else {
    dataFormat = scheduler::convertReferences(a, securities, scheduler::kIdsConvertingDownload).dataFormat;
    groupFile = VPathString();
  }
  a.getObject(&dataDirectory);
  if (version >= 2 || sub > 0) {
    VString name, net;
    a.getObject(&name);
    a.getObject(&net);
    serviceName = name.str();
    serviceNetwork = net.str();
  } else if (scheduler::DownloadWork* work = scheduler::downloadWork()) {
    work->currentService(serviceName, serviceNetwork);
  } else {
    serviceName.clear();
    serviceNetwork.clear();
  }
  int32_t length = 0;
  a >> length;
  serviceData_.clear();
  if (length != 0) {
    // The length sizes an allocation: it must be the stored block's.
    const int64_t stored = a.nextBlockSize();
    if (length < 0 || stored != length || static_cast<uint64_t>(length) > a.remaining()) {
      // Stepping over the refused block keeps the archive in place for the flags that follow.
      if (stored >= 0) a.skipBlock();
    } else {
      serviceData_.resize(static_cast<size_t>(length));
      if (!a.get(serviceData_.data(), serviceData_.size())) serviceData_.clear();
    }
  }
  // Records without stored flags start from 1, which the last line turns into 5, the same value
  // setDefaults gives.
  downloadFlags = 1;
  if (version >= 2 || sub > 1) a >> downloadFlags;
  if (downloadFlags & UpdateSecurities) downloadFlags |= NativeList;
}

int16_t DownloadEvent::edit(VWindow* owner) {
  scheduler::DownloadWork* work = scheduler::downloadWork();
  if (!work) {
    MsgBoxText(48, owner, app::idText(scheduler::kIdsScheduler).c_str(), "%s",
               "The data download is not available in this version of the program.");
    return 0;
  }
  return work->edit(owner, *this);
}

int16_t DownloadEvent::run() {
  scheduler::QuietRun quiet;
  scheduler::DownloadWork* work = scheduler::downloadWork();
  if (!work) {
    scheduler::schedulerHost().logEventStatus("The data download is not available in this version of the program.", 1);
    return 0;
  }
  return work->run(*this);
}
