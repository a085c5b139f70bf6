#pragma once
// The two windows that long operations show: RankSystemsStatus, a modeless
// status window of the class library with a title, two lines and Cancel
// (optionally with a bill board of changing pictures), which takes all
// input while it lives; and CProgress2, a framework dialog with a line, a
// progress bar and Cancel that appears only once the work has lasted more
// than a quarter of a second. The owner asks either one between steps
// whether to go on.
//
// The quarter second is measured on the message loop's clock
// (platform/win32/clock.h), so a test moves time by hand instead of waiting.
#include <cstdint>
#include <string>

#include "platform/mfcwin/afxwin.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vcollection.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "platform/vclwin/vtimer.h"

class BillBoard;

VCL_SLOT(RankSystemsStatus);

class RankSystemsStatus : public VDialog {
  VCL_CLASS(RankSystemsStatus)

 public:
  RankSystemsStatus() = default;  // the class registry's
  // Shown at once; the flag is set to 0 now and to 1 by Cancel.
  RankSystemsStatus(VWindow* parent, const char* title, int16_t* cancelFlag);
  // With a bill board that shows the named bitmaps (VString objects) at
  // random; the window owns the list from now on.
  RankSystemsStatus(VWindow* parent, const char* title, int16_t* cancelFlag, VOrdCollect* bitmapNames);
  ~RankSystemsStatus() override;

  bool free() override;
  // Esc and the close box count as Cancel.
  bool cancel(VButton* button) override;
  bool close() override;

  // A first line that differs from the one shown replaces it; a second line
  // always replaces its line; null leaves a line as it is. Answers 1.
  int16_t setText(const char* first, const char* second);
  // The Cancel button: sets the caller's flag. The window stays until its
  // owner frees it.
  int16_t cancelPressed(VButton* button);
  // The picture timer's tick, every second.
  int16_t tick(VTimer* timer);

  VPushButton* cancelButton() const { return cancelButton_; }
  VTextBox* firstLine() const { return first_; }
  VTextBox* secondLine() const { return second_; }
  BillBoard* billBoard() const { return board_; }
  VTimer* timer() const { return timer_; }
  // The bitmap name shown last ("" before any).
  const std::string& picture() const { return picture_; }
  // Seconds until the next picture, shared by all such windows.
  static int32_t billBoardCountdown();

 private:
  void make(VWindow* parent, const char* title, int16_t* cancelFlag, VOrdCollect* bitmapNames);
  void showPicture(uint32_t index);
  void releaseInput();

  VPushButton* cancelButton_ = nullptr;
  VTextBox* first_ = nullptr;
  VTextBox* second_ = nullptr;
  BillBoard* board_ = nullptr;
  VOrdCollect* names_ = nullptr;
  VTimer* timer_ = nullptr;
  int16_t* cancelFlag_ = nullptr;

  VOrdCollect allowed_;
  bool takingInput_ = false;
  std::string picture_;
};

class CProgress2 : public CDialog {
 public:
  // Template and controls.
  static constexpr UINT kTemplateId = 5214;
  static constexpr int kTextId = 5125;
  static constexpr int kBarId = 5063;
  // The window appears once this much has passed since the last update.
  static constexpr uint32_t kDelayMs = 250;

  // caption null: the application title. Nothing is shown yet.
  CProgress2(const char* label, CWnd* parent, const char* caption = nullptr);
  ~CProgress2() override;

  void SetRange(int32_t low, int32_t high);
  // True to go on, false once the user has cancelled.
  bool Step();
  void OnCancel() override;

  // The number of steps done; the owner sets it before each Step.
  int32_t count = 0;

  bool madeYet() const { return !(flags & kNotMade); }
  const CString& caption() const { return captionText; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  static constexpr uint32_t kNotMade = 1;
  static constexpr uint32_t kRangeSet = 2;
  static constexpr uint32_t kNoWindow = 4;  // the template could not be made
  void applyRange();
  void dispatchWaiting();

  // ----- Fields, in the dialog's order.
  uint32_t lastUpdate = 0;
  CString label;
  uint32_t flags = kNotMade;
  int32_t rangeLow = 0;
  int32_t rangeHigh = 0;
  CString captionText;
  CProgressCtrl progress;
};
