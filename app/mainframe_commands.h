#pragma once
// The ids of the main frame: its menus, tool bars, status-bar panes and the
// commands of its command table. The resource sources include this header.

// Resources of the frame.
constexpr unsigned IDR_MAINFRAME = 100;     // menu, accelerators, the "Main" tool bar
constexpr unsigned IDR_CHARTFRAME = 101;    // the chart windows' menu, the "Standard" tool bar
constexpr unsigned IDR_LINESTYLEBAR = 102;  // the "Line Style" tool bar
constexpr unsigned IDI_APPLICATION_ICON = 5271;
constexpr unsigned IDS_COMPANY_PREFIX = 8122;  // "~%COMP"

// Window ids of the bars.
constexpr unsigned IDW_MAIN_BAR = 100;
constexpr unsigned IDW_STANDARD_BAR = 59392;
constexpr unsigned IDW_LINESTYLE_BAR = 102;
constexpr unsigned IDW_STATUS_BAR = 59393;

// Status-bar panes (string ids; their texts are the initial texts).
constexpr unsigned ID_PANE_WORKSPACE = 61454;
constexpr unsigned ID_PANE_CLOCK = 57088;
constexpr unsigned ID_PANE_PLAN = 57089;
constexpr unsigned ID_PANE_PLAN_ON = 57090;
constexpr unsigned ID_PANE_CONNECTION = 57347;

// File menu.
constexpr unsigned ID_NEW_CHART = 50295;
constexpr unsigned ID_NEW_WORKSPACE = 32898;
constexpr unsigned ID_OPEN_WORKSPACE = 53265;
constexpr unsigned ID_OPEN_CHART = 53264;
constexpr unsigned ID_CLOSE = 50300;
constexpr unsigned ID_CLOSE_WORKSPACE = 49771;
constexpr unsigned ID_SAVE_WORKSPACE = 49376;
constexpr unsigned ID_SAVE_WORKSPACE_AS = 32902;
constexpr unsigned ID_SAVE_SECURITY = 50298;
constexpr unsigned ID_IMPORT_INDICATORS = 54653;
constexpr unsigned ID_IMPORT_SYSTEMS = 54654;
constexpr unsigned ID_DELETE_FILES = 49972;
constexpr unsigned ID_PRINT_BATCH = 49764;
constexpr unsigned ID_EXIT = 50301;
// Edit menu.
constexpr unsigned ID_COPY_SETTINGS = 53399;
// View menu.
constexpr unsigned ID_TOOLBAR_MAIN = 53504;
constexpr unsigned ID_TOOLBAR_STANDARD = 53505;
constexpr unsigned ID_TOOLBAR_LINESTYLE = 53506;
constexpr unsigned ID_HIDE_ALL_TOOLS = 1208;
constexpr unsigned ID_CHART_CAPTIONS = 50362;
// Tools menu.
constexpr unsigned ID_SCAN = 53365;
constexpr unsigned ID_SCAN_RESULTS = 54659;
constexpr unsigned ID_PLANNER = 32874;
constexpr unsigned ID_EVENT_MONITOR = 50361;
constexpr unsigned ID_ALERT_MANAGER = 32878;
constexpr unsigned ID_ALERT_MONITOR = 32881;
constexpr unsigned ID_LAUNCH_TICKER = 32991;
constexpr unsigned ID_SERVICE_USAGE = 8132;
constexpr unsigned ID_OPTIONS = 32873;
// Security menu.
constexpr unsigned ID_SEC_MAINTENANCE = 50309;
constexpr unsigned ID_SEC_COMPOSITES = 50305;
constexpr unsigned ID_SEC_DOWNLOAD = 50306;
constexpr unsigned ID_SEC_PORTFOLIO_EXCHANGE = 55208;
constexpr unsigned ID_SEC_IMPORT = 50303;
constexpr unsigned ID_SEC_EXPORT = 50304;
constexpr unsigned ID_SEC_SETUP = 54663;
// Help menu.
constexpr unsigned ID_HELP_TOPICS = 57667;
constexpr unsigned ID_HELP_INTRODUCTION = 32942;
constexpr unsigned ID_HELP_USING_HELP = 50320;
constexpr unsigned ID_HELP_LEARNING = 50321;
constexpr unsigned ID_HELP_PLANNER = 32928;
constexpr unsigned ID_HELP_ADVISOR = 32929;
constexpr unsigned ID_HELP_PRIMER = 32930;
constexpr unsigned ID_HELP_GLOSSARY = 32931;
constexpr unsigned ID_PROGRAM_UPDATE = 32935;
constexpr unsigned ID_HELP_CONTEXT_1167 = 1167;
constexpr unsigned ID_HELP_FIRST = 50313;
constexpr unsigned ID_HELP_CONTENTS = 50313;
constexpr unsigned ID_HELP_SEARCH = 50314;
constexpr unsigned ID_HELP_CONTEXT = 50315;
constexpr unsigned ID_HELP_LAST = 50321;
// The workspace list at the end of the Window menu.
constexpr unsigned ID_WORKSPACE_FIRST = 32903;
constexpr unsigned ID_WORKSPACE_LAST = 32912;
// The Line Style bar's last button: the colour bar takes its place.
constexpr unsigned ID_COLOR_BAR = 32863;
// The Line Style bar's commands: an active chart window answers them.
constexpr unsigned ID_LINE_SOLID = 49514;
constexpr unsigned ID_LINE_DASH = 49515;
constexpr unsigned ID_LINE_DOT = 49516;
constexpr unsigned ID_LINE_DASH_DOT = 49517;
constexpr unsigned ID_LINE_DASH_DOT_DOT = 49518;
constexpr unsigned ID_LINE_OPAQUE = 49525;
constexpr unsigned ID_COLOR_TARGET_MAIN = 50393;
constexpr unsigned ID_COLOR_TARGET_GAP = 50394;

// The help contexts of OnHelpCommand and queryHelp.
constexpr unsigned kHelpContextFrame = 49161;
constexpr unsigned kHelpContext1167 = 50180;
constexpr unsigned kHelpContext50315 = 49162;

// Commands of the application object.
constexpr unsigned ID_TOOLS_INTERNET_RESEARCH = 32959;
constexpr unsigned ID_FILE_NEW_TIME_SALES = 32877;
constexpr unsigned ID_FILE_NEW_NEWS = 32875;
constexpr unsigned ID_FILE_NEW_QUOTE_LIST = 32882;
constexpr unsigned ID_FILE_NEW_PORTFOLIO = 32966;
constexpr unsigned ID_VIEW_PORTFOLIO = 32967;
constexpr unsigned ID_FILE_OPEN_NEWS = 32895;
constexpr unsigned ID_FILE_OPEN_TIME_SALES = 32896;
constexpr unsigned ID_TOOLS_CONNECT = 32945;
constexpr unsigned ID_TOOLS_DISCONNECT = 32946;
constexpr unsigned ID_CONNECT_TOGGLE = 32988;
constexpr unsigned ID_QUICK_QUOTE_NEW = 32964;
constexpr unsigned ID_QUICK_QUOTE = 32965;
constexpr unsigned ID_NEXT_WORKSPACE = 32984;
constexpr unsigned ID_PREVIOUS_WORKSPACE = 32985;
constexpr unsigned ID_SERVER_PROPERTIES = 32990;
constexpr unsigned ID_SERVICE_STATUS = 32995;
constexpr unsigned ID_WEB_FIRST = 1400;
constexpr unsigned ID_WEB_LAST = 1415;
// Texts of the application object.
constexpr unsigned IDS_EOD_PROCESSING = 875;

