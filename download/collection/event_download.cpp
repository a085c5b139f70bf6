/*
 * Carries out a scheduled download and supplies the scheduler with the calls for editing and
 * running one. A run opens a list for the event's directory, asks the service module for its
 * terms, then alternates between building a pass of requests and running a session on it until
 * nothing is left over or a session fails. When the program's own open list serves the run, its
 * group filter and sort order are changed for that time and put back afterwards. Service modules
 * are opened for one query and closed again before the function returns.
 */
#include "download/collection/event_download.h"

#include <filesystem>
#include <memory>

#include "download/collection/data_collection_dlg.h"
#include "download/scheduler/schedule.h"
#include "download/services/service.h"
#include "download/session/download_dlg.h"
#include "platform/base/path.h"
#include "portfolio/foliodlg.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securitylist.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

namespace collection {

namespace {

EventRunTrace g_trace;

// The list of a run and what it changed of the program's open list.
struct EventList {
  SecurityList* list = nullptr;
  // Set when the run reads its own list; otherwise empty, and list points at the program's list,
  // which is not freed here.
  std::unique_ptr<SecurityList> own;
  std::string savedGroupFilter;
  bool shared = false;

  // Shares the program's list if the directory matches and either the format matches or the list
  // is not loaded yet. After a false return list may still be set, so the destructor also undoes
  // the filter change of a failed open.
  bool open(DownloadEvent& e) {
    const std::string dir = e.dataDirectory.str();
    SecurityList* program = appSecurityList;
    if (program && platform::path::equalNoCase(program->directory().view(), dir) &&
        (program->formatKind() == e.dataFormat || !program->isLoaded())) {
      if (!program->isLoaded()) {
        program->close(e.dataFormat ? e.dataFormat : program->formatKind());
        program->readIndex(nullptr);
      }
      // The filter's path must be taken before the next line clears it, since close() restores the
      // filter from this text.
      if (SecurityGroup* g = program->groupFilter()) savedGroupFilter = g->fullPath().str();
      program->setGroupFilter(nullptr, nullptr);
      list = program;
      shared = true;
    } else {
      own = std::make_unique<SecurityList>(dir.c_str(), e.dataFormat ? e.dataFormat : int16_t(kNativeFormat));
      own->readIndex(nullptr);
      list = own.get();
    }
    if (list->isLoaded() && !e.groupFile.str().empty()) {
      // Just the file name of the event's group file counts; it is looked up in the list's
      // directory. When it is absent there, the run goes on unfiltered.
      const std::string path = list->pathInDirectory(platform::path::fileName(e.groupFile.str()));
      std::error_code ec;
      if (std::filesystem::exists(path, ec)) list->setGroupFilter(platform::path::fileName(path).c_str(), list->directory().str().c_str());
    }
    return list->isLoaded() != 0;
  }

  void close() {
    // Makes a second call harmless: after an explicit close the destructor finds no list and
    // leaves the filter alone.
    if (!list) return;
    if (shared) {
      list->setGroupFilter(nullptr, nullptr);
      if (!savedGroupFilter.empty())
        list->setGroupFilter(platform::path::fileName(savedGroupFilter).c_str(), list->directory().str().c_str());
    }
    own.reset();
    list = nullptr;
  }
  ~EventList() { close(); }
};

// A symbol that fills its array has no terminator, so the length is bounded by the array.
std::string symbolOf(const DownloadRequest& r) { return std::string(r.symbol, strnlen(r.symbol, sizeof r.symbol)); }

}  // namespace

const EventRunTrace& lastEventRun() { return g_trace; }

bool queryServiceTerms(const std::string& serviceName, const std::string& netName, ServiceTerms& terms,
                       ServiceInfoRecord* record) {
  terms = ServiceTerms{};
  ServiceInfoRecord info{};
  // Cleared before the first possible failure, so the caller gets a zeroed record rather than
  // leftovers when false is returned.
  if (record) *record = info;
  ServiceList* services = ServiceList::theList();
  Service* service = services ? services->find(serviceName, netName) : nullptr;
  if (!service) return false;
  ServiceModuleTable table{};
  if (!openServiceModule(g_appDir.str(), service, &table)) return false;
  if (table.ServiceInfo) table.ServiceInfo(service->name.c_str(), service->netName.c_str(), &info);
  if (table.GetProperty) {
    // Either of two properties is enough to make fundamentals count as offered.
    terms.fundamentals = table.GetProperty(-1, 2) != 0 || table.GetProperty(-1, 3) != 0;
    terms.countUnits = table.GetProperty(-1, 1) != 0;
  }
  closeServiceModule(&table);
  terms.limit = info.unitLimit;
  if (record) *record = info;
  return true;
}

// The order matters: the module first states the size of its run-time block, the event makes room
// for it, and then the module fills it in place. When no block results, the set-up is skipped and
// the call still returns 1.
int16_t prepareEventRunData(DownloadEvent& e, const std::string& serviceName, const std::string& netName) {
  ServiceList* services = ServiceList::theList();
  Service* service = services ? services->find(serviceName, netName) : nullptr;
  if (!service) return 0;
  ServiceModuleTable table{};
  // A refused interface is told (2119) by the loader.
  if (!openServiceModule(g_appDir.str(), service, &table)) return 0;
  ServiceInfoRecord info{};
  table.ServiceInfo(service->name.c_str(), service->netName.c_str(), &info);
  uint8_t* block = e.resizeServiceData(info.runtimeSize);
  if (block) table.ServiceRuntimeSetup(service->serviceId, block);
  closeServiceModule(&table);
  return 1;
}

int16_t runDownloadEvent(DownloadEvent& e) {
  g_trace = EventRunTrace{};
  // Its destructor restores the program's group filter or frees the run's own list on each way out
  // of this function.
  EventList opened;
  if (!opened.open(e)) return 0;
  SecurityList& list = *opened.list;
  // A MetaStock folder read as the own format shows nothing: read it as one.
  if (list.count() == 0 && std::filesystem::exists(list.pathInDirectory("master"))) {
    list.close(2);
    list.readIndex(nullptr);
  }
  const Date today;
  ServiceTerms terms;
  // The result is not needed: without the service the terms keep their defaults and the session is
  // still attempted.
  queryServiceTerms(e.serviceName, e.serviceNetwork, terms);
  // Has to follow the same rule as buildEventPass, because overLimit below must agree with what
  // that function left out.
  const int32_t limit = (terms.limit > 0 && (e.downloadFlags & 0x01)) ? terms.limit : kNoLimit;

  // Passes continue by row index, so the order must stay fixed from the first pass to the last;
  // sorting in between would skip or repeat securities.
  const int32_t previousSort = list.sortKey();
  if (previousSort != SORT_BY_SYMBOL) list.setSortOrder(SORT_BY_SYMBOL);
  int16_t result = 1;
  int32_t start = 0;
  // With unit counting on, a limit of 100 and three securities of 60 units each, the first pass
  // takes row 0, reaches 180 and is over; the second starts at row 1 and reaches 120; the third
  // starts at row 2, stays at 60 and ends the loop.
  for (;;) {
    RequestList pass;
    {
      // The notice lives just for this block, so it is gone before a message or the session
      // appears.
      const std::unique_ptr<VWindow> board = scheduler::schedulerHost().showNotice(kBuildingList);
      pass = buildEventPass(list, e.securities, start, today, terms, e.downloadFlags);
    }
    const bool over = pass.overLimit(limit);
    if (over)
      MsgBoxIds(0x40, nullptr, appTitleId, kIdsLimitPassedEvent, static_cast<int>(limit), static_cast<int>(pass.total),
                static_cast<int>(limit));
    if (!pass.requests.empty()) {
      // These point into pass.requests, which must not grow or shrink while the session uses them.
      std::vector<DownloadRequest*> pointers;
      std::vector<std::string> symbols;
      for (DownloadRequest& r : pass.requests) {
        pointers.push_back(&r);
        symbols.push_back(symbolOf(r));
      }
      g_trace.requested.push_back(symbols);
      ++g_trace.passes;
      // The session runs inside the constructor, so its outcome can be read right after it.
      DownloadDlg session(scheduler::schedulerHost().owner(), &list, pointers.data(),
                          static_cast<int16_t>(pointers.size()),
                          e.serviceDataLength() ? const_cast<uint8_t*>(e.serviceData().data()) : nullptr,
                          e.serviceDataLength(), e.serviceName, e.serviceNetwork, e.downloadFlags);
      // The session's data-changed flag says whether prices came; whether
      // the run succeeded is whether the session ended normally.
      result = session.endedNormally() ? 1 : 0;
      // Done after each session, so prices of earlier passes reach the exchange even if a later
      // session fails.
      if (session.dataChanged && (e.downloadFlags & 0x01) && appSettingsArchive.portfolioExchange)
        FolioDlg::exchangeAfterDownload(list.directory().str().c_str());
    } else if (g_trace.passes == 0) {
      MsgBoxText(0x40, nullptr, app::idText(appTitleId).c_str(), "%s", kUpToDate);
      result = 1;
    }
    // An empty pass must end the loop even when over the limit: a single security larger than the
    // limit is never taken, and the start row would not advance.
    if (!result || !maintSwitches().loopPasses || !over || pass.requests.empty()) break;
    start = pass.next;
  }
  if (previousSort != SORT_BY_SYMBOL) list.setSortOrder(previousSort);
  return result;
}

int16_t EventDownloadWork::edit(VWindow* owner, DownloadEvent& e) {
  // The dialog runs modally in its constructor, so accepted is final on the next line. Without
  // acceptance the event's service names stay as they were.
  DataCollectionDlg dialog(owner, &e);
  if (!dialog.accepted) return 0;
  e.serviceName = dialog.serviceName;
  e.serviceNetwork = dialog.netName;
  return 1;
}

int16_t EventDownloadWork::run(DownloadEvent& e) { return runDownloadEvent(e); }

// Leaves both names untouched when there is no service list.
void EventDownloadWork::currentService(std::string& name, std::string& netName) {
  if (ServiceList* services = ServiceList::theList()) {
    name = services->currentName;
    netName = services->currentNetName;
  }
}

void installDownloadWork() {
  // Static because the scheduler keeps the pointer beyond this call; repeated calls install the
  // same object.
  static EventDownloadWork work;
  scheduler::setDownloadWork(&work);
}

}  // namespace collection
