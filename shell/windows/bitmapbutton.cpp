/*
 * Turns up to three bitmap resources and a label into ready-made button faces, so that painting is
 * mostly a copy from memory. setImages composes the normal and hover faces, or finds them in a
 * per-thread cache, and the pressed face is made when first needed. The composing methods draw
 * through the button's one port, which setImages loads with pen, brush and font. The raw face
 * pointers stay valid because faces_ shares ownership of the cached set. Mouse handlers show the
 * hover picture or frame and call the registered clients.
 */
#include "shell/windows/bitmapbutton.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/syscolor.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/icons.h"
#include "platform/wincore/window.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_format.h"

VCL_REGISTER(BitmapButton, VButton);

namespace {

constexpr MsgBoxStyle kExclamationOk = 48;
constexpr size_t kLabelLimit = 79;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

// Shared by every button for the whole run: the button-face brush that is
// each button's window background, and the default label font.
VBrush* faceBrush() {
  // The colour is read on the first call and kept. The brush is not deleted, because button
  // windows go on using its handle.
  static VBrush* brush = new VBrush(Color::systemColor(Color::kButtonFace));
  return brush;
}

VFont* defaultLabelFont() {
  static VFont* font = new VFont("MS Sans Serif", 8);
  return font;
}

// A bitmap resource of the class library's current module, else the
// program's; null when neither has it.
VBitMap* loadNamedBitmap(const char* name) {
  using platform::res::HandleOwner;
  HINSTANCE module = platform::res::findResourceHandle(
      platform::res::ResName(static_cast<UINT>(platform::res::format::kTypeBitmap)), name, HandleOwner::ClassLibrary);
  HBITMAP b = LoadBitmap(module, name);
  if (!b) return nullptr;
  return new VBitMap(b);
}

bool named(const char* name) { return name && *name; }

}  // namespace

BitmapButton::BitmapButton() = default;

BitmapButton::BitmapButton(uint32_t flags, int x, int y, VWindow* parent, uint32_t text, const char* normalName,
                           const char* downName, const char* hoverName, VFont* labelFont, int width, int height) {
  // init comes before make because getInfo reads twoState to choose the check box style. The
  // window starts without a size, and setImages, called last, resizes it to the composed face.
  init(text, !(flags & kNoFocusFrame), (flags & (kTwoState | kAutoCheck)) != 0);
  make(VFrame::pixels(x, y, 0, 0), parent, "");
  setBackground(faceBrush()->getHndl());
  const std::string t = text ? app::idText(text) : std::string();
  setImages(t.c_str(), normalName, downName, hoverName, (flags & kShowLabel) != 0, labelFont, width, height);
}

BitmapButton::BitmapButton(int x, int y, VWindow* parent, uint32_t text, const char* normalName,
                           const char* downName, const char* hoverName, bool showLabel, VFont* labelFont, int width,
                           int height, bool twoStateButton, bool focusFrame) {
  init(text, focusFrame, twoStateButton);
  make(VFrame::pixels(x, y, 0, 0), parent, "");
  setBackground(faceBrush()->getHndl());
  const std::string t = text ? app::idText(text) : std::string();
  setImages(t.c_str(), normalName, downName, hoverName, showLabel, labelFont, width, height);
}

// Also called from setImages, for a button made by the default constructor, which has no port yet.
void BitmapButton::init(uint32_t text, bool focusFrame, bool twoStateButton) {
  port = new VPort;
  pen = new VPen(kBlack);
  brush = new VBrush(Color::systemColor(Color::kButtonFace));
  textId = text;
  border = focusFrame ? 1 : 0;
  twoState = twoStateButton ? 1 : 0;
}

BitmapButton::~BitmapButton() {
  freeFaces();
  if (port) {
    // The port is closed and lets go of pen, brush and font before any of them is deleted.
    port->close();
    port->usePen(nullptr);
    port->useBrush(nullptr);
    port->useFont(nullptr);
  }
  delete port;
  delete pen;
  delete brush;
}

// The button deletes itself, so it must have been made with new, and the caller may not touch it
// afterwards.
bool BitmapButton::free() {
  delete this;
  return true;
}

// One composed look, shared unchanged by the buttons whose keys match. downSource is the down
// bitmap or, if none was named, the normal one; shiftDown then tells pressedFace to draw it one
// pixel lower and to the right.
struct BitmapButton::Faces {
  std::unique_ptr<VBitMap> normal, hover, downSource;
  bool shiftDown = false;
  int32_t width = 0, height = 0;
};

namespace {

// What a button's faces are composed from. Bitmaps come from resources, so
// faces made before a library or registration came or went are not reused.
struct FaceKey {
  HINSTANCE module[3];
  std::string names[3], label, face;
  int32_t points = 0, width = 0, height = 0, border = 0;
  bool bold = false, italic = false, showLabel = false;
  COLORREF colours[3] = {0, 0, 0};
  uint64_t resources = 0;
  // A new field that affects the look has to be added here too, or buttons that differ in it would
  // share one set of faces.
  auto tie() const {
    return std::tie(module[0], module[1], module[2], names[0], names[1], names[2], label, face, points, width,
                    height, border, bold, italic, showLabel, colours[0], colours[1], colours[2], resources);
  }
  bool operator<(const FaceKey& o) const { return tie() < o.tie(); }
};

std::map<FaceKey, std::shared_ptr<const BitmapButton::Faces>>& composedFaces() {
  // Kept to the end of the run: the drawing layer goes before the thread's
  // objects would.
  thread_local auto* faces = new std::map<FaceKey, std::shared_ptr<const BitmapButton::Faces>>;
  return *faces;
}

}  // namespace

// Just the pressed face belongs to the button itself. The other three pointers refer into faces_
// and are cleared, not deleted.
void BitmapButton::freeFaces() {
  delete downFace;
  downFace = nullptr;
  faces_.reset();
  normalFace = hoverFace = downSource = nullptr;
}

void BitmapButton::getInfo(VWinInfo& info) {
  VButton::getInfo(info);
  // Made hidden: the owner shows it once the layout is done.
  info.style &= ~WS_VISIBLE;
  if (twoState) info.style |= BS_AUTOCHECKBOX;
}

// ----- Composing the faces ---------------------------------------------------------------------

bool BitmapButton::setImages(const char* text, const char* normalName, const char* downName, const char* hoverName,
                             bool showLabel, VFont* font, int width, int height) {
  if (!port) init(textId, border != 0, twoState != 0);
  // The old faces go first, so if a named bitmap is missing below, the button is left with no
  // faces and paint draws nothing.
  freeFaces();
  using platform::res::HandleOwner;
  const char* names[3] = {normalName, downName, hoverName};
  VFont* labelFont = font ? font : defaultLabelFont();
  std::string label;
  if (showLabel && named(text)) {
    label = text;
    // The text may carry a hint after a double colon: "Open::Opens a file" gives the label "Open",
    // and "::Opens a file" gives none. mouseEnter uses the other half.
    const size_t cut = label.find("::");
    if (cut == 0) label.clear();
    else if (cut != std::string::npos) label.resize(cut);
  }
  if (!label.empty()) putText(label.c_str());
  FaceKey key;
  for (int i = 0; i < 3; ++i) {
    if (!named(names[i])) continue;
    key.names[i] = names[i];
    key.module[i] = platform::res::findResourceHandle(
        platform::res::ResName(static_cast<UINT>(platform::res::format::kTypeBitmap)), names[i],
        HandleOwner::ClassLibrary);
  }
  // The key takes the window's text, not the local label, because that is what drawLabel draws. An
  // empty label leaves the earlier window text standing, so putText has to come before this.
  key.label = getText().str();
  key.face = labelFont->face();
  key.points = labelFont->points();
  key.bold = labelFont->bold();
  key.italic = labelFont->italic();
  key.showLabel = showLabel;
  key.width = width;
  key.height = height;
  key.border = border;  // a given size is the face's plus the border
  key.colours[0] = Color::systemColor(Color::kButtonFace);
  key.colours[1] = Color::systemColor(Color::kButtonShadow);
  key.colours[2] = Color::systemColor(Color::kButtonText);
  key.resources = platform::res::resourceChanges();
  auto& known = composedFaces();
  std::shared_ptr<const Faces> made;
  if (auto it = known.find(key); it != known.end()) made = it->second;
  if (!made) {
    VBitMap* loaded[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i) {
      if (!named(names[i])) continue;
      loaded[i] = loadNamedBitmap(names[i]);
      if (!loaded[i]) {
        // Deletes what was loaded before the missing one; the remaining entries are null, which
        // delete accepts.
        for (VBitMap* b : loaded) delete b;
        MsgBoxIds(kExclamationOk, getParent(), kIdsBitmapCaption, kIdsBitmapMissing, names[i]);
        return false;
      }
    }
    VBitMap* normal = loaded[0];
    VBitMap* down = loaded[1];
    VBitMap* hover = loaded[2];

    port->usePen(pen);
    port->useBrush(brush);
    port->useFont(labelFont);

    int32_t tw = 0, th = 0;
    if (!label.empty()) {
      // Measuring text needs an open port, and a one-pixel bitmap is enough to open it on.
      VBitMap probe(1, 1);
      port->openOn(&probe);
      port->textSize(label.c_str(), &tw, &th);
      port->close();
    }
    int32_t bw = 0, bh = 0;
    if (normal) normal->sizeOfImage(&bw, &bh);
    // The 6 is three pixels a side: the black outline and the two bevel rings of drawFrame. A 24
    // by 24 bitmap over a 40 by 13 label gives a face of max(24, 42) + 6 = 48 by 24 + 15 + 6 = 45.
    // A given size replaces this, less the border: width 60 with border 1 leaves 58.
    int32_t fw = (showLabel ? std::max(bw, tw + 2) : bw) + 6;
    int32_t fh = bh + (showLabel ? th + 2 : 0) + 6;
    if (width > 0) fw = width - 2 * border;
    if (height > 0) fh = height - 2 * border;
    fw = std::max(fw, 1);
    fh = std::max(fh, 1);

    auto faces = std::make_shared<Faces>();
    faces->width = fw;
    faces->height = fh;
    faces->normal = std::make_unique<VBitMap>(fw, fh);
    compose(faces->normal.get(), normal, false, true);
    faces->shiftDown = down == nullptr;
    VBitMap* source = down ? down : normal;
    // The set takes over this bitmap for the later pressed face, so the loop below must skip it
    // while deleting the other loaded ones.
    faces->downSource.reset(source);
    if (hover) {
      faces->hover = std::make_unique<VBitMap>(fw, fh);
      compose(faces->hover.get(), hover, false, true);
    }
    for (VBitMap* b : loaded)
      if (b != source) delete b;
    // A handful of kinds a run; a run that makes many more starts afresh.
    if (known.size() >= 64) known.clear();
    known.emplace(key, faces);
    made = std::move(faces);
  } else {
    // On a cache hit nothing is composed now, but pressedFace will draw through this port later
    // and needs the same pen, brush and font.
    port->usePen(pen);
    port->useBrush(brush);
    port->useFont(labelFont);
  }
  faces_ = made;
  normalFace = made->normal.get();
  hoverFace = made->hover.get();
  downSource = made->downSource.get();
  shiftDown = made->shiftDown ? 1 : 0;
  resize(made->width + 2 * border, made->height + 2 * border);
  return true;
}

// The order matters: drawBitmap first fills the whole face, the label goes over the picture, and
// the frame comes last so that it covers anything reaching into the edge.
void BitmapButton::compose(VBitMap* face, VBitMap* source, bool pressed, bool raised) {
  int32_t fw = 0, fh = 0;
  face->sizeOfImage(&fw, &fh);
  const int p = pressed ? 1 : 0;
  if (!port->openOn(face)) return;
  drawBitmap(face, source, p);
  drawLabel(fw, fh, p);
  drawFrame(fw, fh, raised, p);
  port->close();
}

void BitmapButton::drawBitmap(VBitMap* face, VBitMap* source, int p) {
  int32_t fw = 0, fh = 0;
  face->sizeOfImage(&fw, &fh);
  HDC dc = port->getHndl();
  const RECT all{0, 0, fw, fh};
  HBRUSH fill = CreateSolidBrush(Color::systemColor(Color::kButtonFace));
  FillRect(dc, &all, fill);
  DeleteObject(fill);
  if (!source) return;
  int32_t bw = 0, bh = 0;
  source->sizeOfImage(&bw, &bh);
  HDC from = source->getHndl();
  if (!from) return;
  // Centres the picture between the three-pixel edges: on a face 48 wide a 24 wide bitmap starts
  // at (48 - 24 - 6) / 2 + 3 = 12, or at 13 when pressed. Vertically it sits at the top, leaving
  // the space below for the label.
  BitBlt(dc, (fw - bw - 6) / 2 + 3 + p, 3 + p, bw, bh, from, 0, 0, SRCCOPY);
  source->ungetHndl();
}

void BitmapButton::drawLabel(int faceWidth, int faceHeight, int p) {
  std::string label = getText().str();
  // Cut before measuring, so the height used for placing belongs to the text that is drawn.
  if (label.size() > kLabelLimit) label.resize(kLabelLimit);
  if (label.empty()) return;
  int32_t lw = 0, lh = 0;
  port->textSize(label.c_str(), &lw, &lh);
  // Places the label against the bottom edge: on a face 45 high, text 13 high starts at 45 - 13 -
  // 4 = 28, or 29 when pressed.
  VRectangle r(4 + p, faceHeight - lh - 4 + p, faceWidth - 5, faceHeight - 5);
  VPen* old = port->pen();
  VPen text(Color::systemColor(Color::kButtonText));
  port->usePen(&text);
  port->wrtText(label.c_str(), &r, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  port->usePen(old);
}

// Draws a black outline and two rings inside it. Raised rings are white at the top left and
// shadowed at the bottom right; a sunken frame has one shadowed ring at the top left and the face
// colour elsewhere.
void BitmapButton::drawFrame(int faceWidth, int faceHeight, bool raised, int p) {
  HDC dc = port->getHndl();
  const RECT all{0, 0, faceWidth, faceHeight};
  HBRUSH black = CreateSolidBrush(kBlack);
  FrameRect(dc, &all, black);
  DeleteObject(black);
  const COLORREF face = Color::systemColor(Color::kButtonFace);
  const COLORREF shadow = Color::systemColor(Color::kButtonShadow);
  const int W = faceWidth - 1, H = faceHeight - 1;
  VPen* old = port->pen();
  VPen line(kBlack);
  port->usePen(&line);
  for (int i = 1; i <= 2; ++i) {
    line.color(raised ? kWhite : (i == 1 ? shadow : face));
    port->moveTo(i, H - i);
    port->lineTo(i, i);
    port->lineTo(W - i, i);
    // Skipped for the inner ring of a shifted face, because the shifted picture reaches there.
    // With a face 30 wide and a bitmap 24 wide the picture fills columns 4 to 27, and the ring's
    // right edge would fall on column 27.
    if (raised || !p || i == 1) {
      line.color(raised ? shadow : face);
      port->lineTo(W - i, H - i);
      port->lineTo(i, H - i);
    }
  }
  // The shift opens a strip at row and column 3, which is painted in the face colour.
  if (!raised && p) {
    line.color(face);
    port->moveTo(3, H - 3);
    port->lineTo(3, 3);
    port->lineTo(W - 3, 3);
  }
  port->usePen(old);
}

// Made on first use and kept until freeFaces. The size comes from the client area less the border,
// so the window should have its final size by then. Without a source the result is null, which
// copyFace ignores.
VBitMap* BitmapButton::pressedFace() {
  if (downFace || !downSource) return downFace;
  RECT r{0, 0, 0, 0};
  if (hwnd_) GetClientRect(hwnd_, &r);
  const int fw = std::max<int>(1, r.right - 2 * border), fh = std::max<int>(1, r.bottom - 2 * border);
  downFace = new VBitMap(fw, fh);
  compose(downFace, downSource, shiftDown != 0, false);
  return downFace;
}

// ----- Painting ------------------------------------------------------------------------------------

void BitmapButton::copyFace(HDC dc, VBitMap* face) {
  if (!dc || !face) return;
  int32_t fw = 0, fh = 0;
  face->sizeOfImage(&fw, &fh);
  HDC from = face->getHndl();
  if (!from) return;
  // Inset by the border, which leaves the outer pixel to drawFocusFrame.
  BitBlt(dc, border, border, fw, fh, from, 0, 0, SRCCOPY);
  face->ungetHndl();
}

void BitmapButton::drawFocusFrame(HDC dc) {
  if (border <= 0 || !dc || !hwnd_) return;
  RECT r;
  GetClientRect(hwnd_, &r);
  HBRUSH b = nullptr;
  bool own = false;
  // With the focus the frame is black; otherwise it is painted in the parent's background so that
  // it disappears. own records whether the brush was created here, since a brush borrowed from the
  // parent or its window class must not be deleted.
  if (GetFocus() == hwnd_) {
    b = CreateSolidBrush(kBlack);
    own = true;
  } else if (parent_ && parent_->background()) {
    b = parent_->background();
  } else if (parent_ && parent_->hwnd()) {
    b = reinterpret_cast<HBRUSH>(GetClassLongPtr(parent_->hwnd(), GCLP_HBRBACKGROUND));
  }
  if (!b) {
    b = CreateSolidBrush(Color::systemColor(Color::kButtonFace));
    own = true;
  }
  const RECT strips[4] = {{0, 0, r.right, 1}, {0, r.bottom - 1, r.right, r.bottom}, {0, 0, 1, r.bottom},
                          {r.right - 1, 0, r.right, r.bottom}};
  for (const RECT& s : strips) FillRect(dc, &s, b);
  if (own) DeleteObject(b);
}

void BitmapButton::drawRedFrame() {
  if (!hwnd_) return;
  HDC dc = GetDC(hwnd_);
  if (!dc) return;
  RECT r;
  GetClientRect(hwnd_, &r);
  // Drawn with xor, so that drawing it again takes it away.
  const int oldRule = SetROP2(dc, R2_XORPEN);
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  auto oldPen = SelectObject(dc, red);
  // LineTo leaves out its end point, so each corner is drawn once. With xor, a pixel drawn twice
  // in one pass would cancel itself.
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, r.right - 1, 0);
  LineTo(dc, r.right - 1, r.bottom - 1);
  LineTo(dc, 0, r.bottom - 1);
  LineTo(dc, 0, 0);
  SelectObject(dc, oldPen);
  DeleteObject(red);
  SetROP2(dc, oldRule);
  ReleaseDC(hwnd_, dc);
  redFrameShown_ = !redFrameShown_;
}

bool BitmapButton::paint() {
  // Without faces the button shows nothing of its own.
  if (!normalFace) return true;
  HDC dc = getHndl();
  const int state = drawState();
  if (state & kDrawAll) {
    drawFocusFrame(dc);
    copyFace(dc, isChecked() == 1 ? pressedFace() : normalFace);
    // The full redraw has painted over the xor frame, so the flag must be reset, or the next
    // toggle would be taken for a removal.
    redFrameShown_ = false;
    if (hoverFrame && pointerOver_) {
      // drawRedFrame fetches its own context, so this one is given back first; the early return
      // avoids releasing it twice.
      ungetHndl();
      drawRedFrame();
      return true;
    }
  } else if (state & kDrawPressChanged) {
    copyFace(dc, (state & kDrawPressed) || isChecked() ? pressedFace() : normalFace);
  } else if (state & kDrawFocusChanged) {
    drawFocusFrame(dc);
  }
  ungetHndl();
  return true;
}

// Repaints at once, outside a normal paint, by placing a window context and the draw state in the
// fields while paint runs. The previous context is put back afterwards, so a call made during
// another paint does not lose it.
void BitmapButton::drawWithState(int state) {
  if (!hwnd_) return;
  HDC hold = paintDc_;
  HDC dc = GetDC(hwnd_);
  if (!dc) return;
  paintDc_ = dc;
  drawState_ = state;
  paint();
  drawState_ = 0;
  paintDc_ = hold;
  ReleaseDC(hwnd_, dc);
}

// ----- State ----------------------------------------------------------------------------------------

int16_t BitmapButton::isChecked() const { return twoState ? checked : 0; }

void BitmapButton::setChecked(int16_t state) {
  checked = state;
  int s = kDrawAll;
  if (isEnabled()) s |= kDrawEnabled;
  if (hwnd_ && GetFocus() == hwnd_) s |= kDrawHasFocus;
  drawWithState(s);
}

bool BitmapButton::pressed() {
  // On a two-state button this flips between 0 and 1, and setChecked redraws straight away.
  setChecked(isChecked() ? 0 : 1);
  return true;
}

bool BitmapButton::close() { return true; }

// ----- Mouse ----------------------------------------------------------------------------------------

void BitmapButton::uponEnter(VObject* client, VMethod method) {
  enterClient = client;
  enterMethod = method;
}

void BitmapButton::uponExit(VObject* client, VMethod method) {
  exitClient = client;
  exitMethod = method;
}

void BitmapButton::uponMouse(VObject* client, VMethod left, VMethod right) {
  mouseClient = client;
  leftMethod = left;
  rightMethod = right;
}

bool BitmapButton::mouseDn(int, int) {
  // The client receives the button itself as the argument, so one method can serve several
  // buttons.
  if (mouseClient && leftMethod) leftMethod.call(mouseClient, reinterpret_cast<VWord>(this));
  return false;
}

bool BitmapButton::rmouseDn(int, int) {
  if (mouseClient && rightMethod) rightMethod.call(mouseClient, reinterpret_cast<VWord>(this));
  return false;
}

bool BitmapButton::mouseEnter(bool) {
  pointerOver_ = true;
  // The flag guards the xor: entering again while the frame is shown would otherwise erase it.
  if (hoverFrame && !redFrameShown_) drawRedFrame();
  if (hoverFace && hwnd_) {
    HDC dc = GetDC(hwnd_);
    copyFace(dc, hoverFace);
    ReleaseDC(hwnd_, dc);
  }
  if (enterClient && enterMethod) {
    std::string text = textId ? app::idText(textId) : std::string();
    const size_t at = text.find("::");
    if (at == std::string::npos) {
      // Text without a double colon has no hint, and the client is told so with null. Text ending
      // in the double colon gives an empty string instead.
      enterMethod.call(enterClient, reinterpret_cast<VWord>(static_cast<const char*>(nullptr)));
    } else {
      const std::string hint = text.substr(at + 2);
      // The pointer refers to a local string that dies after the call, so a client that wants to
      // keep the hint must copy it.
      enterMethod.call(enterClient, reinterpret_cast<VWord>(hint.c_str()));
    }
  }
  return false;
}

bool BitmapButton::mouseExit(bool) {
  pointerOver_ = false;
  // Drawing the frame a second time removes it, which is right just while it is shown; a repaint
  // in between may have cleared it already.
  if (hoverFrame && redFrameShown_) drawRedFrame();
  if (hoverFace && hwnd_) {
    HDC dc = GetDC(hwnd_);
    copyFace(dc, normalFace);
    ReleaseDC(hwnd_, dc);
  }
  if (exitClient && exitMethod) exitMethod.call(exitClient);
  return false;
}
