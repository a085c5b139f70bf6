/*
 * Gives the chart dialogs their common font, placement, help, closing and text helpers. The font
 * and the security chooser come from replaceable module-wide hooks: each setter returns the hook
 * it replaced, so a caller can put the old one back, and each reader falls back to a built-in
 * answer when no hook is set.
 */
#include "studies/dialogs/dialog_common.h"

#include <memory>
#include <utility>

#include "chart/chart.h"

#include "platform/vclwin/vnotifier.h"
#include "shell/window_access.h"

namespace studies {

namespace {

DialogFontSource g_fontSource = nullptr;

}  // namespace

DialogFontSource setDialogFontSource(DialogFontSource source) {
  const DialogFontSource old = g_fontSource;
  g_fontSource = source;
  return old;
}

VFont* dialogFont() {
  if (g_fontSource)
    if (VFont* f = g_fontSource()) return f;
  // The same face as the main frame's: "MS Sans Serif" 8, bold.
  static std::unique_ptr<VFont> own = std::make_unique<VFont>("MS Sans Serif", 8, VFont::kBold);
  // Made by the first call that gets here and kept for the program's life, so callers must not
  // delete the result.
  return own.get();
}

void alignToMainFrame(VWindow* dialog) {
  if (!dialog) return;
  VWindow::alignWindow(dialog, VWindow::of(app::mainFrameWindow()), vcl::AlignCenter);
}

void showDialogHelp(VWindow* dialog) {
  if (notifier && dialog) notifier->help(dialog);
}

bool ChartDialog::free() {
  // The object is gone after this: it must have come from new, and the caller must not touch it
  // again.
  delete this;
  return true;
}

bool ChartDialog::endClicked(VButton*) { return endModal(); }

bool ChartDialog::helpClicked(VButton*) {
  showDialogHelp(this);
  return true;
}

std::string trimBlanks(const std::string& text) {
  const size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

bool digitsOnly(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

namespace {
SecurityChooser g_chooser;
}  // namespace

SecurityChooser setSecurityChooser(SecurityChooser chooser) { return std::exchange(g_chooser, std::move(chooser)); }

bool chooseSecurity(Chart& chart, const std::string& title) {
  if (g_chooser) return g_chooser(chart, title);
  return chart.chooseSecurity(title.c_str()) != 0;
}

}  // namespace studies
