// Printing the spreadsheet: a two-page job to PDF through the print dialog
// (the modal hook) with the header and footer codes the quote list uses,
// and the same pages in the print preview window, printed from there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/mfcwin/afx_preview.h"
#include "platform/win32/modal.h"
#include "platform/wincore/controls.h"
#include "support/pictures.h"
#include "tests/platform/controls/grid/grid_host.h"

namespace gridtest {
namespace {

using namespace vcf132;

// pdftotext's reading of one page of a PDF.
std::string pdfText(const std::string& pdf, int page) {
  const std::string out = pdf + "." + std::to_string(page) + ".txt";
  const std::string cmd = "pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
                          "' '" + out + "'";
  if (std::system(cmd.c_str()) != 0) return "<pdftotext failed>";
  std::ifstream in(out);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class GridPrint : public Grid {
 protected:
  // Sixty rows of a page of quotes: at 17 pixels a row, two pages.
  void fill() {
    for (int r = 1; r <= 60; ++r) {
      ASSERT_EQ(setCell(r, 1, ("SYM" + std::to_string(r)).c_str()), S_OK);
      ASSERT_EQ(setEntry(r, 2, std::to_string(100 + r).c_str()), S_OK);
    }
    // As the view prepares a print.
    ASSERT_EQ(put(kPrintHeader, VT_BSTR, "&L&D&CQuote Page One&R&T"), S_OK);
    ASSERT_EQ(put(kPrintFooter, VT_BSTR, "&CZEV for Windows && more"), S_OK);
    for (DISPID id : {80, 60, 37, 48}) ASSERT_EQ(put(id, VT_BOOL, TRUE), S_OK);
    ASSERT_EQ(select(1, 1, 60, 2), S_OK);
    ASSERT_EQ(put(kPrintArea, VT_BSTR, getText(kSelectionText).c_str()), S_OK);
    ASSERT_EQ(put(kTitle, VT_BSTR, "ZEV"), S_OK);
  }
  // The print dialog answered OK for the PDF printer, writing to pdf.
  platform::ModalResponder printTo(const std::string& pdf, int* dialogs) {
    return [pdf, dialogs](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind != platform::ModalKind::PrintDialog) return IDCANCEL;
      ++*dialogs;
      auto* info = static_cast<CPrintInfo*>(r.object);
      info->m_strPrinterName = "PDF";
      info->m_strOutputFile = pdf.c_str();
      return IDOK;
    };
  }
  void expectTwoPages(const std::string& pdf, const std::string& name) {
    ASSERT_TRUE(std::filesystem::exists(pdf)) << pdf;
    std::vector<zevtest::Picture> pages;
    ASSERT_TRUE(zevtest::renderPdf(pdf, 72, name, pages));
    ASSERT_EQ(pages.size(), 2u);
    for (const auto& p : pages) EXPECT_TRUE(zevtest::notBlank(p));
    const std::string one = pdfText(pdf, 1), two = pdfText(pdf, 2);
    for (const std::string* t : {&one, &two}) {
      EXPECT_NE(t->find("Quote Page One"), std::string::npos) << *t;
      EXPECT_NE(t->find("ZEV for Windows & more"), std::string::npos) << *t;
      // &D and &T: a date with slashes at the left, a time with a colon at the right.
      EXPECT_NE(t->find('/'), std::string::npos);
      EXPECT_TRUE(t->find("AM") != std::string::npos || t->find("PM") != std::string::npos) << *t;
    }
    EXPECT_NE(one.find("SYM1 "), std::string::npos);
    EXPECT_EQ(one.find("SYM60"), std::string::npos);
    EXPECT_NE(two.find("SYM60"), std::string::npos);
    EXPECT_NE(two.find("160"), std::string::npos);
  }
};

TEST_F(GridPrint, ATwoPagePrintToPdfShowsTheHeaderAndFooter) {
  fill();
  const std::string pdf = tmp.file("print.pdf");
  int dialogs = 0;
  platform::ScopedModalResponder answer(printTo(pdf, &dialogs));
  ASSERT_EQ(call(kPrint, VTS_BOOL, TRUE), S_OK);
  EXPECT_EQ(dialogs, 1);
  expectTwoPages(pdf, "vcf132_print");

  // Cancelled in the dialog: nothing printed, no error.
  const std::string none = tmp.file("none.pdf");
  platform::ScopedModalResponder cancel([](const platform::ModalRequest&) -> INT_PTR { return IDCANCEL; });
  ASSERT_EQ(call(kPrint, VTS_BOOL, TRUE), S_OK);
  EXPECT_FALSE(std::filesystem::exists(none));
}

// The scroll bars are the window's, not the sheet's: scrolled by a page with
// its bar, the control prints the same pages from row 1, and no bar on them.
TEST_F(GridPrint, PrintingLeavesTheScrollBarsOutAndStartsAtTheFirstRow) {
  fill();
  platform::pumpMessages();
  HWND bar = nullptr;
  for (HWND h = ::GetWindow(grid.m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
    if ((::GetWindowLong(h, GWL_STYLE) & SBS_VERT) && ::IsWindowVisible(h)) bar = h;
  ASSERT_NE(bar, nullptr) << "60 rows do not fit: the vertical bar is shown";
  ::SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 300));
  ::SendMessage(bar, WM_LBUTTONUP, 0, MAKELPARAM(8, 300));
  platform::pumpMessages();
  ASSERT_EQ(getLong(kFirstVisibleRow), 19);
  const std::string pdf = tmp.file("scrolled.pdf");
  int dialogs = 0;
  platform::ScopedModalResponder answer(printTo(pdf, &dialogs));
  ASSERT_EQ(call(kPrint, VTS_BOOL, TRUE), S_OK);
  expectTwoPages(pdf, "vcf132_print_scrolled");
  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(pdf, 72, "vcf132_print_scrolled", pages));
  for (const auto& p : pages) EXPECT_EQ(p.count(::GetSysColor(COLOR_3DLIGHT)), 0) << "a scroll bar's trough";
}

TEST_F(GridPrint, ThePreviewShowsTheSamePagesAndPrintsThem) {
  fill();
  ASSERT_EQ(call(kPrintPreview, VTS_NONE), S_OK);
  platform::pumpMessages();
  HWND preview = ::FindWindow(CPrintPreviewWnd::kClassName, nullptr);
  ASSERT_NE(preview, nullptr);
  char title[256];
  ::GetWindowText(preview, title, sizeof title);
  EXPECT_STREQ(title, "ZEV - Page 1 of 2");
  const zevtest::Picture one = zevtest::saveWindowPicture(preview, "vcf132_preview_page1");
  ASSERT_FALSE(one.empty()) << one.error;

  // Next Page, as the user presses it.
  HWND next = ::GetDlgItem(preview, CPrintPreviewWnd::kIdNext);
  ASSERT_NE(next, nullptr);
  ::SendMessage(preview, WM_COMMAND, MAKEWPARAM(CPrintPreviewWnd::kIdNext, BN_CLICKED), reinterpret_cast<LPARAM>(next));
  platform::pumpMessages();
  ::GetWindowText(preview, title, sizeof title);
  EXPECT_STREQ(title, "ZEV - Page 2 of 2");
  const zevtest::Picture two = zevtest::saveWindowPicture(preview, "vcf132_preview_page2");
  ASSERT_FALSE(two.empty()) << two.error;
  // The paper is white with black text on it; page 2 has fewer rows than 1.
  auto* wnd = static_cast<CPrintPreviewWnd*>(CWnd::FromHandlePermanent(preview));
  ASSERT_NE(wnd, nullptr);
  const CRect paper = wnd->PaperRect();
  EXPECT_TRUE(zevtest::notBlank(two, 0.002, RGB(255, 255, 255)));
  EXPECT_TRUE(zevtest::holds(two, paper, RGB(255, 255, 255), paper.Width() * paper.Height() / 2));
  const int ink1 = one.count(RGB(0, 0, 0), &paper), ink2 = two.count(RGB(0, 0, 0), &paper);
  EXPECT_GT(ink2, 50);
  EXPECT_GT(ink1, ink2) << "page 1 is full, page 2 holds the rest";

  // Print from the preview: the same two pages.
  const std::string pdf = tmp.file("from_preview.pdf");
  int dialogs = 0;
  platform::ScopedModalResponder answer(printTo(pdf, &dialogs));
  ::SendMessage(preview, WM_COMMAND, MAKEWPARAM(CPrintPreviewWnd::kIdPrint, BN_CLICKED), 0);
  EXPECT_EQ(dialogs, 1);
  expectTwoPages(pdf, "vcf132_preview_print");

  // Close; and a preview left open goes with its control.
  ::SendMessage(preview, WM_COMMAND, MAKEWPARAM(CPrintPreviewWnd::kIdClose, BN_CLICKED), 0);
  platform::pumpMessages();
  EXPECT_FALSE(::IsWindow(preview));
  ASSERT_EQ(call(kPrintPreview, VTS_NONE), S_OK);
  preview = ::FindWindow(CPrintPreviewWnd::kClassName, nullptr);
  ASSERT_NE(preview, nullptr);
  grid.DestroyWindow();
  platform::pumpMessages();
  EXPECT_FALSE(::IsWindow(preview));
}

}  // namespace
}  // namespace gridtest
