#pragma once
// The program's news item: one saved news search of a news window, read and
// changed here through the topics the news items control lists (its
// members and archive: realtime/searchtopic/searchtopic_layout.h). The
// program adds the alert-list members that only it uses.
#include "realtime/searchtopic/searchtopic_layout.h"

class CSearchTopic : public CSearchTopicLayout {
  DECLARE_SERIAL(CSearchTopic)

 public:
  CSearchTopic() = default;
  ~CSearchTopic() override = default;

  void Serialize(CArchive& ar) override { SerializeTopic(ar); }

  // Removes id and tells the owner; FALSE when it was not in the list.
  BOOL RemoveAlertAction(DWORD id);
  // Alerts are enabled and id is in the list.
  BOOL IsAlertActionOn(DWORD id) const;
  // The id at index, or 0xFFFFFFFF outside the list.
  DWORD GetAlertAction(int index) const;
};
