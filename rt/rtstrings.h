#pragma once
// The texts of this library's string table, by id.
#include "platform/win32/types.h"

namespace zevrt {

constexpr UINT IDS_NEWS_UNAVAILABLE = 116;
constexpr UINT IDS_NEWS_LIMIT_REACHED = 118;
constexpr UINT IDS_MAP_VERSION = 121;
constexpr UINT IDS_MAP_PROVIDER = 122;
constexpr UINT IDS_MAP_NOT_FOUND = 123;
constexpr UINT IDS_RT_OFFLINE = 7338;
constexpr UINT IDS_RT_ENTRY_MISSING = 7339;
constexpr UINT IDS_RT_NOT_LOADED = 7348;

// The text of a string id; empty for an unknown id.
const char* loadString(UINT id);
// The text of a string id, or fallback when the id is unknown or empty.
const char* loadString(UINT id, const char* fallback);

// The caption of this library's message boxes: the host's title.
const char* messageCaption();

}  // namespace zevrt
