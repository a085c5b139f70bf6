#pragma once
// The window half of the application framework in one include: windows and
// message maps, device contexts, the application with its message loop,
// frames, MDI, documents, views, templates and control bars.
#include "platform/mfc/afx.h"
#include "platform/win32/modal.h"
#include "platform/mfcwin/afx_types.h"
#include "platform/mfcwin/win32_menu.h"
#include "platform/mfcwin/win32_mdi.h"
#include "platform/mfcwin/afx_cmd.h"
#include "platform/mfcwin/afx_gdi.h"
#include "platform/mfcwin/afx_wnd.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/mfcwin/afx_ctrl.h"
#include "platform/mfcwin/afx_app.h"
#include "platform/mfcwin/afx_frame.h"
#include "platform/mfcwin/afx_doc.h"
#include "platform/mfcwin/afx_bars.h"
#include "platform/mfcwin/afx_cmnctrl.h"
#include "platform/mfcwin/afx_dlg.h"
#include "platform/mfcwin/afx_splitter.h"
#include "platform/mfcwin/afx_impl.h"
