/*
 * Provides the silent default for the list's progress, status and cursor output, and the switch by
 * which listUi() returns either that default or an installed replacement.
 */
#include "secdb/list/listui.h"

#include <atomic>

#include "platform/win32/message.h"

namespace secdb {

ListProgress::~ListProgress() = default;
void ListProgress::setText(const char*, const char*) {}
bool ListProgress::cancelled() const { return false; }

ListUi::~ListUi() = default;

std::unique_ptr<ListProgress> ListUi::board(VWindow*, const std::string&) { return std::make_unique<ListProgress>(); }

std::unique_ptr<ListProgress> ListUi::status(VWindow*, const std::string&, const std::string&, const std::string&) {
  return std::make_unique<ListProgress>();
}

void ListUi::infoLine(const std::string&) {}
void ListUi::waitCursor(bool) {}
void ListUi::yield() { platform::pumpMessages(); }

namespace {
ListUi& defaultUi() {
  static ListUi ui;
  return ui;
}
std::atomic<ListUi*> g_ui{nullptr};
}  // namespace

ListUi& listUi() {
  // Loaded once, so a concurrent setListUi() cannot turn the pointer null between test and use.
  ListUi* ui = g_ui.load();
  return ui ? *ui : defaultUi();
}

// Ownership does not pass: ui must outlive its installation.
ListUi* setListUi(ListUi* ui) { return g_ui.exchange(ui); }

}  // namespace secdb
