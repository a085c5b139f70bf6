// The chart's picture on the clipboard: a recorded picture (offered as
// SVG) and a bitmap of the window's size, in colour or black and white.
#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "platform/wincore/clipboard.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/globalmem.h"
#include "platform/wincore/vbitmap.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/vregion.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/small_dialogs.h"

namespace {

// Counts copy requests that ask for at least one format, including those where the clipboard then
// can't be opened. It lasts for the whole run and is shared by all chart windows.
int32_t g_picturesCopied = 0;
constexpr UINT kIdsClipboardClosed = 24472;

// The chart drawn with the black-and-white switch given, the chart's own
// put back afterwards.
void drawChart(Chart* chart, VPort& port, VRectangle& area, int16_t blackAndWhite) {
  // The black-and-white switch sits on the chart itself, so the window's own value has to go back
  // or later drawing would use the copy's setting. The printing flag ends at 0 whatever it was
  // before.
  const int16_t own = chart->monochrome;
  chart->monochrome = blackAndWhite;
  chart->drawOnDevice(&port, &area);
  chart->monochrome = own;
  chart->printing = 0;
}

}  // namespace

int32_t ChartMdi::picturesCopied() { return g_picturesCopied; }

// Takes over dc: CloseMetaFile ends the recording and the context with it, so the port must be
// closed before that. Without a chart the result is an empty picture, not null.
HMETAFILE ChartMdi::drawMetafile(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, int16_t blackAndWhite) {
  if (!dc) return nullptr;
  VRectangle area(x, y, w, h);
  {
    VPort port;
    port.useMetaFile(dc, &area);
    if (chart) drawChart(chart, port, area, blackAndWhite);
    port.close();
  }
  return CloseMetaFile(dc);
}

HBITMAP ChartMdi::drawBitmap(int32_t w, int32_t h, int16_t blackAndWhite) {
  VBitMap bitmap(w, h);
  if (!bitmap.isValid()) return nullptr;
  {
    VPort port(&bitmap);
    if (port.open()) {
      VRectangle area(0, 0, w, h);
      if (chart) drawChart(chart, port, area, blackAndWhite);
      port.close();
    }
  }
  return bitmap.noDeleteBitmap();
}

// Returns -1 when neither format is asked for, 0 when the clipboard can't be opened, and 1
// otherwise. Both pictures are drawn first, so the clipboard is held open just for the handing
// over.
int16_t ChartMdi::copyToClipboard(int16_t asMetafile, int16_t asBitmap, int16_t blackAndWhite) {
  if (!asMetafile && !asBitmap) return -1;
  if (g_picturesCopied++ == 0) app::showClipboardFormatsInfo(this);
  RECT client{0, 0, 0, 0};
  if (chart) chart->getClientRel(client);
  const int32_t w = client.right - client.left, h = client.bottom - client.top;
  HMETAFILE metafile = asMetafile ? drawMetafile(CreateMetaFile(nullptr), 0, 0, w, h, blackAndWhite) : nullptr;
  HBITMAP bitmap = asBitmap ? drawBitmap(w, h, blackAndWhite) : nullptr;
  int16_t result = 1;
  if (OpenClipboard(m_hWnd)) {
    EmptyClipboard();
    if (metafile) {
      HGLOBAL pict = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(METAFILEPICT));
      if (auto* p = static_cast<METAFILEPICT*>(pict ? GlobalLock(pict) : nullptr)) {
        *p = {MM_TEXT, w, h, metafile};
        // The block must be unlocked before SetClipboardData. From then on the system owns both
        // the block and the metafile in it, so neither is freed here.
        GlobalUnlock(pict);
        SetClipboardData(CF_METAFILEPICT, pict);
      } else {
        // Without a block to carry it, the metafile is still ours to delete.
        DeleteMetaFile(metafile);
      }
    }
    if (bitmap) SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();
  } else {
    // Nothing reached the clipboard: the pictures go, and the user hears
    // why.
    if (metafile) DeleteMetaFile(metafile);
    if (bitmap) DeleteObject(bitmap);
    MsgBoxIds(0x30, this, appTitleId, kIdsClipboardClosed);
    result = 0;
  }
  layoutChart();
  return result;
}
