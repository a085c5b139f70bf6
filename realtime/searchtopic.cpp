#include "realtime/searchtopic.h"

IMPLEMENT_SERIAL(CSearchTopic, CSearchTopicLayout, 1)

BOOL CSearchTopic::RemoveAlertAction(DWORD id) {
  const int at = FindAlertAction(id);
  if (at < 0) return FALSE;
  m_alertActions.RemoveAt(at);
  NotifyOwner(kTopicChanged);
  NotifyOwner(kAlertListChanged);
  return TRUE;
}

BOOL CSearchTopic::IsAlertActionOn(DWORD id) const { return m_bAlertsEnabled && FindAlertAction(id) >= 0; }

DWORD CSearchTopic::GetAlertAction(int index) const {
  if (index < 0 || index >= GetAlertActionCount()) return 0xFFFFFFFFu;
  return m_alertActions[index];
}
