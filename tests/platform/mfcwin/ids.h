/*
 * Plain preprocessor numbers through which the tests name a bitmap, a command or a status pane by
 * the same id that the windows under test use.
 */
#pragma once
// Ids of the framework tests' resources.
#define IDR_MAINFRAME 100
#define IDR_DOCA 200
#define IDR_DOCB 300
#define ID_HELLO 2001
#define ID_ONLY_FRAME 2002
#define ID_DISABLED 2003
#define ID_NO_HANDLER 2004
#define ID_ONLY_APP 2005
#define ID_CHECKED 2006
#define ID_THROWS 2007
#define ID_INDICATOR_CLOCK 5001
#define ID_COMBO_ON_BAR 5002
#define IDD_ORDER 400
#define IDC_NAME 401
#define IDC_COUNT 402
#define IDC_RUSH 403
#define IDC_PRICE 404
#define IDD_PAGE_ONE 500
#define IDD_PAGE_TWO 501
#define IDC_LIMIT 502
#define IDC_TITLE 503
#define IDD_PAGE_THREE 504
