#pragma once
// The five kinds of alert action: sound, message (to the Alert Status
// Monitor), program, pager (the WinBeep spooler by DDE) and e-mail (simple
// MAPI), each with its block in "ZEV32.LRT" after the base block, its
// property sheet (Edit) and Fire.
//
// The program action starts its program with an argument vector: the
// parameter template is split at its own blanks (double quotes group and are
// dropped), and each word is expanded on its own, so a macro's value (a
// headline, a name) is always exactly one argument, whatever it holds.
//
// A page record is "subscriber|text\n": "|" and line feeds in the
// subscriber and text become blanks, and the text is cut so the record with
// its line feed fits in 255 characters. Quiet mode is set while paging and
// the previous setting is put back after; a page fired while another waits
// for the spooler waits its turn.
//
// A failed e-mail is logged to the Alert Status Monitor and the alert text
// follows there; a send that fails as a logon failure also drops the
// session, so the next alert logs on again.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/afx.h"
#include "realtime/alertconfig.h"

class CPropertyPage;

namespace realtime {
// The default message template.
constexpr const char* kDefaultMessageText =
    "$(WORKSPACE) $(ALERTTYPE) $(DATE) $(TIME): $(ACTION) $(NAME) $(SYMB@PRICE) $(DESCRIPTION)";
constexpr uint32_t kEmailMagic = 0x6F3ABAD1u;
constexpr size_t kPageRecordMax = 255;
// The kind texts, by kind 0 to 5.
extern const char* const kAlertKindTexts[6];
// A new action of a kind (1 to 5), or null.
CAlertConfig* MakeAlertAction(int kind, const char* name, uint32_t options, int32_t disable);

// The words of a parameter template: split at blanks and tabs outside
// double quotes; the quotes themselves are dropped.
std::vector<std::string> SplitParameters(const char* parameters);

// The alert status line (to the main frame's Alert Status Monitor).
void LogAlert(const std::string& line);
}  // namespace realtime

class CBeepAlertConfig : public CAlertConfig {
  DECLARE_SERIAL(CBeepAlertConfig)
 public:
  CBeepAlertConfig() = default;
  CBeepAlertConfig(int32_t kind, const char* name, uint32_t options, int32_t disable)
      : CAlertConfig(kind, name, options, disable), m_useDefault(1) {}
  void Serialize(CArchive& ar) override;
  int Edit() override;
  int Fire(const ALERT_INFO* info) override;
  // The wave file as played: as given with a drive letter, else in the
  // program directory.
  static CString WavePath(const CString& waveFile);
  // Plays as Fire does (stopping what plays first).
  static void Play(const CString& waveFile, int32_t useDefault);

  CString m_waveFile;
  int32_t m_useDefault = 0;
};

class CMsgAlertConfig : public CAlertConfig {
  DECLARE_SERIAL(CMsgAlertConfig)
 public:
  CMsgAlertConfig() = default;
  CMsgAlertConfig(int32_t kind, const char* name, uint32_t options, int32_t disable)
      : CAlertConfig(kind, name, options, disable), m_message(realtime::kDefaultMessageText) {}
  void Serialize(CArchive& ar) override;
  int Edit() override;
  int Fire(const ALERT_INFO* info) override;
  // Writes the expanded template to the monitor, a line per line.
  void LogLines(const ALERT_INFO* info) const;

  CString m_message;
};

class CExeAlertConfig : public CAlertConfig {
  DECLARE_SERIAL(CExeAlertConfig)
 public:
  CExeAlertConfig() = default;
  CExeAlertConfig(int32_t kind, const char* name, uint32_t options, int32_t disable)
      : CAlertConfig(kind, name, options, disable) {}
  void Serialize(CArchive& ar) override;
  int Edit() override;
  int Fire(const ALERT_INFO* info) override;
  int GetMacroIndex(const char* name) const override;
  // The argument vector the program gets (after its own name).
  std::vector<std::string> BuildArguments(const ALERT_INFO* info) const;

  CString m_program;
  CString m_parameters;
  CString m_startDir;
  uint16_t m_runStyle = 0;  // 0 normal, 1 minimized, 2 maximized: kept, no counterpart here
};

class CPageAlertConfig : public CAlertConfig {
  DECLARE_SERIAL(CPageAlertConfig)
 public:
  CPageAlertConfig() = default;
  CPageAlertConfig(int32_t kind, const char* name, uint32_t options, int32_t disable);
  void Serialize(CArchive& ar) override;
  int Edit() override;
  int Fire(const ALERT_INFO* info) override;
  int GetMacroIndex(const char* name) const override;
  // "subscriber|text\n", cleaned and cut to fit 255 characters.
  static std::string BuildPageRecord(const std::string& subscriber, const std::string& text);

  CString m_subscriber;
  CString m_message;
};

class CEmailAlertConfig : public CMsgAlertConfig {
  DECLARE_SERIAL(CEmailAlertConfig)
 public:
  CEmailAlertConfig() = default;
  CEmailAlertConfig(int32_t kind, const char* name, uint32_t options, int32_t disable)
      : CMsgAlertConfig(kind, name, options, disable) {}
  void Serialize(CArchive& ar) override;
  int Edit() override;
  int Fire(const ALERT_INFO* info) override;
  // The body: the template's lines joined with CR LF.
  std::string Body(const ALERT_INFO* info) const;

  CString m_address;
  int32_t m_echo = 0;
};

// The system's default mail profile ("" when none or no mail system).
CString GetDefaultMAPIProfile();
// Logs off and unloads the mail system.
void ReleaseMAPI();
