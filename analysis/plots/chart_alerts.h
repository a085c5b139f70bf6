#pragma once
// The alert manager as the chart's formula plots reach it. The manager
// itself (its actions, their options, the alerts file and the check list of
// actions) belongs to the alert windows; it installs itself here once it
// exists. Without one installed, FindAlertConfig finds nothing and
// EditAlertActions answers 0: no action fires and none can be attached.
//
// The record handed to an action is ALERT_INFO, the alert windows' own
// record of one alert event; its texts live as long as the call to Fire.
#include <cstdint>
#include <functional>
#include <string>

namespace chartalerts {

struct ALERT_INFO {
  const char* actionText = nullptr;
  const char* alertType = nullptr;
  const char* dateText = nullptr;
  const char* description = nullptr;
  const char* details = nullptr;
  const char* name = nullptr;
  float price = 0.0f;
  int32_t volume = 0;
  const char* symbol = nullptr;
  const char* timeText = nullptr;
  const char* workspace = nullptr;
  float change = 0.0f;
};

// One alert action.
class CAlertConfig {
 public:
  static constexpr uint32_t OPTION_FIRE_ON_FIRST_CHECK = 1;  // bit 0
  virtual ~CAlertConfig() = default;
  // Performs the action for the event; nonzero when it is a one-shot
  // action that is to be detached from its source.
  virtual int32_t Fire(ALERT_INFO* event) = 0;
  uint32_t options = 0;
};

using HasAlertActionFn = int16_t (*)(int32_t id, void* source);
using SetAlertActionFn = void (*)(int32_t id, int16_t on, void* source);
using AlertEditedFn = void (*)(void* object);

// The program-wide alert manager.
class CAlertManager {
 public:
  virtual ~CAlertManager() = default;
  // The action with that id, or null.
  virtual CAlertConfig* FindAlertConfig(int32_t id) = 0;
  // The modal check list of actions for one alert source; saves the
  // alerts file afterwards; 1.
  virtual int32_t EditAlertActions(HasAlertActionFn has, SetAlertActionFn set, void* source,
                                   const char* sourceName, AlertEditedFn edited, void* object) = 0;
};

// The manager installed, or null; install(null) removes it.
CAlertManager* alertManager();
void installAlertManager(CAlertManager* manager);

// The path of the workspace that holds a chart window (the window of a
// plot's pane), empty when none does; the workspace manager installs it.
using WorkspaceNameFn = std::function<std::string(const void* window)>;
void installWorkspaceLookup(WorkspaceNameFn lookup);
std::string workspaceOf(const void* window);

}  // namespace chartalerts
