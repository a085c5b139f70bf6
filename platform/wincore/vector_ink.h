#pragma once
// How vector targets (printer pages, SVG) render inks and figures. Internal.
#include <QBrush>
#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <optional>

#include "platform/wincore/gdi_impl.h"

namespace platform::gdi {

// The colour a raster operation leaves on paper; none when it draws nothing.
std::optional<COLORREF> vectorColor(int rop2, COLORREF c);
QColor qcolor(COLORREF c);
QBrush vectorBrush(const Ink& ink);
QPen vectorPen(const PenSpec& spec, const Ink& ink);
// The figure's area (forOutline: the line through its edge pixels' centres).
QPainterPath shapePath(const Shape& s, bool forOutline);

}  // namespace platform::gdi
