// The option hook of the chart-print dialog.
#include "shell/msgbox.h"
#include "shell/printing/print_dialog.h"
#include "shell/window_access.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/message.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/window.h"

namespace {

constexpr UINT kIdsPrintCaption = 826;

// Returns the address of the field, so the caller can both read and flip it. Null tells the hook
// that the id is not one of the check boxes.
int16_t* optionOf(app::PrintOptions& o, int16_t kind, int id) {
  const bool batch = kind != 0;
  switch (id) {
    case app::kCtlOptionA:
      return batch ? &o.batchOptionA : &o.singleOptionA;
    case app::kCtlOptionB:
      return batch ? &o.batchOptionB : &o.singleOptionB;
    case app::kCtlBlackWhite:
      return batch ? &o.batchBlackWhite : &o.singleBlackWhite;
    case app::kCtlPrintChart:
      return batch ? &o.batchChart : &o.singleChart;
    case app::kCtlSystemTestPages:
      return batch ? &o.batchSystemTestPages : &o.singleSystemTestPages;
    default:
      return nullptr;
  }
}

// Takes dialog units. MapDialogRect converts edges, so 6, 60, 58, 10 goes in as the rectangle 6,
// 60, 64, 70, and the pixel size is taken from the result.
void place(HWND dlg, int id, int x, int y, int cx, int cy) {
  RECT r{x, y, x + cx, y + cy};
  MapDialogRect(dlg, &r);
  SetWindowPos(GetDlgItem(dlg, id), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
}

void initDialog(HWND dlg, app::PrintHookState& st) {
  app::PrintOptions& o = st.work;
  // Each of these ids has a case in optionOf, so the pointer is never null here.
  for (int id : {app::kCtlOptionA, app::kCtlOptionB, app::kCtlBlackWhite, app::kCtlPrintChart, app::kCtlSystemTestPages})
    CheckDlgButton(dlg, id, *optionOf(o, st.kind, id) ? BST_CHECKED : BST_UNCHECKED);
  if (st.kind) {
    SetDlgItemInt(dlg, app::kCtlChartsPerPage, static_cast<UINT>(o.chartsPerPage), FALSE);
    // The batch entry is shown too, so that what OK checks is what the user sees.
    const int32_t entry = o.batchEntry;
    // A value below 1 is shown as an empty field.
    if (entry >= 1)
      SetDlgItemInt(dlg, app::kCtlBatchEntry, static_cast<UINT>(entry), FALSE);
    else
      SetDlgItemText(dlg, app::kCtlBatchEntry, "");
    // Setting the text makes the edit control notify the hook, which stores what it reads back.
    // For a stored 0 the emptied field would yield -1, so the saved value is put back.
    o.batchEntry = entry;
  } else {
    // The fixed 1 is only for display; the stored count is kept for batch prints.
    const int32_t perPage = o.chartsPerPage;
    SetDlgItemInt(dlg, app::kCtlChartsPerPage, 1, FALSE);
    o.chartsPerPage = perPage;
    EnableWindow(GetDlgItem(dlg, app::kCtlChartsPerPage), FALSE);
    EnableWindow(GetDlgItem(dlg, app::kCtlChartsPerPageLabel), FALSE);
  }
  place(dlg, app::kCtlPrintChart, 6, 60, 58, 10);
  place(dlg, app::kCtlSystemTestPages, 6, 73, 75, 10);
}

// The message id that refuses OK, 0 when the entries pass.
UINT refusal(const app::PrintHookState& st) {
  const app::PrintOptions& o = st.work;
  const bool batch = st.kind != 0;
  if (!(batch ? o.batchChart : o.singleChart) && !(batch ? o.batchSystemTestPages : o.singleSystemTestPages))
    return app::kIdsNoChartNoPages;
  if (batch && o.batchEntry < 1) return app::kIdsBatchEntryTooSmall;
  // The single dialog neither shows nor edits charts per page: a stored
  // value out of range must not keep single prints from being made.
  if (!batch) return 0;
  // Accepted are 1 and the even numbers up to 100: 2 and 100 pass, 3 and 101 are refused.
  if (o.chartsPerPage < 1 || o.chartsPerPage > 100) return app::kIdsChartsPerPageRange;
  if (o.chartsPerPage > 1 && o.chartsPerPage % 2 != 0) return app::kIdsChartsPerPageOdd;
  return 0;
}

}  // namespace

UINT_PTR PrintDlgHookProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  app::PrintHookState& st = app::printHookState();
  if (msg == WM_INITDIALOG) {
    SetWindowText(dlg, st.title.c_str());
    if (!st.callerTemplate) initDialog(dlg, st);
    return 0;
  }
  if (msg != WM_COMMAND || st.callerTemplate) return 0;
  const int id = LOWORD(wParam);
  // The option is flipped and the box then set from it, so the two agree as long as initDialog has
  // set the boxes first.
  if (int16_t* flag = optionOf(st.work, st.kind, id)) {
    *flag = *flag ? 0 : 1;
    CheckDlgButton(dlg, id, *flag ? BST_CHECKED : BST_UNCHECKED);
    return 1;
  }
  switch (id) {
    case app::kCtlBatchEntry:
      if (st.kind) {
        BOOL ok = FALSE;
        const UINT v = GetDlgItemInt(dlg, id, &ok, FALSE);
        // An empty or unreadable field becomes -1, which refusal rejects on OK.
        st.work.batchEntry = ok ? static_cast<int32_t>(v) : -1;
      }
      return 1;
    case app::kCtlChartsPerPage:
      if (st.kind) {
        BOOL ok = FALSE;
        const UINT v = GetDlgItemInt(dlg, id, &ok, FALSE);
        // An unreadable count becomes 1, so clearing this field does not block OK.
        st.work.chartsPerPage = ok ? static_cast<int32_t>(v) : 1;
      }
      return 1;
    case IDOK:
      if (const UINT text = refusal(st)) {
        MsgBoxIds(48, VWindow::of(app::mainFrameWindow()), kIdsPrintCaption, text);
        return 1;
      }
      // Lets the dialog's own OK handling run next; it may still refuse the output file name.
      return 0;
    default:
      return 0;
  }
}
