#pragma once
// The scheduled download's run and the data collection's side of the
// DownloadEvent kind (scheduler::DownloadWork), installed by the program.
//
// A run opens the list of the event's directory (the program's open list
// when it shows that directory, else one of its own), builds the download
// list in passes within the data service's record limit, runs the download
// session unattended with the event's run-time block, and hands new prices
// to the portfolio exchange. Its result is whether the session ended
// normally: a download that found nothing new is a success too; the
// exchange follows whether data came.
#include <cstdint>
#include <string>

#include "download/collection/requests.h"
#include "download/scheduler/download_event.h"

class SecurityList;
class ServiceList;

namespace collection {

constexpr unsigned kIdsLimitPassedEvent = 5416;
constexpr const char* kBuildingList = "Building download list...";
constexpr const char* kUpToDate = "All Securities are up to date.  No Download Executed.";

// The data service's terms as its module tells them; false (terms at their
// defaults) when the service or its module is missing.
bool queryServiceTerms(const std::string& serviceName, const std::string& netName, ServiceTerms& terms,
                       ServiceInfoRecord* record = nullptr);

// Gives the event the service's run-time block as its module sets it up
// (the data collection's OK in event mode): 1 done; a module that refuses
// the interface shows string 2119 and the event keeps its block; nothing
// happens without the service or its module.
int16_t prepareEventRunData(DownloadEvent& event, const std::string& serviceName, const std::string& netName);

// What a run did, for the tests.
struct EventRunTrace {
  int passes = 0;                           // download sessions run
  std::vector<std::vector<std::string>> requested;  // symbols per session
};
const EventRunTrace& lastEventRun();

// DownloadEvent::run's work: 1 on success.
int16_t runDownloadEvent(DownloadEvent& event);

class EventDownloadWork : public scheduler::DownloadWork {
 public:
  int16_t edit(VWindow* owner, DownloadEvent& event) override;
  int16_t run(DownloadEvent& event) override;
  void currentService(std::string& name, std::string& netName) override;
};

// Installs the program's one EventDownloadWork.
void installDownloadWork();

}  // namespace collection
