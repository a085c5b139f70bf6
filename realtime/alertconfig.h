#pragma once
// Alert actions (the record a source fires with, ALERT_INFO, is in
// shell/alert_info.h): the base of
// every action kind (CAlertConfig: kind, name, id, options, disable flag and
// the block each action writes first into "ZEV32.LRT"), ids from names, and
// the fourteen text macros that message, e-mail, pager and program actions
// expand from the record.
//
// Ids: 1 is the built-in sound action and 2 the built-in message action
// (matched by the names of texts 7344 and 7343); any other action gets the
// first id above the byte-wise hash of its name that the manager does not
// hold. An id, once given, never changes.
//
// ExpandText copies its template character by character; "$(NAME)" with a
// known name (exact case, at most 79 characters between "$(" and ")"
// included) becomes the macro's value, anything else is copied literally.
// "$(NEWLINE)" ends a line: the call answers 0 and the next call goes on
// after it. Prices are shown as the security's cache entry asks (decimals
// or fractions), the default display without one.
#include <cstdint>

#include "platform/mfc/afx.h"
#include "shell/alert_info.h"

enum AlertActionKind : int32_t {
  kAlertNone = 0,
  kAlertSound = 1,
  kAlertMessage = 2,
  kAlertProgram = 3,
  kAlertPager = 4,
  kAlertEmail = 5,
};

namespace realtime {
constexpr uint32_t kAlertMagic = 0x1E93CA20u;
constexpr float kMissingValue = -32080.0f;
constexpr uint32_t kSoundActionId = 1;
constexpr uint32_t kMessageActionId = 2;
// The names of the built-in actions (language-module texts).
constexpr UINT kIdsMessageActionName = 7343;
constexpr UINT kIdsSoundActionName = 7344;
constexpr uint32_t kOptOnOpen = 0x1;
constexpr uint32_t kOptOnNewData = 0x10;
// The macro name buffer holds 80 characters with its zero.
constexpr int kMacroNameMax = 79;
constexpr int kMacroCount = 14;
constexpr int kMacroNewline = 6;
// What GetMacroIndex answers for a macro that is dropped.
constexpr int kMacroDropped = -2;

extern const char* const kMacroNames[kMacroCount];

// The price as text, in the display of the symbol's cache entry (none, or
// no entry: the default display).
CString formatAlertPrice(const char* symbol, double value);
// The built-in actions' names as the language module gives them.
CString builtinActionName(uint32_t id);
}  // namespace realtime

class CAlertConfig : public CObject {
  DECLARE_SERIAL(CAlertConfig)

 public:
  CAlertConfig() = default;
  CAlertConfig(int32_t kind, const char* name, uint32_t options, int32_t disable);
  ~CAlertConfig() override = default;

  void Serialize(CArchive& ar) override;
  // Nonzero when the user confirmed the action's property sheet.
  virtual int Edit();
  // Carries the action out; answers the disable flag (0 here).
  virtual int Fire(const ALERT_INFO* info);
  // The macro's index, or -1.
  virtual int GetMacroIndex(const char* name) const;

  void AssignId();
  uint32_t HashName() const;
  bool IsDeletable() const { return m_id != realtime::kSoundActionId && m_id != realtime::kMessageActionId; }

  // Appends one line of text to out from *position; 1 at the end of text,
  // 0 when "$(NEWLINE)" ended the line.
  int ExpandText(CString& out, const char* text, const ALERT_INFO* info, int* position) const;
  static void AppendMacroValue(CString& out, int index, const ALERT_INFO* info);

  int32_t m_kind = 0;
  CString m_name;
  uint32_t m_id = 0;
  uint32_t m_options = 0;
  int32_t m_disable = 0;
};

// Checks an action block's magic and version on loading.
void ReadAlertBlockHeader(CArchive& ar, uint32_t magic, uint32_t version);
