// The fundamental descriptions file and the one report a client keeps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/vcl/vdictionary.h"
#include "platform/vcl/vstring.h"
#include "secdb/security.h"
#include "secmaint/datasheet/fundamentals.h"
#include "support/test_env.h"

namespace {

// Checks how the table of descriptions is read from FUNDDESC.TBL and how a client's one report
// slot is filled, reused and emptied. The table is shared and read on the first request only, so a
// test has to write the file before it asks for the table. Each test gets its own program
// directory through ZEV_PROGRAM_DIR and a reset before and after. Report and Client play the two
// ends of the report's life: showing fills the slot, and the closed callback clears it.
class Descriptions : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    dir = tmp.file("prog");
    std::filesystem::create_directories(dir);
    ::setenv("ZEV_PROGRAM_DIR", dir.c_str(), 1);
    // Comes after the directory is set, so the next request reads from there and not from a table
    // loaded earlier.
    secmaint::resetFundamentalDescriptions();
  }
  void TearDown() override {
    secmaint::resetFundamentalDescriptions();
    ::unsetenv("ZEV_PROGRAM_DIR");
    IsolatedTest::TearDown();
  }
  // Binary mode writes the line ends as given, so a test can mix "\r\n" and "\n". The stream
  // closes at the end of the statement, before any read.
  void write(const std::string& text) { std::ofstream(dir + "/FUNDDESC.TBL", std::ios::binary) << text; }
  static std::string at(const char* key) {
    VObject* v = secmaint::fundamentalDescriptions()->atKey(std::string_view(key));
    auto* s = dynamic_cast<VString*>(v);
    return s ? s->str() : "<none>";
  }
  std::string dir;
};

TEST_F(Descriptions, LinesGiveKeysCutTo39AndDescriptionsWithTheirCommas) {
  // Six characters over the limit: the entry must be found under the first 39.
  const std::string longKey(45, 'K');
  write("EPS,Earnings per share\r\n" + longKey +
        ",A long key\n"
        "DIV,Dividend, paid quarterly, in dollars\n"
        "  PE , Price to earnings  \n"
        "ENDS,\n"
        "NOCOMMA\n"
        "\n"
        ",no key\n");
  VDictionary* t = secmaint::fundamentalDescriptions();
  EXPECT_EQ(at("EPS"), "Earnings per share");
  EXPECT_EQ(at(std::string(39, 'K').c_str()), "A long key");
  EXPECT_EQ(at("DIV"), "Dividend, paid quarterly, in dollars");
  // The line is trimmed as a whole; blanks beside the comma stay.
  EXPECT_EQ(at("PE "), " Price to earnings");
  EXPECT_EQ(at("ENDS"), "<none>");
  EXPECT_EQ(at("NOCOMMA"), "<none>");
  EXPECT_EQ(at(""), "no key");
  // The five are EPS, the cut key, DIV, "PE " and the empty key. The lines without a description,
  // without a comma or without any text add nothing.
  EXPECT_EQ(t->count(), 5u);
}

TEST_F(Descriptions, AMissingFileGivesAnEmptyTableAndIsNotTriedAgain) {
  EXPECT_EQ(secmaint::fundamentalDescriptions()->count(), 0u);
  // The try counts as loaded even without a file, which is why the file written next is not
  // noticed.
  EXPECT_TRUE(secmaint::fundamentalDescriptionsLoaded());
  write("EPS,Earnings\n");
  EXPECT_EQ(secmaint::fundamentalDescriptions()->count(), 0u);
  // Freed at the frame's end: empty, and still not read again.
  secmaint::freeFundamentalDescriptions();
  // Freeing drops the entries but not the mark that loading was tried; only the reset used by the
  // fixture allows another read.
  EXPECT_EQ(secmaint::fundamentalDescriptions()->count(), 0u);
}

// A report that counts what the client asked of it.
class Report : public secmaint::FundamentalsReport {
 public:
  void setSecurity(Security* s, VDictionary*) override {
    security = s;
    ++switches;
  }
  void focus() override { ++focuses; }
  // Deletes itself, so a report must come from new and must not be used afterwards.
  void destroy() override { delete this; }
  Security* security = nullptr;
  int switches = 0, focuses = 0;
};

class Client : public VObject {
 public:
  int16_t closed(secmaint::FundamentalsReport* r) {
    // Clears the slot only for the report it holds, so the closing of another one would not lose
    // it.
    if (r == slot) slot = nullptr;
    return 1;
  }
  secmaint::FundamentalsReport* slot = nullptr;
};

TEST_F(Descriptions, TheSecondShowSwitchesAndFocusesTheOneReportAndAClosedOneIsMadeAgain) {
  int made = 0;
  Report* last = nullptr;
  VMethod closedWith;
  secmaint::ScopedFundamentalsReportMaker maker(
      [&](Security* s, VDictionary* d, VObject*, VMethod closed) -> secmaint::FundamentalsReport* {
        EXPECT_EQ(d, secmaint::fundamentalDescriptions());
        ++made;
        closedWith = closed;
        last = new Report;
        last->security = s;
        return last;
      });
  Client client;
  Security a, b;
  // Without a security the call returns 0 and the maker is not run.
  EXPECT_EQ(secmaint::showCurrentFundamentals(&client, &client.slot, nullptr, &Client::closed), 0);
  EXPECT_EQ(made, 0);
  ASSERT_EQ(secmaint::showCurrentFundamentals(&client, &client.slot, &a, &Client::closed), 1);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(client.slot, last);
  ASSERT_EQ(secmaint::showCurrentFundamentals(&client, &client.slot, &b, &Client::closed), 1);
  // The slot was filled, so the same report is given security b and brought to the front. The
  // single focus shows that the first show did not ask for one.
  EXPECT_EQ(made, 1);
  EXPECT_EQ(last->security, &b);
  EXPECT_EQ(last->focuses, 1);
  // The user closes it: the client forgets it, and the next show makes one.
  Report* first = last;
  // The callback runs while the report still exists. The cast gives the argument the exact type
  // that Client::closed takes.
  EXPECT_EQ(client.perform(closedWith, static_cast<secmaint::FundamentalsReport*>(first)), 1);
  delete first;
  EXPECT_EQ(client.slot, nullptr);
  ASSERT_EQ(secmaint::showCurrentFundamentals(&client, &client.slot, &a, &Client::closed), 1);
  EXPECT_EQ(made, 2);
  // The client only points at the report, so the test has to end the last one itself.
  last->destroy();
}

TEST_F(Descriptions, WithoutAReportMakerNothingOpens) {
  // An empty maker for the length of this test: the call must return 0 and leave the slot null.
  secmaint::ScopedFundamentalsReportMaker none{secmaint::FundamentalsReportMaker{}};
  Client client;
  Security a;
  EXPECT_EQ(secmaint::showCurrentFundamentals(&client, &client.slot, &a, &Client::closed), 0);
  EXPECT_EQ(client.slot, nullptr);
}

}  // namespace
