#pragma once
// One row of a quote list and its cells. A row is a real-time record that
// its page requests from the data server; it keeps the last value of every
// field the server sends (one cell per field, 1 to 59) and carries the
// row's three alerts: price above a level, price below a level and total
// volume above a level, with the alert actions that fire for them.
//
// The row archive is a framework archive (docs/carchive-encoding.md):
// version 5 written, 1 to 5 read.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/mfc/afx_archive.h"
#include "platform/mfc/afx_coll.h"
#include "platform/mfc/afx_object.h"
#include "rt/rtsecurity.h"
#include "shell/alert_info.h"

class CDocument;
class CWatchObj;

// A cell: the last value of one server field. It keeps no type: whoever
// reads a field knows which slot its field uses.
class CWatchField : public CObject {
 public:
  CWatchField() = default;
  ~CWatchField() override { Clear(); }
  CWatchField(const CWatchField&) = delete;
  CWatchField& operator=(const CWatchField&) = delete;

  // Stores by the server's value type (1 to 11); 6 and unknown types leave
  // the cell empty. Numbers are stored inline: every field update of a row
  // passes here.
  void Set(int32_t type, const void* data) {
    // Prices first, without a table jump: most updates are prices.
    if (type == 7 && data && !m_text) [[likely]] {
      // Prices are read as doubles whichever width the server sent.
      std::memcpy(&m_double, data, 8);
      const float f = static_cast<float>(m_double);
      std::memcpy(&m_value, &f, 4);
      m_hasValue = true;
      return;
    }
    if ((type == 1 || type == 4 || type == 9 || type == 10) && data && !m_text) {
      std::memcpy(&m_value, data, 4);
      m_hasValue = true;
      return;
    }
    SetSlow(type, data);
  }
  void Clear();

  bool m_hasValue = false;
  double m_double = 0.0;
  uint32_t m_value = 0;  // a float for types 7 and 8, else an unsigned integer
  // m_double: the number of types 7 and 8, both kept in both slots.
  char* m_text = nullptr;

  float AsFloat() const;

 private:
  void SetSlow(int32_t type, const void* data);
};

class CWatchPage;

// What a row needs of the page that holds it.
class CWatchRowHost {
 public:
  virtual ~CWatchRowHost() = default;
  virtual void RowChanged(CWatchObj* row) = 0;
  // A quote page names itself here, so that a row's change goes straight
  // to the page's document: one call per field update instead of two.
  CWatchPage* m_asWatchPage = nullptr;
  // The document of the page, null when none.
  virtual CDocument* RowDocument() const { return nullptr; }
  // The name of the workspace that holds the document, empty when none.
  virtual std::string RowWorkspaceName() const { return {}; }
};

class CWatchObj : public CObject, public RTSec_Base {
  DECLARE_SERIAL(CWatchObj)
 public:
  static constexpr int kFieldCount = 59;
  static constexpr uint8_t kRepaintFormat = 1, kRepaintValues = 2, kRepaintReformat = 4;
  // Denial reasons.
  enum Denial : int32_t { kEntitled = 0, kPageLimit = 1, kEndOfDay = 3, kSymbolUniverse = 4, kQuoteUniverse = 5 };

  CWatchObj();
  CWatchObj(const char* symbol, int32_t rowNumber, CWatchRowHost* page);
  ~CWatchObj() override;

  int ReqSecCallback(uint32_t requestId, int32_t status, int32_t field, int32_t valueType, void* value) override;
  void OnSecClosed() override;

  CWatchField* GetField(int n) const;
  CWatchField* GetNextField(int& n) const;
  void FreeFields();

  void AddAlertAction(uint32_t id);
  bool RemoveAlertAction(uint32_t id);
  int FindAlertAction(uint32_t id) const;
  bool HasAlertAction(uint32_t id) const;
  int GetAlertActionCount() const { return static_cast<int>(m_alertActions.GetSize()); }
  // Moves on whenever a row may have gained alert actions (a new row, an
  // added action, a row read from an archive).
  static uint32_t ActionsGeneration() { return s_actionsGeneration; }
  int64_t GetAlertAction(int i) const;

  void CheckAlerts();
  void CheckHighAlert();
  void CheckLowAlert();
  void CheckVolumeAlert();
  // Fills the alert record of this row (the texts live in `texts`).
  struct AlertTexts {
    std::string name, symbol, workspace, date, time;
  };
  ALERT_INFO MakeAlertInfo(const char* label, AlertTexts& texts) const;
  void FireAlert(uint32_t actionId, const char* label);

  void Serialize(CArchive& ar) override;

  CString m_enteredText;
  int32_t m_rowNumber = -1;
  double m_lowAlertPrice = 0.0;
  double m_highAlertPrice = 0.0;
  uint32_t m_volumeAlertLevel = 0;
  int32_t m_highAlertOn = 0;
  int32_t m_lowAlertOn = 0;
  int32_t m_volumeAlertOn = 0;
  int32_t m_volumeAlertFired = 0;
  int32_t m_highAlertFired = 0;
  int32_t m_lowAlertFired = 0;
  CDWordArray m_alertActions;
  int32_t m_alertsEnabled = 1;
  CWatchRowHost* m_page = nullptr;
  int32_t m_placed = 0;
  int32_t m_highAlertOnce = 1;
  int32_t m_lowAlertOnce = 1;
  float m_reserved = 0.0f;
  char m_callPut = '?';
  int32_t m_disabled = 0;
  int32_t m_disableOnClose = 0;
  std::unique_ptr<CWatchField[]> m_cells;
  uint8_t m_repaint = 0;
  int32_t m_denial = kEntitled;

 private:
  void fireAll(const char* label);
  void endOnceAlert();
  [[gnu::noinline, gnu::cold]] CWatchField* makeCells();
  static inline uint32_t s_actionsGeneration = 0;
  [[gnu::noinline]] int baseField(uint32_t requestId, int32_t status, int32_t field, int32_t valueType, void* value);
  // Stores the field's cell and tells the page the row changed.
  void takeField(int32_t field, int32_t valueType, const void* value);
};
