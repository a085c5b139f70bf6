#pragma once
// The host of the spreadsheet control tests: a top-level window holding the
// control as id 2025, as the quote-list view does, whose sink map logs every
// event and answers as the test asks; and calls by dispatch id.
#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/grid/vcf132.h"
#include "platform/ole/olectl.h"
#include "platform/win32/message.h"
#include "platform/win32/module.h"
#include "support/test_env.h"

namespace gridtest {

constexpr UINT kGridId = 2025;

class CGridHost : public CWnd {
 public:
  BOOL OnClick(LONG row, LONG column) { return log("click " + std::to_string(row) + "," + std::to_string(column)); }
  BOOL OnDblClick(LONG row, LONG column) { return log("dblclick " + std::to_string(row) + "," + std::to_string(column)); }
  BOOL OnCancelEdit() { return log("canceledit"); }
  BOOL OnSelChange() { return log("selchange"); }
  BOOL OnStartEdit(BSTR* text, short* cancel) {
    log(std::string("startedit ") + (*text ? *text : ""));
    if (onStartEdit) onStartEdit(text, cancel);
    return TRUE;
  }
  BOOL OnEndEdit(BSTR* text, short* cancel) {
    log(std::string("endedit ") + (*text ? *text : ""));
    if (onEndEdit) onEndEdit(text, cancel);
    return TRUE;
  }
  BOOL OnSheetRenamed() { return log("renamed"); }
  BOOL OnKeyDown(short* key, short shift) {
    log("key " + std::to_string(*key) + " " + std::to_string(shift));
    if (*key == keyToSwallow) *key = 0;
    return TRUE;
  }
  BOOL OnMouseDown(short button, short shift, LONG x, LONG y) {
    return log("down " + std::to_string(button) + " " + std::to_string(shift) + " " + std::to_string(x) + "," +
               std::to_string(y));
  }
  BOOL OnMouseUp(short button, short, LONG x, LONG y) {
    log("up " + std::to_string(button) + " " + std::to_string(x) + "," + std::to_string(y));
    if (onMouseUp) onMouseUp();
    return TRUE;
  }
  BOOL log(std::string s) {
    events.push_back(std::move(s));
    return TRUE;
  }
  std::vector<std::string> events;
  std::function<void(BSTR*, short*)> onStartEdit, onEndEdit;
  std::function<void()> onMouseUp;
  short keyToSwallow = 0;
  DECLARE_EVENTSINK_MAP()
};

// Calls by dispatch id through the control's dispatch interface.
class Grid : public zevtest::IsolatedTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  HRESULT put(DISPID id, VARTYPE vt, ...);
  LONG getLong(DISPID id);
  bool getBool(DISPID id) { return getLong(id) != 0; }  // automation's true is -1
  std::string getText(DISPID id);
  HRESULT call(DISPID id, const char* vts, ...);
  std::string cell(LONG row, LONG column);
  HRESULT setCell(LONG row, LONG column, const char* text);
  HRESULT setEntry(LONG row, LONG column, const char* text);
  short columnWidth(LONG column) { return shortOf(vcf132::kColumnWidth, column); }
  short rowHeight(LONG row) { return shortOf(vcf132::kRowHeight, row); }
  short shortOf(DISPID id, LONG index) {
    short v = -1;
    EXPECT_EQ(d.InvokeHelper(id, DISPATCH_PROPERTYGET, VT_I2, &v, reinterpret_cast<const BYTE*>(VTS_I4), index), S_OK);
    return v;
  }
  HRESULT select(LONG r1, LONG c1, LONG r2, LONG c2) {
    return call(vcf132::kSelectRange, VTS_I4 VTS_I4 VTS_I4 VTS_I4, r1, c1, r2, c2);
  }
  // Input as the user gives it: messages posted to the window, then pumped.
  void click(POINT at, bool twice = false);
  void key(HWND to, UINT vk);
  void type(HWND to, const std::string& text);
  // A cell's rectangle in the control's client area (default sizes).
  static RECT cellRect(int row, int column, int widthPx = 96, int heightPx = 17) {
    const int x = 40 + (column - 1) * widthPx, y = 20 + (row - 1) * heightPx;
    return RECT{x, y, x + widthPx, y + heightPx};
  }

  CGridHost host;
  CWnd grid;  // the control's window
  COleDispatchDriver d;
};

}  // namespace gridtest
