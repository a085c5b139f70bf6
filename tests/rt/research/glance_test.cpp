// The Symbol At A Glance sheet: its request, the fields formatted as they
// arrive (prices by the symbol's display type, the time in its exchange's
// zone, "n/a" for what is 0 or missing, " (d)" for delayed quotes, the
// direction shown by one indicator), a new symbol asked for by Refresh,
// the research services it offers, and its requests closed with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "research_env.h"
#include "rt/glance.h"

namespace {

using research_test::DialogSession;
using research_test::LoopbackHttp;
using research_test::ResearchTest;
using D = CSymbolAtAGlanceDlg;

// Plays the client's part: calls the callback stored in the request with that request's own id and
// user pointer. The call is direct, so whatever the sheet changes in its handler can be checked on
// the next line of a test.
int fieldReply(fakeclient::Request& r, int32_t field, int32_t type, void* value) {
  return reinterpret_cast<RTFieldCallback>(r.callback)(r.id, 0, field, type, value, r.user);
}
// The value is handed over by address, and it is this function's own parameter, so the pointer
// holds only until the callback returns.
void number(fakeclient::Request& r, int32_t field, double value) { fieldReply(r, field, RTVALUE_DOUBLE, &value); }
void integer(fakeclient::Request& r, int32_t field, int32_t value) { fieldReply(r, field, RTVALUE_INT, &value); }
void text(fakeclient::Request& r, int32_t field, const char* value) {
  fieldReply(r, field, RTVALUE_TEXT, const_cast<char*>(value));
}
// Field 0 with a null value ends a batch. The sheet holds some fields back until then, the last
// price among them, so a test that skips this call still reads "n/a" there.
void endBatch(fakeclient::Request& r) { fieldReply(r, 0, 0, nullptr); }

// The DateValue of a UTC time: 3,000,000 plus the seconds since 1900.
uint32_t dateValue(int year, unsigned month, unsigned day, int hour, int minute, int second) {
  using namespace std::chrono;
  // Whole days since 1 January 1900, which is itself day 0: 15 March 2024 is day 45364.
  const auto days = sys_days(std::chrono::year(year) / month / day) - sys_days(std::chrono::year(1900) / 1 / 1);
  // Midnight on 1 January 1900 gives 3,000,000, and one second past the next midnight gives
  // 3,086,401.
  return 3000000u + static_cast<uint32_t>(days.count() * 86400 + hour * 3600 + minute * 60 + second);
}

// Opens the sheet, pairs it with the quote request it made and closes it again, so that a test
// body holds only replies and checks.
class Glance : public ResearchTest {
 protected:
  // Runs the sheet for the symbol; work sees it with its quote request.
  void run(const char* symbol, const std::function<void(DialogSession&, fakeclient::Request*)>& work) {
    // The fake client can be absent. The work then gets a null request, just as it does when the
    // sheet asks for nothing.
    fakeclient::State* f = fake();
    // Requests of earlier sheets are not this one's.
    const uint32_t firstId = f ? f->nextId : 0;
    // The handler is found by the dialog's caption and runs while the Display call below is still
    // active, which keeps its references to this function's locals valid.
    dialogs["Symbol At A Glance"] = [&](DialogSession& s) {
      fakeclient::Request* r = f ? f->last("quotes") : nullptr;
      // The last quote request may be left over from an earlier sheet in the same test. Its id is
      // then below firstId and the work gets null instead of a stale request.
      work(s, r && r->id >= firstId ? r : nullptr);
      // A failed ASSERT inside the work leaves only that lambda, so the sheet is closed here
      // whether or not the work ran to its end.
      if (!s.ended()) s.click(IDOK);
      return s.answer();
    };
    EXPECT_EQ(DisplaySymbolAtAGlanceDlg(nullptr, symbol), 0);
  }
};

TEST_F(Glance, AQuoteIsShownFieldByField) {
  fakeclient::State& s = connect();
  s.exchangeTexts[{1, 2}] = "NYSE";
  s.exchangeTexts[{2, 2}] = "NASDAQ";
  s.exchangeNumbers[{1, 10}] = 23;  // local fields are UTC fields
  // Kept outside the lambda because closing the request can only be checked after the sheet has
  // gone.
  uint32_t requestId = 0;
  run("ibm", [&](DialogSession& d, fakeclient::Request* r) {
    ASSERT_NE(r, nullptr);
    requestId = r->id;
    // The symbol goes out in upper case with its terminating NUL counted, hence the explicit
    // length of 4; a plain literal would compare as three characters.
    EXPECT_EQ(r->symbols, std::string("IBM\0", 4));
    EXPECT_EQ(r->fields, std::string(D::kFieldList));
    // The length matches the 24 field replies sent below. A change to the field list fails here,
    // as a reminder to extend the replies and the table.
    EXPECT_EQ(r->fields.size(), 24u);
    EXPECT_EQ(r->type, RTSEC_TYPE_NEW);
    EXPECT_EQ(r->flag, 1);
    EXPECT_EQ(r->limit, SERVICE_NONE);
    // Everything waits as "n/a".
    for (int id : {D::IDC_DESCRIPTION, D::IDC_LAST, D::IDC_TIME, D::IDC_CHANGE, D::IDC_PERCENT_CHANGE, D::IDC_EPS})
      EXPECT_EQ(d.text(id), "n/a") << id;
    EXPECT_FALSE(d.visible(D::IDC_REFRESH));
    EXPECT_FALSE(d.visible(D::IDC_UP));
    EXPECT_FALSE(d.visible(D::IDC_DOWN));

    integer(*r, RTF_EXCHANGE, 1);
    integer(*r, RTF_BIT_FLAGS, 0x20);
    // The directions -3 and, further down, 2 are used rather than -1 and 1: the sign picks the
    // indicator, not the exact value.
    integer(*r, RTF_DIRECTION, -3);
    integer(*r, RTF_TYPE, 1);
    number(*r, RTF_BID, 105.25);
    number(*r, RTF_ASK, 105.75);
    // Fields 27 and 28 end up in IDC_HIGH52 and IDC_LOW52. Of the bare numbers below, 18 is shown
    // as the ask size, 19 as the bid exchange, 20 as the ask exchange and 17 as the bid size.
    number(*r, 27, 150);
    number(*r, 28, 80.5);
    integer(*r, 18, 7);
    integer(*r, 19, 2);
    // No text is registered for exchange 77, so the ask exchange reads "Unknown" and not "n/a",
    // which is kept for a missing value.
    integer(*r, 20, 77);
    integer(*r, 17, 12);
    number(*r, RTF_EPS, 6.5);
    number(*r, RTF_LAST, 105.5);
    number(*r, RTF_HIGH, 106);
    number(*r, RTF_LOW, 99.25);
    number(*r, RTF_PE, 16.23077);
    number(*r, RTF_PREV_CLOSE, 100);
    uint32_t when = dateValue(2024, 3, 15, 14, 30, 5);
    // Sent by fieldReply and not by integer: the value is about 3.92 billion, which fits an
    // unsigned 32-bit number but not a signed one.
    fieldReply(*r, RTF_TRADE_TIME, RTVALUE_INT, &when);
    integer(*r, RTF_TOTAL_VOLUME, 2000000);
    integer(*r, RTF_VOLUME, 1500);
    text(*r, RTF_SYMBOL, "IBM");
    text(*r, RTF_DESCRIPTION, "International Business Machines");
    // The display type comes last on purpose. Prices that depend on it cannot be formatted as they
    // arrive, while EPS and PE use three decimals regardless, so 16.23077 already reads 16.231.
    integer(*r, RTF_DISP_TYPE, 3);  // two decimals
    // Some show at once, the rest with the end of the batch.
    EXPECT_EQ(d.text(D::IDC_SYMBOL), "IBM (d)");
    EXPECT_EQ(d.text(D::IDC_EXCHANGE), "NYSE");
    EXPECT_EQ(d.text(D::IDC_EPS), "6.500");
    EXPECT_EQ(d.text(D::IDC_PE), "16.231");
    EXPECT_EQ(d.text(D::IDC_LAST), "n/a");
    endBatch(*r);

    // What each control shows once the batch has ended. The change is 105.50 - 100 = +5.50, and
    // 5.50 / 100 gives 5.50%; the change carries a plus sign, the percentage does not.
    struct Shown {
      int id;
      const char* text;
    } shown[] = {
        {D::IDC_DESCRIPTION, "International Business Machines"},
        {D::IDC_EXCHANGE, "NYSE"},
        {D::IDC_LAST, "105.50"},
        {D::IDC_TIME, "03/15/2024 14:30:05"},
        {D::IDC_PREVIOUS, "100.00"},
        {D::IDC_CHANGE, "+5.50"},
        {D::IDC_PERCENT_CHANGE, "5.50%"},
        {D::IDC_HIGH, "106.00"},
        {D::IDC_LOW, "99.25"},
        {D::IDC_VOLUME, "1500"},
        {D::IDC_BID, "105.25"},
        {D::IDC_HIGH52, "150.00"},
        {D::IDC_BID_SIZE, "12"},
        {D::IDC_LOW52, "80.50"},
        {D::IDC_BID_EXCHANGE, "NASDAQ"},
        {D::IDC_PE, "16.231"},
        {D::IDC_ASK, "105.75"},
        {D::IDC_EPS, "6.500"},
        {D::IDC_ASK_SIZE, "7"},
        {D::IDC_ASK_EXCHANGE, "Unknown"},
        {D::IDC_TOTAL_VOLUME, "2000000"},
    };
    for (const Shown& x : shown) EXPECT_EQ(d.text(x.id), x.text) << x.id;
    // A down tick shows only the down indicator.
    EXPECT_TRUE(d.visible(D::IDC_DOWN));
    EXPECT_FALSE(d.visible(D::IDC_UP));
    picture(d, "glance_quote");

    // After the first batch a new direction takes effect at once, with no end of batch, and so do
    // the new flags below, which drop the " (d)".
    integer(*r, RTF_DIRECTION, 2);
    EXPECT_TRUE(d.visible(D::IDC_UP));
    EXPECT_FALSE(d.visible(D::IDC_DOWN));
    integer(*r, RTF_BIT_FLAGS, 0);
    EXPECT_EQ(d.text(D::IDC_SYMBOL), "IBM");
    // Showing the symbol is not editing it.
    EXPECT_FALSE(d.visible(D::IDC_REFRESH));
  });
  // Closing the sheet closed its request.
  EXPECT_NE(std::find(s.closedIds.begin(), s.closedIds.end(), requestId), s.closedIds.end());
}

TEST_F(Glance, ChangeNeedsAPreviousCloseAndTheTimeAKnownExchange) {
  fakeclient::State& s = connect();
  s.exchangeTexts[{4, 2}] = "AMEX";
  s.exchangeNumbers[{4, 10}] = 23;
  // One quote and the texts expected from it. From -2 to -1 the change is +1.00 and the percentage
  // 50.00%, because it is taken of the size of the previous close; dividing by -2 itself would
  // turn a rise into -50%. From 12 to 9 it is -3 / 12 = -25.00%.
  struct Case {
    const char* what;
    double last, previous;
    bool exchange;
    const char* change;
    const char* percent;
    const char* time;
  } cases[] = {
      {"no previous close", 12.5, 0, true, "n/a", "n/a", "01/02/2025 09:30:00"},
      {"down from a previous close", 9, 12, true, "-3.00", "-25.00%", "01/02/2025 09:30:00"},
      {"a negative previous close", -1, -2, true, "+1.00", "50.00%", "01/02/2025 09:30:00"},
      {"unchanged", 7.25, 7.25, false, "+0.00", "0.00%", "n/a"},
  };
  for (const Case& c : cases) {
    run("XYZ", [&](DialogSession& d, fakeclient::Request* r) {
      ASSERT_NE(r, nullptr);
      integer(*r, RTF_DISP_TYPE, 3);
      // The last case leaves the exchange out. Its time is sent all the same but stays "n/a",
      // since there is no zone to show it in.
      if (c.exchange) integer(*r, RTF_EXCHANGE, 4);
      uint32_t when = dateValue(2025, 1, 2, 9, 30, 0);
      fieldReply(*r, RTF_TRADE_TIME, RTVALUE_INT, &when);
      number(*r, RTF_LAST, c.last);
      // A previous close of 0 is sent like any other value and has to count as missing, or the
      // percentage would divide by zero.
      number(*r, RTF_PREV_CLOSE, c.previous);
      endBatch(*r);
      EXPECT_EQ(d.text(D::IDC_CHANGE), c.change) << c.what;
      EXPECT_EQ(d.text(D::IDC_PERCENT_CHANGE), c.percent) << c.what;
      EXPECT_EQ(d.text(D::IDC_TIME), c.time) << c.what;
      EXPECT_EQ(d.text(D::IDC_EXCHANGE), c.exchange ? "AMEX" : "n/a") << c.what;
      EXPECT_EQ(d.text(D::IDC_VOLUME), "n/a") << c.what;
    });
  }
}

TEST_F(Glance, RefreshAsksForTheEditedSymbol) {
  fakeclient::State& s = connect();
  run("IBM", [&](DialogSession& d, fakeclient::Request* first) {
    ASSERT_NE(first, nullptr);
    number(*first, RTF_LAST, 10);
    // The delayed flag is set so that the check after Refresh can show it does not carry over to
    // the new symbol.
    integer(*first, RTF_BIT_FLAGS, 0x20);
    endBatch(*first);
    EXPECT_EQ(d.text(D::IDC_SYMBOL), "IBM (d)");

    // An empty edit names nothing to ask for, so Refresh stays hidden although the text has
    // changed.
    d.setText(D::IDC_SYMBOL, "");
    EXPECT_FALSE(d.visible(D::IDC_REFRESH));
    d.setText(D::IDC_SYMBOL, "msft");
    EXPECT_TRUE(d.visible(D::IDC_REFRESH));
    EXPECT_TRUE(d.enabled(D::IDC_REFRESH));
    // Refresh takes over as default button while it is visible. Without that, Enter would press OK
    // and close the sheet instead of asking for the new symbol.
    EXPECT_EQ(LOWORD(SendMessage(d.hwnd(), DM_GETDEFID, 0, 0)), static_cast<WORD>(D::IDC_REFRESH));
    d.key(VK_RETURN);  // the default button
    EXPECT_FALSE(d.ended());
    EXPECT_FALSE(d.visible(D::IDC_REFRESH));
    EXPECT_EQ(LOWORD(SendMessage(d.hwnd(), DM_GETDEFID, 0, 0)), static_cast<WORD>(IDOK));

    fakeclient::Request* second = s.last("quotes");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->id, first->id);
    EXPECT_EQ(second->symbols, std::string("MSFT\0", 5));
    // Refresh closes the old request itself; it does not wait for the sheet to close.
    EXPECT_NE(std::find(s.closedIds.begin(), s.closedIds.end(), first->id), s.closedIds.end());
    EXPECT_EQ(d.text(D::IDC_SYMBOL), "MSFT");
    EXPECT_EQ(d.text(D::IDC_LAST), "n/a");
    // A late reply to the old request changes nothing.
    number(*first, RTF_LAST, 99);
    endBatch(*first);
    EXPECT_EQ(d.text(D::IDC_LAST), "n/a");
  });
}

TEST_F(Glance, OfflineTheSheetOpensWithoutARequest) {
  fakeclient::State& s = bind();
  // Counted before the sheet opens and compared afterwards, so calls made during set-up do not
  // matter.
  const int before = s.count("clientReqSecurities");
  run("IBM", [&](DialogSession& d, fakeclient::Request* r) {
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(d.text(D::IDC_SYMBOL), "IBM");
    EXPECT_EQ(d.text(D::IDC_LAST), "n/a");
  });
  EXPECT_EQ(s.count("clientReqSecurities"), before);
  // No symbol, no sheet.
  shown.clear();
  // The return value is 0 here as well as after a normal close, so only the cleared list of shown
  // dialogs can tell that no sheet opened.
  EXPECT_EQ(DisplaySymbolAtAGlanceDlg(nullptr, nullptr), 0);
  EXPECT_TRUE(shown.empty());
}

TEST_F(Glance, TheResearchServicesAreThoseOfTheSymbol) {
  // A real server on the loopback address is needed because a page is opened only after its host
  // has answered.
  LoopbackHttp server;
  connect();
  run("IBM", [&](DialogSession& d, fakeclient::Request*) {
    // The notice is an ordinary selected item in a disabled list. The home page button stays
    // enabled, as it needs a symbol but no service.
    EXPECT_EQ(d.items(D::IDC_SERVICES), std::vector<std::string>{"<No services available>"});
    EXPECT_EQ(d.selection(D::IDC_SERVICES), 0);
    EXPECT_FALSE(d.enabled(D::IDC_SERVICES));
    EXPECT_FALSE(d.enabled(D::IDC_EDIT_SERVICES));
    EXPECT_FALSE(d.enabled(D::IDC_GOTO));
    EXPECT_TRUE(d.enabled(D::IDC_HOMEPAGE));
  });

  // Both is written but not listed, since its template also wants extra text and the sheet has
  // only a symbol. The last argument makes Quote the last service, which is row 1 of Chart and
  // Quote.
  writeServices({{"Both", server.base() + "/b/<SYMBOL>/<EXTRA>"},
                 {"Chart", server.base() + "/chart?s=<SYMBOL>"},
                 {"Quote", server.base() + "/quote?s=<SYMBOL>"}},
                "Quote");
  run("IBM", [&](DialogSession& d, fakeclient::Request*) {
    picture(d, "glance_services");
    EXPECT_EQ(d.items(D::IDC_SERVICES), (std::vector<std::string>{"Chart", "Quote"}));
    EXPECT_EQ(d.selection(D::IDC_SERVICES), 1);
    EXPECT_TRUE(d.enabled(D::IDC_GOTO));
    d.click(D::IDC_GOTO);
    EXPECT_EQ(opened, std::vector<std::string>{server.base() + "/quote?s=IBM"});
    d.select(D::IDC_SERVICES, 0);
    d.click(D::IDC_GOTO);
    EXPECT_EQ(opened.back(), server.base() + "/chart?s=IBM");

    // The editor's changes come back into the list.
    dialogs["Internet Symbol Search"] = [&](DialogSession& e) {
      e.setText(CInetSymbolSearchDlg::IDC_NAME, "Alerts");
      e.setText(CInetSymbolSearchDlg::IDC_ADDRESS, server.base() + "/alerts/<SYMBOL>");
      e.click(CInetSymbolSearchDlg::IDC_ADD);
      e.click(IDOK);
      return e.answer();
    };
    d.click(D::IDC_EDIT_SERVICES);
    EXPECT_EQ(d.items(D::IDC_SERVICES), (std::vector<std::string>{"Alerts", "Chart", "Quote"}));
    // Chart became the last service when it was opened. Alerts sorts in front of it, so the same
    // service moves from row 0 to row 1.
    EXPECT_EQ(d.selection(D::IDC_SERVICES), 1);

    // The corporate home page: none yet, so the question, answered No.
    messages.clear();
    d.click(D::IDC_HOMEPAGE);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "No home page specified for IBM");
  });
  // The chosen service is the last one now.
  EXPECT_STREQ(CInetResearch().GetLastService(), "Chart");
}

}  // namespace
