#pragma once
// The alert manager as the chart's formula plots reach it. The manager
// itself (its actions, their options, the alerts file and the check list of
// actions) belongs to the alert windows, above this library; the program
// installs it here once the alerts are loaded. Without one installed,
// FindAlertConfig finds nothing and EditAlertActions answers 0: no action
// fires and none can be attached.
//
// The record handed to an action is ALERT_INFO, the alert windows' own
// record of one alert event; its texts live as long as the call to Fire.
#include <cstdint>
#include <functional>
#include <string>

#include "shell/alert_info.h"

namespace chartalerts {

// What a plot needs of one alert action: its options and its Fire.
class AlertAction {
 public:
  static constexpr uint32_t OPTION_FIRE_ON_FIRST_CHECK = 1;  // bit 0
  virtual ~AlertAction() = default;
  // Performs the action for the event; nonzero when it is a one-shot
  // action that is to be detached from its source.
  virtual int32_t Fire(const ALERT_INFO* event) = 0;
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
  virtual AlertAction* FindAlertConfig(int32_t id) = 0;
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
