/*
 * Dialog templates take 100 to 103 and the controls inside them 1001 to 1030, keeping the ranges
 * apart.
 */
#pragma once
// Ids of the test dialogs.
#define IDD_ORDER 100
#define IDD_RADIOS 101
#define IDD_NESTED 102
#define IDD_MISSING_CLASS 103
#define IDC_NAME 1001
#define IDC_ALL 1002
#define IDC_LIST 1003
#define IDC_LABEL 1004
#define IDC_POINTS 1010
#define IDC_PERCENT 1011
#define IDC_TICKS 1012
#define IDC_AMOUNT 1013
#define IDC_ASK 1020
#define IDC_COMBO 1030
