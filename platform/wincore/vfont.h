#pragma once
// VFont: a face, a size in points, style flags and a foreground (text)
// colour. A port realises it at its own resolution; the face goes through
// the face table, so faceRealised() names the installed face.
//
// Archive record (our own): long version 1, string face, long points,
// long style flags, long colour.
#include <cstdint>
#include <map>
#include <string>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/win32/windef.h"

VCL_SLOT(VFont);

class VFont : public VObject {
  VCL_CLASS(VFont)

 public:
  static constexpr uint32_t kBold = 1;
  static constexpr uint32_t kItalic = 2;
  static constexpr uint32_t kUnderline = 4;
  static constexpr uint32_t kStrikeOut = 8;

  // "MS Sans Serif", 8 points, no style, black.
  VFont();
  VFont(const char* face, int32_t points, uint32_t style = 0, COLORREF color = 0);
  VFont(const VFont& o);
  VFont& operator=(const VFont& o);
  ~VFont() override;

  const std::string& face() const { return face_; }
  int32_t points() const { return points_; }
  uint32_t style() const { return style_; }
  bool bold() const { return style_ & kBold; }
  bool italic() const { return style_ & kItalic; }
  bool underline() const { return style_ & kUnderline; }
  bool strikeOut() const { return style_ & kStrikeOut; }
  COLORREF color() const { return color_; }
  void face(const char* f);
  void points(int32_t p);  // at least 1
  void style(uint32_t s);
  void bold(bool on) { style(on ? style_ | kBold : style_ & ~kBold); }
  void italic(bool on) { style(on ? style_ | kItalic : style_ & ~kItalic); }
  void color(COLORREF c) { color_ = c & 0xFFFFFF; }
  // The face the face table realises this one as.
  std::string faceRealised() const;
  // A new font with the same description (the caller owns it).
  VFont* shallowCopy() const;
  // The GDI font at a resolution in dots per inch (owned by the VFont).
  HFONT getHndl(int32_t dpi = 96);
  // The font chooser, modal over owner through the modal hook (a template
  // dialog, the request's object a DialogSession): a face of the face table
  // (kFaceId, a list), the size in points (kSizeId, a list that also takes a
  // typed whole number from 1 to 1000), Bold and Italic (kBoldId,
  // kItalicId), the text colour (kColorId, the sixteen colours by name:
  // "Black", "Maroon" ... "Red" ... "White") and, when sample is given, a
  // line of it drawn in the choice (kSampleId). OK takes the choice into
  // this font and answers true; a size that is not a number says so and
  // keeps the dialog open. Cancel answers false and changes nothing.
  static constexpr int kFaceId = 1136, kSizeId = 1138, kBoldId = 1040, kItalicId = 1041, kColorId = 1139,
                       kSampleId = 1092;
  bool query(HWND owner, const char* sample = nullptr);

  void reset() override;
  bool copyFrom(const VObject* source) override;
  void getFrom(VArchiver& a) override;
  void putTo(VArchiver& a) override;
  bool isEqual(const VObject* other) const override;

 private:
  void drop();
  std::string face_ = "MS Sans Serif";
  int32_t points_ = 8;
  uint32_t style_ = 0;
  COLORREF color_ = 0;
  // By size and resolution (points << 16 | dpi): a label walked down and
  // back through its sizes finds its handles again. A new face or style
  // drops them.
  std::map<int32_t, HFONT> handles_;
  // The last one asked for: a port asks at every drawing call.
  int32_t lastKey_ = -1;
  HFONT last_ = nullptr;
};
