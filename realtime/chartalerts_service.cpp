#include "realtime/chartalerts_service.h"

#include <map>

#include "realtime/alertmanager.h"

namespace realtime {
namespace {

// A plot's handle on one action. It holds the id only and looks the action
// up when it fires, so an action deleted meanwhile fires nothing.
class ChartAction : public chartalerts::AlertAction {
 public:
  explicit ChartAction(uint32_t id) : id_(id) {}
  int32_t Fire(const ALERT_INFO* event) override {
    CAlertConfig* action = g_alertManager.FindAlertConfig(id_);
    return action ? action->Fire(event) : 0;
  }

 private:
  uint32_t id_;
};

// The plot's callbacks as the check list calls them.
struct PlotCallbacks {
  chartalerts::HasAlertActionFn has;
  chartalerts::SetAlertActionFn set;
  void* source;
};

int isOnForPlot(uint32_t id, void* context) {
  auto* c = static_cast<PlotCallbacks*>(context);
  return c->has ? c->has(static_cast<int32_t>(id), c->source) : 0;
}

void setForPlot(uint32_t id, int on, void* context) {
  auto* c = static_cast<PlotCallbacks*>(context);
  if (c->set) c->set(static_cast<int32_t>(id), static_cast<int16_t>(on != 0), c->source);
}

class ChartAlertService : public chartalerts::CAlertManager {
 public:
  chartalerts::AlertAction* FindAlertConfig(int32_t id) override {
    const uint32_t key = static_cast<uint32_t>(id);
    CAlertConfig* action = g_alertManager.FindAlertConfig(key);
    if (!action) return nullptr;
    ChartAction& handle = handles_.try_emplace(key, key).first->second;
    handle.options = action->m_options;
    return &handle;
  }

  int32_t EditAlertActions(chartalerts::HasAlertActionFn has, chartalerts::SetAlertActionFn set, void* source,
                           const char* sourceName, chartalerts::AlertEditedFn edited, void* object) override {
    PlotCallbacks callbacks{has, set, source};
    return g_alertManager.EditAlertActions(&isOnForPlot, &setForPlot, &callbacks, sourceName, edited, object);
  }

 private:
  // Handles stay put for the run: a plot may hold one across a pass.
  std::map<uint32_t, ChartAction> handles_;
};

}  // namespace

chartalerts::CAlertManager& chartAlertService() {
  static ChartAlertService service;
  return service;
}

void installChartAlertService() { chartalerts::installAlertManager(&chartAlertService()); }

void uninstallChartAlertService() {
  if (chartalerts::alertManager() == &chartAlertService()) chartalerts::installAlertManager(nullptr);
}

}  // namespace realtime
