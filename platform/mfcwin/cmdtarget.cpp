// Command targets: message-map search and the command user interface.
#include "platform/mfcwin/afxwin.h"

// Finds handlers by walking the chain of message maps from the target's own class to its bases,
// where the first match wins. OnCmdMsg passes straight to DispatchCommand, which can run a
// command, let an update handler adjust a CCmdUI, or just report that a handler exists.
// CCmdUI::DoUpdate asks for an update first and, if that settled nothing, uses the report to
// enable or disable the menu item or control.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The root map holds just the end marker and has no base getter, which is what stops both
  // searches.
  static const AFX_MSGMAP_ENTRY entries[] = {{AfxEntry::end, 0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->kind != AfxEntry::end; ++e) {
      if (e->kind != AfxEntry::message) continue;
      // A registered message gets its number at run time, so the entry points to a variable that
      // is read on each search. While that variable is still 0 the entry matches nothing.
      const UINT m = e->pRegistered ? *e->pRegistered : e->nMessage;
      if (m == message && (m != 0 || e->pRegistered == nullptr)) return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::DispatchCommand(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  const bool update = nCode == CN_UPDATE_COMMAND_UI;
  UINT message = WM_COMMAND;
  UINT code = 0;
  if (!update) {
    // The high word of nCode carries the message and the low word the notification code.
    // 0x004E0003 means WM_NOTIFY with code 3, while a plain 3 has a high word of 0 and becomes
    // WM_COMMAND.
    message = HIWORD(static_cast<UINT>(nCode));
    code = LOWORD(static_cast<UINT>(nCode));
    if (message == 0) message = WM_COMMAND;
  }
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->kind != AfxEntry::end; ++e) {
      if (update ? e->kind != AfxEntry::updateUI : e->kind != AfxEntry::command) continue;
      // The ID range includes both ends: an entry from 100 to 104 takes 100 and 104 as well.
      // Update requests keep message at WM_COMMAND, so their entries must carry it too.
      if (e->nMessage != message || nID < e->nID || nID > e->nLastID) continue;
      // Notification codes can be negative; comparing low words makes -2 and 0xFFFE equal.
      if (!update && LOWORD(e->nCode) != code) continue;
      // A caller that passes pHandlerInfo is only asking, so the answer comes before the handler
      // could run.
      if (pHandlerInfo) {
        pHandlerInfo->pTarget = this;
        return TRUE;
      }
      AFX_CALL call;
      call.message = message;
      call.nID = nID;
      call.nCode = nCode;
      call.pExtra = pExtra;
      if (update) {
        auto* ui = static_cast<CCmdUI*>(pExtra);
        // Cleared before the call so that a handler can set it to decline; the result is then
        // FALSE and routing can go on to another target.
        ui->m_bContinueRouting = FALSE;
        e->pfn(this, call);
        return !ui->m_bContinueRouting;
      }
      return e->pfn(this, call);
    }
  }
  return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  return DispatchCommand(nID, nCode, pExtra, pHandlerInfo);
}

void CCmdTarget::BeginWaitCursor() { AfxDoWaitCursor(1); }
void CCmdTarget::EndWaitCursor() { AfxDoWaitCursor(-1); }
void CCmdTarget::RestoreWaitCursor() { AfxDoWaitCursor(0); }

// ----- CCmdUI -------------------------------------------------------------------

void CCmdUI::Enable(BOOL bOn) {
  if (m_pMenu) {
    if (!m_pSubMenu) m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  } else if (m_pOther) {
    // A control that loses the enable while it holds the focus hands the
    // focus on, as dialogs do.
    if (!bOn && ::GetFocus() == m_pOther->m_hWnd) {
      if (CWnd* parent = m_pOther->GetParent()) parent->SetFocus();
    }
    m_pOther->EnableWindow(bOn);
  }
  // Tells DoUpdate that the state has been decided, even where a submenu item was left as it was.
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) {
  if (m_pMenu) {
    if (!m_pSubMenu) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther) {
    AfxSetControlCheck(m_pOther->m_hWnd, nCheck);
  }
}

void CCmdUI::SetRadio(BOOL bOn) {
  SetCheck(bOn ? 1 : 0);
  if (m_pMenu && !m_pSubMenu && bOn) {
    // ModifyMenu replaces the item's state as a whole, so the greyed bits and the text are read
    // first and handed back with the radio mark.
    const UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | (state & (MF_GRAYED | MF_DISABLED)) | MF_CHECKED | MFT_RADIOCHECK,
                        m_nID, AfxMenuItemText(m_pMenu->m_hMenu, m_nIndex));
  }
}

void CCmdUI::SetText(LPCTSTR lpszText) {
  if (!lpszText) lpszText = "";
  if (m_pMenu) {
    if (m_pSubMenu) return;
    const UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
    // GetMenuState answers 0xFFFFFFFF when there is no item at that position.
    if (state == 0xFFFFFFFF) return;
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)), m_nID,
                        lpszText);
  } else if (m_pOther) {
    m_pOther->SetWindowText(lpszText);
  }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
  if (!pTarget) return FALSE;
  // Reset first, so that only an Enable call made during this update counts.
  m_bEnableChanged = FALSE;
  const BOOL handled = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  // System commands are the window's own; everything else without a
  // handler cannot be carried out, so it is shown disabled.
  if (bDisableIfNoHndler && !m_bEnableChanged && m_nID < 0xF000) {
    AFX_CMDHANDLERINFO info;
    // Passing info makes this a query: the command is looked up but not run.
    Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
  }
  return handled;
}
