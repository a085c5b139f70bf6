/*
 * Holds the one program-wide set of printer set-ups and batch settings and moves it to and from an
 * object archive. Three hooks let other code supply the batch object, its defaults and its
 * printer, so the code here handles that object only as a VObject. The main frame's read and write
 * functions both go through printSettings(), which builds the set on first use. Reading and
 * writing must keep the same order: tag, version, option, chart printer, batch settings, report
 * printer.
 */
#include "shell/printing/print_settings.h"

#include <iostream>
#include <utility>

#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/language.h"
#include "shell/msgbox.h"
#include "platform/vcl/varchiver.h"

namespace app {

namespace {

// The static is built on the first call, so a hook can be installed even while other files'
// globals are being initialized.
MakeBatchSettingsHook& makeBatchSettingsHook() {
  static MakeBatchSettingsHook hook;
  return hook;
}
BatchDefaultsHook& batchDefaultsHook() {
  static BatchDefaultsHook hook;
  return hook;
}

BatchPrinterHook& batchPrinterHook() {
  static BatchPrinterHook hook;
  return hook;
}

// A new batch-print settings object; null without a maker.
std::unique_ptr<VObject> makeBatchSettings() {
  return makeBatchSettingsHook() ? makeBatchSettingsHook()() : nullptr;
}

}  // namespace

MakeBatchSettingsHook setMakeBatchSettingsHook(MakeBatchSettingsHook hook) {
  return std::exchange(makeBatchSettingsHook(), std::move(hook));
}

BatchDefaultsHook setBatchDefaultsHook(BatchDefaultsHook hook) {
  return std::exchange(batchDefaultsHook(), std::move(hook));
}

BatchPrinterHook setBatchPrinterHook(BatchPrinterHook hook) {
  return std::exchange(batchPrinterHook(), std::move(hook));
}

// A successful read() replaces the settings object, so fetch this pointer anew afterwards instead
// of keeping it.
PrinterExt* batchPrinter() {
  VObject* settings = printSettings().batchSettings.get();
  return settings && batchPrinterHook() ? batchPrinterHook()(*settings) : nullptr;
}

PrintSettings::PrintSettings()
    : chartPrinter(std::make_unique<PrinterExt>()), reportPrinter(std::make_unique<PrinterExt>()) {
  // Depends on the maker installed at this moment: with none, the member stays null until a later
  // read() fills it.
  batchSettings = makeBatchSettings();
}

PrintSettings::~PrintSettings() = default;

PrintSettings& printSettings() {
  // Never deleted, so the destructor does not run at program exit and the reference stays valid
  // while other statics are destroyed.
  static PrintSettings* settings = new PrintSettings;
  return *settings;
}

PrintSettings::ReadResult PrintSettings::read(const std::string& path) {
  ReadResult result = ReadResult::Read;
  VArchiver a;
  if (!a.openRead(path)) {
    result = ReadResult::Missing;
  } else {
    int32_t tag = 0, version = 0;
    a >> tag >> version;
    if (a.failed() || tag != kPrintSettingsTag) {
      result = ReadResult::NotPrintSettings;
    } else if (version != kPrintSettingsVersion) {
      result = ReadResult::OtherVersion;
    } else {
      int16_t option = 1;
      a >> option;
      // The record holds no default printer, so a new PrinterExt keeps the one its constructor
      // looked up.
      auto chart = std::make_unique<PrinterExt>();
      std::unique_ptr<VObject> batch = makeBatchSettings();
      auto report = std::make_unique<PrinterExt>();
      const bool chartOk = a.getObject(chart.get()) != nullptr;
      bool batchOk;
      if (batch) {
        batchOk = a.getObject(batch.get()) != nullptr;
      } else {
        // Without a maker: whatever the record's class makes, or none.
        batch.reset(a.getObject());
        // A null object is acceptable here, since write() stores batchSettings even when it is
        // null; only the archive's state tells of a failure.
        batchOk = !a.failed();
      }
      const bool reportOk = a.getObject(report.get()) != nullptr;
      if (chartOk && batchOk && reportOk && !a.failed()) {
        chartPrintOption = option;
        chartPrinter = std::move(chart);
        batchSettings = std::move(batch);
        reportPrinter = std::move(report);
      } else {
        result = ReadResult::Damaged;
      }
    }
    a.close();
  }
  if (result != ReadResult::Read) {
    chartPrintOption = 1;
    // Covers a set that was built before the maker was installed. An existing object is kept and
    // reset in place.
    if (!batchSettings) batchSettings = makeBatchSettings();
    if (batchSettings && batchDefaultsHook()) batchDefaultsHook()(*batchSettings);
  }
  return result;
}

bool PrintSettings::write(const std::string& path, std::string* error) const {
  VArchiver a;
  if (!a.openWrite(path)) {
    if (error) *error = a.errorMessage().empty() ? "the file cannot be created" : a.errorMessage();
    return false;
  }
  a << kPrintSettingsTag << kPrintSettingsVersion << chartPrintOption;
  a.putObject(chartPrinter.get());
  a.putObject(batchSettings.get());
  a.putObject(reportPrinter.get());
  // The values put above are not checked one by one; close() gives the verdict.
  if (!a.close()) {
    if (error) *error = a.errorMessage().empty() ? "the file cannot be written" : a.errorMessage();
    return false;
  }
  return true;
}

}  // namespace app

int ReadPrintSettings() {
  app::printSettings().read(app::programFile(PrintConfigFileName()));
  return 1;
}

int WritePrintSettings() {
  const std::string path = app::programFile(PrintConfigFileName());
  std::string error;
  if (app::printSettings().write(path, &error)) return TRUE;
  std::clog << "\nPrint settings not saved: " << error << "\n" << std::flush;
  MsgBoxCaptionId(48, nullptr, appTitleId, "The print settings could not be saved to '%s'.\r\n\r\n%s", path, error);
  return FALSE;
}
