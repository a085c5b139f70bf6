#pragma once
// The data-CD prompt: when a price file that belongs on the data CD does not
// open, the reader may ask once to insert the CD and retry once. Whether it
// asks, and with what, depends on process-wide flags and on the settings'
// cdFileSeen, cdAdvertDue and cdAdvertLastShown.
#include <cstdint>

#include "shell/zev_dialog.h"

namespace secdb {

struct CdPromptState {
  int16_t promptArmed = 1;  // the path constructor and the header reader may prompt
  int16_t advertArmed = 1;  // the data-CD merge may prompt
};
CdPromptState& cdPromptState();

// The data-CD advert dialog is due again more than 30 calendar days after
// it was last shown (or when it was never shown); re-arms cdAdvertDue and
// returns it.
int16_t isCdAdvertDue();

// What the data-CD prompt is run with through the modal hook (kind Dialog)
// while no window layer installed the dialog: a responder answers IDOK for
// "CD Inserted".
struct CdAdvertRequest {
  const char* templateName = "CCDAdvert";
  int32_t dialogId = 5303;
};
// Runs the prompt; 1 when the user answered "CD Inserted". The default goes
// through the modal hook with a CdAdvertRequest and records the showing as
// the dialog's initialisation does; the shell installs the dialog itself
// (installCdAdvertDialog) once its windows exist. Null restores the default.
using CdAdvertRunner = int16_t (*)();
CdAdvertRunner setCdAdvertRunner(CdAdvertRunner runner);
int16_t runCdAdvert();
// The CCDAdvert dialog, owned by the main frame, through the modal hook.
int16_t runCdAdvertDialog();
// Makes runCdAdvertDialog the runner; returns the one it replaces.
CdAdvertRunner installCdAdvertDialog();

enum class CdPromptKind {
  Open,    // the path constructor
  Header,  // readHeader
  Merge,   // readFromDataCd
};
// After a data-CD file did not open: true when the caller retries once.
bool cdPromptAllowsRetry(CdPromptKind kind);
// After a data-CD file opened.
void cdPromptSucceeded(CdPromptKind kind);

}  // namespace secdb

// The data-CD dialog (template 5303). Showing it records the showing in the
// settings; from the third showing on it offers "Stop displaying this
// message", which switches the prompt off until it is due again.
class CCDAdvert : public CZevDialog {
 public:
  static constexpr UINT IDD = 5303;
  static constexpr int IDC_STOP_SHOWING = 8026;

  explicit CCDAdvert(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnStopShowing();
  DECLARE_MESSAGE_MAP()
};
