// The print dialog with the chart-print options: its checks, its kinds, a
// caller's template, the printer choice and the dialog's failures.
#include <filesystem>

#include "platform/wincore/controls.h"
#include "platform/wincore/vregion.h"
#include "platform/wincore/window.h"
#include "printing_env.h"

namespace {

using printtest::PrintingTest;

using PrintDialog = PrintingTest;

// Each row plays one dialog session: type a number, press OK, and see whether the dialog closes. A
// new PrinterExt per row keeps an accepted value from showing up in the next row.
TEST_F(PrintDialog, BatchChartsPerPageMustBeOneOrEvenUpToAHundred) {
  struct Case {
    const char* typed;
    UINT refusal;  // 0: accepted
    // Compared for accepted rows; the 0 in a refused row is a filler, as those rows expect the
    // starting value 1.
    int32_t perPage;
  };
  // 0 and 101 lie just outside the range and 100 is its accepted upper end. 3 is in range but odd.
  // An empty field is accepted and counts as 1.
  const Case cases[] = {{"3", app::kIdsChartsPerPageOdd, 0}, {"2", 0, 2},   {"4", 0, 4},
                        {"100", 0, 100},                    {"0", app::kIdsChartsPerPageRange, 0},
                        {"101", app::kIdsChartsPerPageRange, 0},           {"", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    PrinterExt printer;
    // The fixture's list of message boxes lasts for the whole loop, so it is emptied to let each
    // row count its own.
    boxes.clear();
    bool stayedOpen = false;
    // Runs inside printDialog, while the dialog is up, so stayedOpen is set by the time the call
    // returns.
    onPrint = [&](platform::DialogSession& s) -> INT_PTR {
      EXPECT_TRUE(s.setText(app::kCtlChartsPerPage, c.typed));
      s.click(IDOK);
      stayedOpen = !s.ended();
      // A refused OK leaves the session running; Cancel ends it so that printDialog can return,
      // with 0.
      if (!s.ended()) s.click(IDCANCEL);
      return s.answer();
    };
    const int16_t result = printer.printDialog(nullptr, 0, PRINT_BATCH, nullptr, nullptr);
    EXPECT_EQ(stayedOpen, c.refusal != 0);
    if (c.refusal) {
      EXPECT_EQ(result, 0);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, app::idText(c.refusal));
      EXPECT_EQ(boxes[0].caption, app::idText(app::kIdsPrintCaption));
      EXPECT_EQ(printer.chartsPerPage(), 1);
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(printer.chartsPerPage(), c.perPage);
      // Stops here if the names cannot be read, because the next line dereferences them.
      ASSERT_TRUE(app::readDevNames(printer.devNames(PRINT_BATCH)));
      EXPECT_EQ(app::readDevNames(printer.devNames(PRINT_BATCH))->device, "PDF");
      // The batch dialog stores its own set-up and leaves the single one empty.
      EXPECT_EQ(printer.devMode(PRINT_SINGLE), nullptr);
    }
  }
}

// One session presses OK three times: twice refused, each for a different reason, and then
// accepted. The order of the recorded boxes shows which refusal came from which OK.
TEST_F(PrintDialog, TheBatchDialogShowsItsOptionsAndRefusesWhatCannotPrint) {
  PrinterExt printer;
  onPrint = [&](platform::DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), app::idText(870));
    const std::string png = zevtest::artifactDir() + "/print-chart-dialog.png";
    EXPECT_TRUE(s.savePng(png));
    // A rough check that something was drawn; the picture itself is not compared.
    EXPECT_GT(std::filesystem::file_size(png), 2000u);
    EXPECT_EQ(s.text(app::kCtlChartsPerPage), "1");
    EXPECT_EQ(s.text(app::kCtlBatchEntry), "500");
    EXPECT_TRUE(s.enabled(app::kCtlChartsPerPage));
    EXPECT_EQ(s.checked(app::kCtlOptionA), BST_UNCHECKED);
    EXPECT_EQ(s.checked(app::kCtlOptionB), BST_CHECKED);
    EXPECT_EQ(s.checked(app::kCtlPrintChart), BST_CHECKED);
    // Neither the chart nor the system-test pages.
    s.click(app::kCtlPrintChart);
    // Both boxes start checked, so one click on each clears it and leaves nothing to print.
    s.click(app::kCtlSystemTestPages);
    EXPECT_EQ(s.checked(app::kCtlPrintChart), BST_UNCHECKED);
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    // The chart is switched on again so that the next OK can fail over the batch entry alone.
    s.click(app::kCtlPrintChart);
    // No batch value.
    s.setText(app::kCtlBatchEntry, "");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    s.setText(app::kCtlBatchEntry, "2");
    s.click(app::kCtlOptionA);
    s.click(IDOK);
    EXPECT_TRUE(s.ended());
    return s.answer();
  };
  EXPECT_EQ(printer.printDialog(nullptr, 0, PRINT_BATCH, nullptr, nullptr), 1);
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{app::idText(app::kIdsNoChartNoPages),
                                                  app::idText(app::kIdsBatchEntryTooSmall)}));
  const app::PrintOptions& o = printer.options();
  EXPECT_EQ(o.batchChart, 1);
  EXPECT_EQ(o.batchSystemTestPages, 0);
  EXPECT_EQ(o.batchEntry, 2);
  EXPECT_EQ(o.batchOptionA, 1);
  // The single print's options keep their starting values, since a batch dialog writes the batch
  // ones.
  EXPECT_EQ(o.singleOptionA, 0);
  EXPECT_EQ(o.singleSystemTestPages, 1);
}

TEST_F(PrintDialog, TheSingleDialogHasNoChartsPerPageAndCancelChangesNothing) {
  PrinterExt printer;
  app::PrintOptions o = printer.options();
  // Four differs from the 1 that the disabled field will show, so a dialog that stored its
  // displayed number would be noticed.
  o.chartsPerPage = 4;
  printer.setOptions(o);
  onPrint = [&](platform::DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), app::idText(871));
    EXPECT_EQ(s.text(app::kCtlChartsPerPage), "1");
    EXPECT_FALSE(s.enabled(app::kCtlChartsPerPage));
    EXPECT_FALSE(s.enabled(app::kCtlChartsPerPageLabel));
    // The hook's places for the two boxes, in dialog units.
    RECT want{6, 60, 64, 70};
    // Converts the rectangle in place, from dialog units to client pixels.
    MapDialogRect(s.hwnd(), &want);
    RECT got{};
    // GetWindowRect answers in screen coordinates, so the corner is converted before it is
    // compared. The width is a difference and needs no conversion.
    GetWindowRect(s.item(app::kCtlPrintChart), &got);
    POINT at{got.left, got.top};
    ScreenToClient(s.hwnd(), &at);
    EXPECT_EQ(at.x, want.left);
    EXPECT_EQ(at.y, want.top);
    EXPECT_EQ(got.right - got.left, want.right - want.left);
    // Makes a change for Cancel to discard.
    s.click(app::kCtlBlackWhite);
    s.click(IDCANCEL);
    return s.answer();
  };
  // With the single kind, a second argument of 1 gives caption text 871, and the 0 of the later
  // call gives 872.
  EXPECT_EQ(printer.printDialog(nullptr, 1, PRINT_SINGLE, nullptr, nullptr), 0);
  EXPECT_EQ(printer.options(), o);
  EXPECT_EQ(printer.devNames(PRINT_SINGLE), nullptr);
  EXPECT_TRUE(boxes.empty());
  // OK takes the options; the batch's four charts per page do not stop it.
  onPrint = [&](platform::DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), app::idText(872));
    s.click(app::kCtlBlackWhite);
    s.click(IDOK);
    return s.answer();
  };
  EXPECT_EQ(printer.printDialog(nullptr, 0, PRINT_SINGLE, nullptr, nullptr), 1);
  // The click turned the single option from 1 to 0; the batch option of the same name stays 1.
  EXPECT_EQ(printer.singleBlackWhite(), 0);
  EXPECT_EQ(printer.batchBlackWhite(), 1);
  EXPECT_EQ(printer.chartsPerPage(), 4);
}

TEST_F(PrintDialog, WithACallersTemplateTheHookOnlySetsTheTitle) {
  PrinterExt printer;
  const app::PrintOptions before = printer.options();
  onPrint = [&](platform::DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), "Report");
    EXPECT_EQ(s.checked(app::kCtlOptionB), BST_UNCHECKED);  // not filled in
    s.click(app::kCtlOptionB);
    EXPECT_EQ(s.checked(app::kCtlOptionB), BST_UNCHECKED);
    // The standard dialog refuses 3 as odd. Here OK goes through without a box, so that check is
    // not applied to a caller's template.
    s.setText(app::kCtlChartsPerPage, "3");
    s.click(IDOK);
    return s.answer();
  };
  EXPECT_EQ(printer.printDialog(nullptr, 0, PRINT_BATCH, "Report", app::kPrintChartTemplate), 1);
  EXPECT_EQ(printer.options(), before);
  EXPECT_TRUE(boxes.empty());
}

// Takes the place of the printer list during one test: a single printer that has no port.
std::vector<app::PrinterChoice> pdfOnANoPort() { return {{"PDF", app::kNoPort}}; }

TEST_F(PrintDialog, APrinterOnPortNoneFreesTheSetUp) {
  PrinterExt printer;
  // A set-up must exist beforehand, or its release after the dialog could not be seen.
  pdfSetup(printer, PRINT_SINGLE, tmp.file("x.pdf"));
  app::PrinterListSource old = app::setPrinterListSource(&pdfOnANoPort);
  onPrint = [&](platform::DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.text(app::kCtlWhere), "None");
    s.click(IDOK);
    return s.answer();
  };
  EXPECT_EQ(printer.printDialog(nullptr, 0, PRINT_SINGLE, nullptr, nullptr), 0);
  // The list source is set through a free function rather than on this printer, so the old one is
  // put back for later tests.
  app::setPrinterListSource(old);
  EXPECT_EQ(printer.devMode(PRINT_SINGLE), nullptr);
  EXPECT_EQ(printer.devNames(PRINT_SINGLE), nullptr);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{app::idText(app::kIdsPrinterUnusable)});
}

// No set-up is stored, so printPages brings up the dialog itself and prints with what was chosen
// there.
TEST_F(PrintDialog, TheChosenPrinterPaperAndFileMakeTheJob) {
  const std::string pdf = tmp.file("a4.pdf");
  PrinterExt printer;
  onPrint = [&](platform::DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.items(app::kCtlPrinter), (std::vector<std::string>{"PDF"}));
    EXPECT_TRUE(s.selectString(app::kCtlPaper, "A4"));
    EXPECT_TRUE(s.selectString(app::kCtlResolution, "300 dpi"));
    EXPECT_TRUE(s.check(app::kCtlLandscape));
    // Printing into a file needs the file's name.
    EXPECT_FALSE(s.enabled(app::kCtlOutputFile));
    EXPECT_TRUE(s.check(app::kCtlPrintToFile));
    EXPECT_TRUE(s.enabled(app::kCtlOutputFile));
    // Refused with one box because the file name is still empty; the second OK, with the name
    // typed in, is accepted.
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    s.setText(app::kCtlOutputFile, pdf);
    s.click(IDOK);
    return s.answer();
  };
  // Draws nothing, keeps the page rectangle it was given for the checks below, and answers 0 so
  // that no further page follows.
  struct Blank : VObject {
    int16_t paint(VPort*, VRectangle* page, int32_t) {
      rect = *page;
      return 0;
    }
    VRectangle rect;
  } blank;
  EXPECT_EQ(printer.printPages("A4", &blank, &Blank::paint, PRINT_SINGLE, 1, nullptr, nullptr,
                               PRINT_START_JOB | PRINT_END_JOB),
            1);
  EXPECT_EQ(printDialogs, 1);
  ASSERT_EQ(boxes.size(), 1u);  // the missing file name
  const std::optional<app::DevMode> m = app::readDevMode(printer.devMode(PRINT_SINGLE));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->dpi, 300);
  EXPECT_TRUE(m->landscape());
  EXPECT_EQ(m->outputFile, pdf);
  // A4 across at 300 dots per inch: 3508 x 2480, less a quarter inch each side.
  EXPECT_EQ(blank.rect.x(), 75);
  // A quarter inch is 75 dots at 300 per inch and comes off both sides: 3508 - 150 = 3358 across
  // and 2480 - 150 = 2330 down. The long side lies across because landscape was checked.
  EXPECT_EQ(blank.rect.width(), 3508 - 150);
  EXPECT_EQ(blank.rect.height(), 2480 - 150);
  EXPECT_TRUE(std::filesystem::exists(pdf));
}

TEST_F(PrintDialog, AStoredPrinterThatIsGoneStartsAgainFromTheDefaults) {
  PrinterExt printer;
  app::DevMode m;
  m.deviceName = "Gone";
  // Both blocks name the missing printer, so neither can supply a usable device.
  printer.setSetup(PRINT_SINGLE, app::newBlock(m.encode()),
                   app::newBlock(app::DevNames{"ZEVPRINT", "Gone", "CUPS:"}.encode()));
  EXPECT_EQ(printer.printDialog(nullptr, 0, PRINT_SINGLE, nullptr, nullptr), 1);
  EXPECT_EQ(printDialogs, 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(app::readDevNames(printer.devNames(PRINT_SINGLE))->device, "PDF");

  // A dialog that cannot be made at all: three tries, then one message.
  EXPECT_EQ(printer.printDialog(nullptr, 0, PRINT_SINGLE, nullptr, "NOSUCHTEMPLATE"), 0);
  // Still the one dialog from the call above: none of the failed tries got as far as showing one.
  EXPECT_EQ(printDialogs, 1);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{app::idText(4170) + app::idText(app::kIdsPrintDialogTrouble1) +
                                                 app::idText(app::kIdsPrintDialogTrouble2)});
  // The failure also drops the names that the successful call had stored.
  EXPECT_EQ(printer.devNames(PRINT_SINGLE), nullptr);
}

}  // namespace
