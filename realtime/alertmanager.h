#pragma once
// The alert manager: the one registry of the program's alert actions by id
// (g_alertManager), the alerts file "ZEV32.LRT" in the program directory,
// the built-in actions and e-mail templates, and the calls that sources and
// dialogs make.
//
// The file is a framework archive (docs/carchive-encoding.md): magic
// 0x1E93CA20, version (2 written; 1 and 2 read), the count, then per action
// its id and the object (class by name on first use, schema 0). A missing or
// unreadable file leaves exactly the built-in actions 1 and 2; a version 1
// file also gains the five e-mail templates, once.
//
// A save goes to a temporary file that replaces the old one only when the
// whole body was written; a failed save leaves the old file and is reported.
// When the last load could not read the file, the save first keeps that file
// beside it as "ZEV32.LRT.bad", so the user's actions are not lost to a
// damaged read.
#include <cstdint>
#include <map>
#include <string>

#include "realtime/alertconfig.h"

// Callbacks of a source (context = the source object, handed back as is).
using ALERTISONPROC = int (*)(uint32_t id, void* context);
using ALERTSETPROC = void (*)(uint32_t id, int on, void* context);
using ALERTOPENPROC = void (*)(void* context);

// The actions by id; the manager owns them. Walked in id order.
class CAlertConfigMap {
 public:
  std::map<uint32_t, CAlertConfig*> entries;
};

class CAlertManager : public CObject {
  DECLARE_DYNCREATE(CAlertManager)

 public:
  CAlertManager() = default;
  ~CAlertManager() override;
  CAlertManager(const CAlertManager&) = delete;
  CAlertManager& operator=(const CAlertManager&) = delete;

  CAlertConfig* FindAlertConfig(uint32_t id) const;
  CAlertConfig* GetFirstAlertConfig() const;
  CAlertConfig* GetNextAlertConfig(uint32_t id) const;
  // 1 when stored (the action gets its id first), 0 when storing failed (the
  // action then stays the caller's).
  int AddAlertConfig(CAlertConfig* action);
  // Removes and deletes the action; 1.
  int RemoveAlertConfig(CAlertConfig* action);
  void RemoveAll();
  bool IsNameUsed(const char* name, const CAlertConfig* except) const;
  bool HasId(uint32_t id) const { return m_map.entries.count(id) != 0; }
  size_t GetCount() const { return m_map.entries.size(); }
  // The built-in actions 1 and 2 only; 1.
  int CreateDefaultActions();
  // 1 when the built-in actions had to be made, 0 when the file was read.
  int Load();
  // Writes the file; false (after a message) when it was not written.
  bool Save();
  // The file body (magic, version, count, the actions).
  void Serialize(CArchive& ar) override;
  // Shows "Configure Alert Actions" for one source, then saves; 1.
  int EditAlertActions(ALERTISONPROC isOn, ALERTSETPROC set, void* context, const char* sourceName,
                       ALERTOPENPROC openManager, void* openContext);

  // The file's path: the program directory and "ZEV32.LRT".
  static std::string FilePath();
  static std::string BackupPath() { return FilePath() + ".bad"; }
  // Why the last Save failed ("" when it did not).
  const std::string& LastSaveError() const { return m_saveError; }
  // Whether the last Load found a file it could not read.
  bool LastLoadUnreadable() const { return m_unreadable; }
  bool ReadVersion1() const { return m_readVersion1 != 0; }

  CAlertConfigMap m_map;

 private:
  void AddEmailTemplates();

  int32_t m_readVersion1 = 0;
  bool m_unreadable = false;
  std::string m_saveError;
};

extern CAlertManager g_alertManager;

// The first id above `after` (counting on with 32-bit wrap-around) that the
// manager does not hold.
uint32_t NextUnusedAlertId(uint32_t after);

namespace realtime {
constexpr int32_t kAlertFileVersion = 2;
constexpr const char* kAlertFileName = "ZEV32.LRT";
}  // namespace realtime
