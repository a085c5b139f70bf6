#pragma once
// The data-CD prompt: when a price file that belongs on the data CD does not
// open, the reader may ask once to insert the CD and retry once. Whether it
// asks, and with what, depends on process-wide flags and on the settings'
// cdFileSeen, cdAdvertDue and cdAdvertLastShown.
#include <cstdint>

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

// What the CCDAdvert dialog is run with through the modal hook (kind
// Dialog): a responder answers IDOK for "CD Inserted".
struct CdAdvertRequest {
  const char* templateName = "CCDAdvert";
  int32_t dialogId = 5303;
};
// Runs the dialog; 1 when the user answered "CD Inserted". The window layer
// installs the real dialog; the default goes through the modal hook and
// records the showing as the dialog's initialisation does.
using CdAdvertRunner = int16_t (*)();
CdAdvertRunner setCdAdvertRunner(CdAdvertRunner runner);
int16_t runCdAdvert();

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
