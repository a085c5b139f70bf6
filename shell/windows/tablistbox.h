#pragma once
// List boxes whose rows hold tab-separated columns, with the tab stops
// placed as fractions of the list's width, so that the columns keep their
// proportions whatever size a dialog gives the list.
#include <cstdint>
#include <vector>

#include "platform/vcl/vcontainer.h"
#include "platform/vclwin/vcontrols.h"

VCL_SLOT(TabListBox);
VCL_SLOT(TabMultiListBox);

namespace app {
// The tab stops, in dialog units, of positions given as fractions of a list
// `widthPixels` wide whose font has the dialog base width `baseWidth` (the
// low word of its dialog base units): the list's width in dialog units is
// the integer part of widthPixels / (baseWidth / 4), and each stop the
// integer part of its fraction of that.
std::vector<int32_t> tabStopsInDialogUnits(const float* positions, int32_t count, int32_t widthPixels,
                                           int32_t baseWidth);
}  // namespace app

class TabListBox : public VListBox {
  VCL_CLASS(TabListBox)

 public:
  TabListBox();  // the class registry's
  // The list-box control of that id in a dialog of the class library.
  TabListBox(int id, VWindow* parent);
  // A list in a frame of fractions of the parent.
  TabListBox(const char* text, float x, float y, float width, float height, VWindow* parent);
  // A list on a frame of its parent (dialog units of a dialog built in code).
  TabListBox(const VFrame& frame, VWindow* parent);
  ~TabListBox() override;

  bool free() override;
  // The list box's with LBS_USETABSTOPS and LBS_NOINTEGRALHEIGHT.
  void getInfo(VWinInfo& info) override;

  using VListBox::setTabStops;
  // Positions as fractions of the list's width; sends LB_SETTABSTOPS.
  void setTabStops(const float* positions, int32_t count);
  // The stops last handed to the list box, in dialog units.
  const VContainer& tabStops() const { return *tabStops_; }

 protected:
  VContainer* tabStops_;
};

class TabMultiListBox : public VMultiListBox {
  VCL_CLASS(TabMultiListBox)

 public:
  TabMultiListBox();  // the class registry's
  // The control of that id in a dialog; rows toggle one by one.
  TabMultiListBox(int id, VWindow* parent);
  // A list in a frame of fractions of the parent; with extendedSelect,
  // Shift and Ctrl choose rows as in extended selection.
  TabMultiListBox(const char* text, float x, float y, float width, float height, VWindow* parent,
                  bool extendedSelect);
  ~TabMultiListBox() override;

  bool free() override;
  // The list box's with LBS_USETABSTOPS, LBS_NOINTEGRALHEIGHT and
  // LBS_MULTIPLESEL, or LBS_EXTENDEDSEL instead when extendedSelect is set.
  void getInfo(VWinInfo& info) override;

  using VListBox::setTabStops;
  void setTabStops(const float* positions, int32_t count);
  const VContainer& tabStops() const { return *tabStops_; }
  bool extendedSelect() const { return extendedSelect_ != 0; }

 protected:
  VContainer* tabStops_;
  int16_t extendedSelect_ = 0;
};
