#pragma once
// "ZPRINT32.CFG" in the program directory: the printer set-ups and the
// batch-print settings, an object archive of
//   long tag 0x12123733, long version 3 (the only one read), long chart
//   print option (16-bit), object PrinterExt (the chart printer), object
//   BatchPrintEvent (the batch-print settings), object PrinterExt (the
//   report printer).
// Read while the main frame is created; written whole while it closes,
// through a temporary file renamed over the old one.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/scoped_hook.h"
#include "shell/printing/printer_ext.h"
#include "platform/vcl/vobject.h"

namespace app {

constexpr int32_t kPrintSettingsTag = 0x12123733;
constexpr int32_t kPrintSettingsVersion = 3;

// The program-wide objects that the file holds, made on first use.
struct PrintSettings {
  PrintSettings();
  ~PrintSettings();
  PrintSettings(const PrintSettings&) = delete;
  PrintSettings& operator=(const PrintSettings&) = delete;

  int16_t chartPrintOption = 1;  // what new charts read
  std::unique_ptr<PrinterExt> chartPrinter;
  std::unique_ptr<VObject> batchSettings;  // a BatchPrintEvent; null until one is made
  std::unique_ptr<PrinterExt> reportPrinter;

  enum class ReadResult { Read, Missing, NotPrintSettings, OtherVersion, Damaged };
  // Everything is read into new objects first and taken over only when the
  // whole file was read; otherwise the option becomes 1, the batch-print
  // settings take their defaults and the printers stay as they are.
  ReadResult read(const std::string& path);
  // False with the reason when the file was not written (it is then unchanged).
  bool write(const std::string& path, std::string* error) const;
};
PrintSettings& printSettings();

// The batch-print settings (a BatchPrintEvent) belong to the scheduled
// events, which install both hooks once they are built (tests do now): the
// maker of a new object and the defaults it takes from the program
// settings. Without a maker the file's record makes whatever its class
// makes, and a new PrintSettings holds none; without defaults the object
// keeps what its constructor gave it.
using MakeBatchSettingsHook = std::function<std::unique_ptr<VObject>()>;
using BatchDefaultsHook = std::function<void(VObject& settings)>;
// Each installs a hook (empty: none) and returns the one it replaces.
MakeBatchSettingsHook setMakeBatchSettingsHook(MakeBatchSettingsHook hook);
BatchDefaultsHook setBatchDefaultsHook(BatchDefaultsHook hook);

// The printer of the batch-print settings (the batch printer, which a chart
// window's Batch Chart Setup edits): the scheduled events install how it is
// found in their object. Null while none is installed or there are no
// settings.
using BatchPrinterHook = std::function<PrinterExt*(VObject& settings)>;
BatchPrinterHook setBatchPrinterHook(BatchPrinterHook hook);
PrinterExt* batchPrinter();

using ScopedMakeBatchSettingsHook = platform::ScopedHook<&setMakeBatchSettingsHook, MakeBatchSettingsHook>;

using ScopedBatchDefaultsHook = platform::ScopedHook<&setBatchDefaultsHook, BatchDefaultsHook>;

}  // namespace app

// Main frame creation: reads "ZPRINT32.CFG". Returns 1.
int ReadPrintSettings();
// Main frame closing: writes it; FALSE (after a message) when it could not
// be written.
int WritePrintSettings();
