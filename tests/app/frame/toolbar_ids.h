#pragma once
// Resource ids of the main frame's tool bar test.
constexpr int IDR_TOOLS = 21100;
constexpr int IDR_CONTROL_TOOLS = 21101;
constexpr int ID_TOOL_FIRST = 21110;
constexpr int ID_TOOL_COMBO = 21111;
constexpr int ID_TOOL_SECOND = 21112;
constexpr int ID_TOOL_THIRD = 21113;
constexpr int ID_TOOL_COMBO_WINDOW = 21114;
