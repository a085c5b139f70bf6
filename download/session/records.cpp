/*
 * Fills the settings part of the records handed to a data-service module. Text is cut to its fixed
 * field by copyText, numbers are narrowed or widened to the record's types, and a scale code
 * becomes a multiplier.
 */
#include "download/session/records.h"

#include <algorithm>
#include <cstring>

#include "download/services/service.h"

namespace session {

// Zeroing the whole field first leaves the last byte NUL even when the text is cut: a 24-byte
// phone field takes 23 characters at most. With size 0 nothing is written.
void copyText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  if (size) std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Clearing the record first also zeroes its reserved byte, so no leftover memory reaches the
// module.
void fillConnectionSettings(const Service& s, ConnectionSettings* out) {
  std::memset(out, 0, sizeof *out);
  copyText(out->phoneNumber, sizeof out->phoneNumber, s.phoneNumber);
  out->beepOnConnect = s.beepOnConnect;
  out->redialOnBusy = s.redialOnBusy;
  out->selectOption = s.selectOption;
  out->connectTimeout = static_cast<int16_t>(s.connectTimeout);
  out->parity = s.parity;
  out->baudRate = s.baudRate;
  out->port = static_cast<int16_t>(s.port);
  out->dataBits = static_cast<int16_t>(s.dataBits);
  out->stopBits = static_cast<int16_t>(s.stopBits);
  out->flowControl = static_cast<int16_t>(s.flowControl);
  out->lineOption1 = s.lineOption1;
  out->lineOption2 = s.lineOption2;
  copyText(out->modemInit, sizeof out->modemInit, s.modemInit);
  copyText(out->dialPrefix, sizeof out->dialPrefix, s.dialPrefix);
  copyText(out->dialSuffix, sizeof out->dialSuffix, s.dialSuffix);
  copyText(out->hangupString, sizeof out->hangupString, s.hangupString);
  out->dtrHangup = s.dtrHangup;
  out->modemDefaultMode = s.modemDefaultMode;
  out->modemNoCompression = s.modemNoCompression;
  out->modemNormalMode = s.modemNormalMode;
  out->modemAutoReliable = s.modemAutoReliable;
  out->modemReset = s.modemReset;
  out->modemDcdOn = s.modemDcdOn;
  out->modemCarrierTime = s.modemCarrierTime;
}

// Code 1 falls to the default with every unknown code; code 3 gives 100.
int16_t scaleFactor(int32_t scaleCode) {
  switch (scaleCode) {
    case 2: return 10;
    case 3: return 100;
    case 4: return 1000;
    default: return 1;
  }
}

}  // namespace session
