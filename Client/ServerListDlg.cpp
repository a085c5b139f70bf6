/*
 * Lets the user edit the server list through rows, two text fields and buttons. Each edit changes
 * list_ and then rebuilds the rows from it, so a row index is also a list_ position; updateButtons
 * then fits the buttons to the selection and the typed text. Nothing reaches the file until
 * close(), which both the Close button and an abandoned dialog go through.
 */
#include "Client/ServerListDlg.h"

#include "Net/NetUtils.h"
#include "platform/base/path.h"
#include "platform/win32/msgbox.h"

namespace client {

namespace {
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Dotted IPv4 text of four numbers 0..255.
bool isDottedAddress(const std::string& s) {
  int parts = 0, value = -1;
  for (char c : s + ".") {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      // Stopping here also keeps value far below int overflow, however long the digits run.
      if (value > 255) return false;
    } else if (c == '.') {
      if (value < 0) return false;
      ++parts;
      value = -1;
    } else {
      return false;
    }
  }
  return parts == 4;
}
}  // namespace

CServerListDlg::CServerListDlg() : ClientDialog(213, "Ormivex Network Servers") {
  control(kServerName).limit = 255;
  control(kServerAddress).limit = 15;
  setText(kServerAddEdit, "Add / &Edit");
  setText(kServerRemove, "&Remove");
  setText(kServerMoveUp, "Move &up");
  setText(kServerMoveDown, "Move &down");
  setText(kServerClose, "&Close");
  control(kServerList).text = "Server Name\tIP Address";
}

void CServerListDlg::onInitDialog() {
  list_.Load();
  fillRows();
  updateButtons();
}

void CServerListDlg::fillRows() {
  Control& l = control(kServerList);
  l.rows.clear();
  for (auto& s : list_.Servers()) l.rows.push_back({s.name, s.address});
  // A selection past the new end is dropped, because onSelect and onCommand index the rows with
  // it.
  if (l.selected >= static_cast<int>(l.rows.size())) l.selected = -1;
}

void CServerListDlg::updateButtons() {
  Control& l = control(kServerList);
  int sel = l.selected, n = static_cast<int>(l.rows.size());
  enable(kServerRemove, sel >= 0);
  enable(kServerAddEdit, !trim(text(kServerName)).empty() && !trim(text(kServerAddress)).empty());
  enable(kServerMoveUp, sel > 0);
  // With three rows, row 0 can only move down and row 2 only up.
  enable(kServerMoveDown, sel >= 0 && sel < n - 1);
}

void CServerListDlg::onSelect(int id) {
  if (id != kServerList) return;
  Control& l = control(kServerList);
  if (l.selected >= 0) {
    setText(kServerName, l.rows[static_cast<size_t>(l.selected)][0]);
    setText(kServerAddress, l.rows[static_cast<size_t>(l.selected)][1]);
  }
  updateButtons();
}

void CServerListDlg::onCommand(int id, int) {
  Control& l = control(kServerList);
  std::string name = trim(text(kServerName)), address = trim(text(kServerAddress));
  switch (id) {
    case kServerAddEdit: {
      if (!isDottedAddress(address)) {
        MessageBox(nullptr, "Please enter the server's IP address as four numbers, for example 192.168.0.10.",
                   caption().c_str(), MB_OK | MB_ICONEXCLAMATION);
        focus(kServerAddress);
        break;
      }
      if (!list_.AddOrUpdate(name, address)) break;
      int row = list_.Find(name);
      fillRows();
      l.selected = row;
      break;
    }
    case kServerRemove:
      if (l.selected >= 0) {
        list_.Remove(name.empty() ? l.rows[static_cast<size_t>(l.selected)][0] : name);
        l.selected = -1;
        fillRows();
        setText(kServerName, "");
        setText(kServerAddress, "");
      }
      break;
    case kServerMoveUp:
    case kServerMoveDown:
      if (l.selected >= 0) {
        // A copy, because fillRows clears the rows before Find needs the name.
        std::string selected = l.rows[static_cast<size_t>(l.selected)][0];
        if (id == kServerMoveUp ? list_.MoveUp(selected) : list_.MoveDown(selected)) {
          fillRows();
          l.selected = list_.Find(selected);
        }
      }
      break;
    case kServerClose:
      close();
      return;
  }
  // Ids without a case above also arrive here, so their notifications refresh the buttons.
  updateButtons();
}

void CServerListDlg::close() {
  list_.Save();
  endDialog(kServerClose);
}

void CServerListDlg::onAbandoned(INT_PTR) { close(); }

}  // namespace client
