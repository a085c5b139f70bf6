// The session's records as a module sees them: a request's symbol cut to
// 31 characters with byte 33 always 0, the connection settings byte for
// byte from a service (16-bit values widened with sign, texts cut), the
// parameter block's 64-bit offsets and the scale factors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "download/services/service.h"
#include "download/session/records.h"

namespace {

// Copies the bytes out instead of casting the pointer, so the offset need not be aligned for T.
// The caller keeps offset + sizeof(T) inside the record.
template <class T>
T at(const void* record, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const char*>(record) + offset, sizeof v);
  return v;
}

// Stops at the first zero byte or at the field's width, so a field without a terminator is not
// read past its end. Such a field would come back at full width, which is why 31 characters from a
// 32-byte field also show that the terminator is there.
std::string textAt(const void* record, size_t offset, size_t size) {
  const char* p = static_cast<const char*>(record) + offset;
  return std::string(p, strnlen(p, size));
}

TEST(SessionRecords, ARequestsSymbolIsCutTo31WithByte33Zero) {
  DownloadRequest r;
  // The fill sets bytes that the copy wrote apart from bytes it left alone.
  std::memset(&r, 0xAB, sizeof r);
  session::copyText(r.symbol, sizeof r.symbol, std::string(40, 'X'));
  const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
  EXPECT_EQ(textAt(&r, 2, 32), std::string(31, 'X'));
  EXPECT_EQ(bytes[33], 0);
  EXPECT_EQ(bytes[1], 0xAB);   // the index is not touched
  EXPECT_EQ(bytes[34], 0xAB);  // nor what follows
  // This goes over the 31 X's of the first copy: IBM takes bytes 2 to 4, so zeros from 5 to 33
  // show that the old text is cleared to the field's end.
  session::copyText(r.symbol, sizeof r.symbol, "IBM");
  EXPECT_EQ(textAt(&r, 2, 32), "IBM");
  for (int i = 5; i < 34; ++i) EXPECT_EQ(bytes[i], 0) << i;  // zero fill
  EXPECT_EQ(sizeof(DownloadRequest), 72u);
}

TEST(SessionRecords, ConnectionSettingsByteForByte) {
  Service s;
  s.phoneNumber = "1-800-555-0100-extension-99";  // 27 characters
  s.beepOnConnect = -1;
  s.redialOnBusy = 1;
  s.selectOption = 1;
  s.connectTimeout = 70000;  // low 16 bits
  s.parity = 'E';
  s.baudRate = 28800;
  s.port = 3;
  s.dataBits = 7;
  s.stopBits = 2;
  s.flowControl = 1;
  s.lineOption1 = -2;
  s.lineOption2 = 5;
  s.modemInit = std::string(40, 'I');
  s.dialPrefix = "ATDT";
  s.dialSuffix = std::string(20, 'S');
  s.hangupString = "ATH0";
  s.dtrHangup = 1;
  s.modemDefaultMode = 0;
  s.modemNoCompression = 1;
  s.modemNormalMode = 0;
  s.modemAutoReliable = 0;
  s.modemReset = 1;
  s.modemDcdOn = 0;
  s.modemCarrierTime = 1;
  ConnectionSettings c;
  // With this fill a byte that is never written shows up, such as the one at 39 after the parity,
  // which has to be 0.
  std::memset(&c, 0xCD, sizeof c);
  session::fillConnectionSettings(s, &c);
  EXPECT_EQ(textAt(&c, 0, 24), "1-800-555-0100-extensio");  // 23 characters
  // Widening without the sign would give 65535 here.
  EXPECT_EQ(at<int32_t>(&c, 24), -1);
  EXPECT_EQ(at<int32_t>(&c, 28), 1);
  EXPECT_EQ(at<int32_t>(&c, 32), 1);
  // 70000 is 65536 + 4464, so the field holds 4464.
  EXPECT_EQ(at<int16_t>(&c, 36), static_cast<int16_t>(70000 & 0xffff));
  EXPECT_EQ(at<char>(&c, 38), 'E');
  EXPECT_EQ(at<char>(&c, 39), 0);
  EXPECT_EQ(at<int32_t>(&c, 40), 28800);
  EXPECT_EQ(at<int16_t>(&c, 44), 3);
  EXPECT_EQ(at<int16_t>(&c, 46), 7);
  EXPECT_EQ(at<int16_t>(&c, 48), 2);
  EXPECT_EQ(at<int16_t>(&c, 50), 1);
  EXPECT_EQ(at<int32_t>(&c, 52), -2);
  EXPECT_EQ(at<int32_t>(&c, 56), 5);
  EXPECT_EQ(textAt(&c, 60, 32), std::string(31, 'I'));
  EXPECT_EQ(textAt(&c, 92, 16), "ATDT");
  EXPECT_EQ(textAt(&c, 108, 16), std::string(15, 'S'));
  EXPECT_EQ(textAt(&c, 124, 16), "ATH0");
  const int32_t flags[] = {1, 0, 1, 0, 0, 1, 0, 1};
  // The eight flags are 32 bits each; the last starts at 140 + 4 * 7 = 168 and ends with the
  // record at 172.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(at<int32_t>(&c, 140 + 4 * static_cast<size_t>(i)), flags[i]) << i;
  EXPECT_EQ(sizeof(ConnectionSettings), 172u);
  EXPECT_EQ(sizeof(ServiceInfoRecord), 52u);
}

TEST(SessionRecords, TheParameterBlockAtItsPointerSizedOffsets) {
  // The offsets below count 8 bytes for each callback pointer, so with another pointer size the
  // test stops here.
  ASSERT_EQ(sizeof(void*), 8u);
  struct Field {
    size_t offset, expected;
  };
  // The last two entries tie in with the sizes checked above: info at 288 plus 52 bytes gives 340,
  // and connection at 340 plus 172 gives the block's 512.
  const Field fields[] = {
      {offsetof(DownloadParameters, serviceName), 4},    {offsetof(DownloadParameters, netName), 36},
      {offsetof(DownloadParameters, baudRate), 68},      {offsetof(DownloadParameters, onConnect), 80},
      {offsetof(DownloadParameters, onStatus), 88},      {offsetof(DownloadParameters, onFinished), 96},
      {offsetof(DownloadParameters, onRequestList), 104}, {offsetof(DownloadParameters, onSend), 112},
      {offsetof(DownloadParameters, onSecurityLine), 120}, {offsetof(DownloadParameters, runtimeBlock), 128},
      {offsetof(DownloadParameters, runtimeSize), 136},  {offsetof(DownloadParameters, unattended), 140},
      {offsetof(DownloadParameters, onFundamentalLine), 144}, {offsetof(DownloadParameters, scaleFactor), 152},
      {offsetof(DownloadParameters, dataDirectory), 154}, {offsetof(DownloadParameters, terminalShown), 284},
      {offsetof(DownloadParameters, info), 288},         {offsetof(DownloadParameters, connection), 340},
  };
  for (const Field& f : fields) EXPECT_EQ(f.offset, f.expected);
  EXPECT_EQ(sizeof(DownloadParameters), 512u);
  // Indexed by the scale code: 2, 3 and 4 give 10, 100 and 1000, while 0, 1 and 5 leave values
  // unscaled.
  const int16_t factors[] = {1, 1, 10, 100, 1000, 1};
  for (int code = 0; code <= 5; ++code) EXPECT_EQ(session::scaleFactor(code), factors[code]) << code;
}

}  // namespace
