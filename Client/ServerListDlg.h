/*
 * Shows and edits its own copy of the server list, loaded when the dialog opens and saved when it
 * closes.
 */
#pragma once
// Dialog 213: the user adds, edits, removes and reorders the network servers.
#include "Client/ClientDialog.h"
#include "Client/ServerList.h"

namespace client {

enum ServerListControl : int {
  kServerName = 1004,
  kServerAddress = 1005,
  kServerMoveUp = 1015,
  kServerMoveDown = 1016,
  kServerAddEdit = 1017,
  kServerList = 1018,
  kServerRemove = 1019,
  kServerClose = 2,
};

class CServerListDlg : public ClientDialog {
 public:
  CServerListDlg();
  // The reference is to a member, so it must not outlive the dialog.
  const ServerAddressList& list() const { return list_; }

 protected:
  void onInitDialog() override;
  void onCommand(int id, int notification) override;
  void onSelect(int id) override;
  void onAbandoned(INT_PTR answer) override;

 private:
  void fillRows();
  void updateButtons();
  void close();
  // Edits go here first; the rows are rebuilt from it.
  ServerAddressList list_;
};

}  // namespace client
