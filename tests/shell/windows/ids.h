#pragma once
// Resource ids of the bitmap button and tool bar tests.
constexpr int IDS_ZOOM_IN = 21000;
constexpr int IDS_WHOLE = 21001;
constexpr int IDS_HINT_ONLY = 21002;
