#pragma once
// Ids shared by the test module's resources and the tests; the resource
// compiler reads both forms.
constexpr unsigned IDS_HELLO = 100;
constexpr unsigned IDS_ONLY_PROGRAM = 101;
constexpr unsigned IDS_LONG = 102;
constexpr unsigned IDS_UTF8 = 103;
constexpr unsigned IDS_EMPTY = 104;
constexpr unsigned IDS_PROMPT = 50295;
constexpr unsigned IDS_FROM_LIBRARY = 900;
constexpr unsigned IDS_LANGUAGE = 5205;

constexpr int IDD_SETTINGS = 2020;
constexpr int IDC_NAME = 1001;
constexpr int IDC_ENABLED = 1002;
constexpr int IDC_ITEMS = 1003;
constexpr int IDC_PICTURE = 5177;
constexpr int IDC_PROGRESS = 5063;

#define IDM_MAIN 100
#define IDR_TOOLS 101
#define IDI_APP 130
