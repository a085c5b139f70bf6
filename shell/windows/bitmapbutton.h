#pragma once
// The owner-drawn push button of the program's own windows: a face
// composed once from a bitmap resource, an optional label under it and a
// raised frame; a second face for the pressed and checked states (from a
// bitmap of its own, or the normal one moved a pixel right and down); an
// optional third face while the pointer is over the button.
//
// The button's text is a string resource "label::hint": the label is drawn
// on the face, the hint goes to the owner when the pointer enters.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/vclass.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/wincore/vbitmap.h"
#include "platform/wincore/vbrush.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/vpen.h"
#include "platform/wincore/vport.h"

VCL_SLOT(BitmapButton);

class BitmapButton : public VButton {
  VCL_CLASS(BitmapButton)

 public:
  // Flags of the first constructor.
  static constexpr uint32_t kNoFocusFrame = 1;
  static constexpr uint32_t kTwoState = 2;
  static constexpr uint32_t kAutoCheck = 4;  // two-state as well
  static constexpr uint32_t kShowLabel = 8;

  // String ids of the message when a bitmap does not load.
  static constexpr unsigned kIdsBitmapCaption = 5305;
  static constexpr unsigned kIdsBitmapMissing = 5306;  // %s: the bitmap's name

  BitmapButton();  // the class registry's: no window, no faces
  BitmapButton(uint32_t flags, int x, int y, VWindow* parent, uint32_t textId, const char* normalName,
               const char* downName, const char* hoverName, VFont* labelFont, int width, int height);
  BitmapButton(int x, int y, VWindow* parent, uint32_t textId, const char* normalName, const char* downName = nullptr,
               const char* hoverName = nullptr, bool showLabel = false, VFont* labelFont = nullptr, int width = 0,
               int height = 0, bool twoState = false, bool focusFrame = true);
  ~BitmapButton() override;

  bool free() override;
  void getInfo(VWinInfo& info) override;
  bool mouseDn(int x, int y) override;
  bool mouseEnter(bool buttonDown) override;
  bool mouseExit(bool buttonDown) override;
  bool rmouseDn(int x, int y) override;
  bool paint() override;
  // A button never closes on request.
  bool close() override;
  // The library's press: a two-state button toggles.
  bool pressed() override;

  // Composes the faces and sizes the window; a width or height above 0
  // replaces the computed one. False (no faces, window unchanged) when a
  // named bitmap does not load; the user is told.
  bool setImages(const char* text, const char* normalName, const char* downName, const char* hoverName,
                 bool showLabel, VFont* font, int width, int height);

  int16_t isChecked() const;
  void setChecked(int16_t state);

  // The enter method gets the hint (const char*, null for none); the exit
  // method nothing; the mouse methods the button.
  void uponEnter(VObject* client, VMethod method);
  void uponExit(VObject* client, VMethod method);
  void uponMouse(VObject* client, VMethod leftMethod, VMethod rightMethod);

  // A red frame marks the button while the pointer is over it.
  void setHoverFrame(bool on) { hoverFrame = on ? 1 : 0; }

  // Buttons of the same images, label, font and size share their composed
  // faces and the picture their pressed face is composed from.
  struct Faces;

  // Face sizes and what the faces are, for owners that lay buttons out.
  int32_t focusBorder() const { return border; }
  bool hasFaces() const { return normalFace != nullptr; }
  bool shiftsWhenDown() const { return shiftDown != 0; }

 private:
  void compose(VBitMap* face, VBitMap* source, bool pressed, bool raised);
  void drawBitmap(VBitMap* face, VBitMap* source, int p);
  void drawLabel(int faceWidth, int faceHeight, int p);
  void drawFrame(int faceWidth, int faceHeight, bool raised, int p);
  void drawFocusFrame(HDC dc);
  void drawRedFrame();
  void copyFace(HDC dc, VBitMap* face);
  VBitMap* pressedFace();
  void drawWithState(int state);
  void freeFaces();
  void init(uint32_t textId, bool focusFrame, bool twoStateButton);

  // ----- Fields, in the button's order.
  VPort* port = nullptr;
  VPen* pen = nullptr;
  VBrush* brush = nullptr;
  std::shared_ptr<const Faces> faces_;
  VBitMap* normalFace = nullptr;  // faces_'s
  VBitMap* hoverFace = nullptr;   // faces_'s
  VBitMap* downSource = nullptr;  // faces_'s
  VBitMap* downFace = nullptr;    // the button's own
  uint32_t textId = 0;
  int32_t border = 1;
  int16_t hoverFrame = 0;
  int16_t shiftDown = 0;
  int16_t checked = 0;
  VObject* enterClient = nullptr;
  VMethod enterMethod;
  VObject* exitClient = nullptr;
  VMethod exitMethod;
  VObject* mouseClient = nullptr;
  VMethod leftMethod;
  VMethod rightMethod;
  int16_t twoState = 0;

  bool redFrameShown_ = false;
  bool pointerOver_ = false;
};
