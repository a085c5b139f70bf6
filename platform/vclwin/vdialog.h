#pragma once
// The class library's dialogs: built in code (a frame in dialog units of
// its font, a style word, controls added on frames of its client area) or
// from a dialog template of the class library's resource module (its
// controls bound by id). modal() runs it through the modal hook (kind
// Dialog; the session's client is the VDialog, clientKind "VDialog") until
// endModal; shown without modal() it is modeless.
//
// Enter presses the default button (or runs ok), Esc the Cancel button
// (or runs cancel); the close box is close, then cancel.
#include "platform/vclwin/vcontrols.h"
#include "platform/win32/resource.h"

VCL_SLOT(VDialog);

class VDialog : public VPopupWindow {
  VCL_CLASS(VDialog)

 public:
  // The style word of the dialogs built in code.
  static constexpr uint32_t kDefaultStyle = vcl::StyleCaption | vcl::StyleCloseBox | vcl::StyleModalFrame;

  VDialog();
  // In code: frame (dialog units of the font; or pixels, fractions of the
  // screen), owner, style word, font of the dialog.
  VDialog(const VFrame& frame, VWindow* parent, uint32_t style = kDefaultStyle, HFONT font = nullptr);
  VDialog(const VFrame& frame, VWindow* parent, uint32_t style, VFont* font)
      : VDialog(frame, parent, style, vcl::fontHandle(font)) {}
  // From a template (id or name) of the class library's resource module.
  VDialog(platform::res::ResName templateName, VWindow* parent);
  ~VDialog() override;

  void getInfo(VWinInfo& info) override;
  int winType() override;
  bool build() override;

  // The dialog's OK and Cancel actions (the OK and Cancel buttons when no
  // call-back of theirs took the click, Enter and Esc, the close box). The
  // defaults end a modal run with 1 and 0.
  virtual bool ok(VButton* button);
  virtual bool cancel(VButton* button);

  // Runs the dialog modally; answers the result it ended with.
  int modal();
  // Ends the modal run (a call-back may be bound to it) with the result
  // set by setModalResult (0 unless set).
  bool endModal();
  void setModalResult(int result) { result_ = result; }
  int modalResult() const { return result_; }
  bool isModal() const { return modal_; }

  // The font of every control (dialogs built in code).
  void setFontForControls(HFONT font);
  void setFontForControls(VFont* font) { setFontForControls(vcl::fontHandle(font)); }
  // The dialog's own font: its template's or the one it was built with.
  HFONT dialogFont() const { return dialogFont_; }
  // The default button (Enter).
  void setDefaultButton(VButton* button);
  // Dialog units of the dialog's font in pixels.
  SIZE baseUnits() const;
  // The template dialog's standard size: the one its template gives.
  bool stdSize();
  // The window size, for this dialog's styles (caption, frame, menu),
  // whose client area is width x height pixels; resize() takes it.
  SIZE stdSize(int clientWidth, int clientHeight) const;
  // A control of the dialog by id (the library's object when bound).
  VWindow* control(int id) const;

  // The dialog procedure's handling of a message: true when the library
  // took it, with the answer in result.
  bool handleDialog(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // The dialog window made for this object (its WM_INITDIALOG).
  void attachDialog(HWND hwnd);

 protected:
  // For subclasses that build themselves: the template into this object.
  bool buildFromTemplate(platform::res::ResName templateName, VWindow* parent);

  HFONT dialogFont_ = nullptr;
  int result_ = 0;
  bool modal_ = false;
  bool fromTemplate_ = false;
  SIZE templateSize_{0, 0};
  std::vector<VButton*> defaults_;
};

INT_PTR vclDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
