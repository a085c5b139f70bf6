#pragma once
// The printing tests' fixture: the PDF printer as the system's only and
// default printer, and a responder that records every message box and
// hands print dialogs to the test.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_test_env.h"
#include "shell/printing/print_cancel.h"
#include "shell/printing/print_dialog.h"
#include "shell/printing/printer_ext.h"
#include "shell/printing/printer_setup.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/wincore/dialog.h"
#include "support/pdf_printer.h"

namespace printtest {

struct Box {
  std::string caption;
  std::string text;
  UINT style = 0;
};

using zevtest::pdfDefault;
using zevtest::pdfOnly;

class PrintingTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    oldDefault_ = app::setDefaultPrinterSource(&pdfDefault);
    oldList_ = app::setPrinterListSource(&pdfOnly);
    app::setPrintContinues(1);
    app::printHookState() = app::PrintHookState{};
    responder_ = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) {
      return respond(r);
    });
  }
  void TearDown() override {
    responder_.reset();
    app::setDefaultPrinterSource(oldDefault_);
    app::setPrinterListSource(oldList_);
    AppTest::TearDown();
  }

  INT_PTR respond(const platform::ModalRequest& r) {
    if (r.kind == platform::ModalKind::MessageBox) {
      boxes.push_back({r.caption, r.text, r.style});
      if (onBox) return onBox(boxes.back());
      return (r.style & 0x0F) == MB_YESNO ? IDYES : IDOK;
    }
    if (r.kind == platform::ModalKind::PrintDialog && platform::DialogSession::isSession(r.object)) {
      ++printDialogs;
      auto& s = *static_cast<platform::DialogSession*>(r.object);
      if (onPrint) return onPrint(s);
      s.click(IDOK);
      return s.answer();
    }
    return IDCANCEL;
  }

  // The texts of the boxes shown, in order.
  std::vector<std::string> boxTexts() const {
    std::vector<std::string> t;
    for (const Box& b : boxes) t.push_back(b.text);
    return t;
  }

  // A set-up for the PDF printer that prints into file.
  static void pdfSetup(PrinterExt& p, int16_t kind, const std::string& file, int dpi = 600) {
    zevtest::printIntoPdf(p, kind, file, dpi);
  }

  std::vector<Box> boxes;
  std::function<INT_PTR(const Box&)> onBox;
  std::function<INT_PTR(platform::DialogSession&)> onPrint;
  int printDialogs = 0;

 private:
  std::unique_ptr<platform::ScopedModalResponder> responder_;
  app::DefaultPrinterSource oldDefault_ = nullptr;
  app::PrinterListSource oldList_ = nullptr;
};

}  // namespace printtest
