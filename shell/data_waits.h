#pragma once
// How long an unattended run waits for data before it logs the miss and goes
// on: a scan's or a batch print's wait for one security's request, and its
// wait for a data server that is lost or busy with its end-of-day
// processing. Without a limit such a wait would hold a scheduled run for
// ever. Both runs share the one pair of settings, kept as DWORD values (in
// seconds) in the registry file under "Software\Brevant\Data Waits":
// "Security Seconds" (60 by default) and "Server Seconds" (600). A value of
// 0 or one that cannot be read gives the default.
#include <cstdint>

namespace app {

struct DataWaitSettings {
  uint32_t securitySeconds = 60;
  uint32_t serverSeconds = 600;

  uint32_t securityTimeoutMs() const { return securitySeconds * 1000u; }
  uint32_t serverTimeoutMs() const { return serverSeconds * 1000u; }
};

// Read afresh on each call, so a changed setting holds from the next run on.
DataWaitSettings dataWaitSettings();

// Writes both values; false when the registry file could not be written.
[[nodiscard]] bool writeDataWaitSettings(const DataWaitSettings& settings);

}  // namespace app
