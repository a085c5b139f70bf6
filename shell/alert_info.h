#pragma once
// The record an alert source (a chart's formula plot, a quote row, a news
// search) fills and hands to each alert action it fires. The actions and
// their manager live with the alert windows; the record sits here so that
// every source below them fills the same one.
// Texts belong to the source for the call; each may be null. A price or
// change of -32080 is missing.
#include <cstdint>

struct ALERT_INFO {
  const char* action = nullptr;
  const char* alertType = nullptr;
  const char* date = nullptr;
  const char* description = nullptr;
  const char* details = nullptr;
  const char* name = nullptr;
  float price = -32080.0f;
  int32_t volume = 0;
  const char* symbol = nullptr;
  const char* time = nullptr;
  const char* workspace = nullptr;
  float change = -32080.0f;
};

// The chart's name for the record.
using AlertEventRecord = ALERT_INFO;
