// Search topics of the program and of the news control module: one archive
// read and written by both, the module's members, search strings and the
// registry access.
#include "newsctl/searchtopic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/message.h"
#include "realtime/searchtopic.h"
#include "rt/rtnews.h"
#include "support/test_env.h"

namespace {

// A version 2 topic, byte by byte.
const std::vector<BYTE> kVersion2 = {
    0xDD, 0xBB, 0xAB, 0xAA,  // magic
    2, 0, 0, 0,              // version
    4, 'I', 'B', 'M', '*',   // search text
    3, 'B', 'i', 'g',        // display name
    0, 0, 0, 0,              // by keyword
    7, 0, 0, 0,              // headline count
    1, 0, 0, 0,              // case sensitive
    25, 0, 0, 0,             // articles
    0x00, 0xE1, 0xF5, 0x05,  // begin
    0x3C, 0xE1, 0xF5, 0x05,  // end
    1, '7',                  // headline count text
    2, 0,                    // alert ids: count
    3, 0, 0, 0, 9, 0, 0, 0,  // ids 3 and 9
    0, 0, 0, 0,              // alerts enabled
    5,                       // news source
    0, 0, 0, 0,              // whole words only
};

// Works for both topic classes, as they have the same Serialize interface. The archive buffers its
// output, so it is closed before the bytes are taken from the file.
template <class Topic>
std::vector<BYTE> store(Topic& topic) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    topic.Serialize(ar);
    ar.Close();
  }
  return file.GetData();
}

// Reads straight from the caller's bytes. An exception from Serialize passes through to the test,
// and the archive and file are cleaned up on the way.
template <class Topic>
void load(Topic& topic, const std::vector<BYTE>& bytes) {
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  topic.Serialize(ar);
}

// Sets the same values that kVersion2 spells out in bytes and expectFilled checks, so the three
// must be changed together.
template <class Topic>
void fill(Topic& t) {
  t.m_strSearchText = "IBM*";
  t.m_strDisplayName = "Big";
  t.m_bByKeyword = FALSE;
  t.m_nHeadlineCount = 7;
  t.m_bCaseSensitive = TRUE;
  t.m_nArticles = 25;
  // This is 100000000, stored low byte first as 00 E1 F5 05. The end is 0x3C, or 60, higher.
  t.m_nBegin = 0x05F5E100;
  t.m_nEnd = 0x05F5E13C;
  t.m_strHeadlineCount = "7";
  t.m_alertActions.Add(3);
  t.m_alertActions.Add(9);
  t.m_bAlertsEnabled = FALSE;
  t.m_nNewsSource = 5;
  t.m_bWholeWordsOnly = FALSE;
}

template <class Topic>
void expectFilled(const Topic& t) {
  EXPECT_STREQ(t.m_strSearchText, "IBM*");
  EXPECT_STREQ(t.m_strDisplayName, "Big");
  EXPECT_EQ(t.m_bByKeyword, FALSE);
  EXPECT_EQ(t.m_nHeadlineCount, 7u);
  EXPECT_EQ(t.m_bCaseSensitive, TRUE);
  EXPECT_EQ(t.m_nArticles, 25);
  EXPECT_EQ(t.m_nBegin, 0x05F5E100);
  EXPECT_EQ(t.m_nEnd, 0x05F5E13C);
  EXPECT_STREQ(t.m_strHeadlineCount, "7");
  // An ASSERT, because the next two lines index the list. It leaves only this helper, not the
  // calling test.
  ASSERT_EQ(t.GetAlertActionCount(), 2);
  EXPECT_EQ(t.m_alertActions[0], 3u);
  EXPECT_EQ(t.m_alertActions[1], 9u);
  EXPECT_EQ(t.m_bAlertsEnabled, FALSE);
  EXPECT_EQ(t.m_nNewsSource, 5);
  EXPECT_EQ(t.m_bWholeWordsOnly, FALSE);
  EXPECT_EQ(t.m_nVersion, 2u);
}

TEST(SearchTopicArchive, BothClassesWriteTheSameBytes) {
  CSearchTopic program;
  newsctl::CSearchTopic module;
  fill(program);
  fill(module);
  EXPECT_EQ(store(program), kVersion2);
  // Comparing both with the fixed bytes, and not just with each other, also catches a change made
  // to both classes alike.
  EXPECT_EQ(store(module), kVersion2);
  EXPECT_EQ(program.m_nVersion, 2u);
}

TEST(SearchTopicArchive, EachReadsWhatTheOtherWrote) {
  CSearchTopic program;
  fill(program);
  newsctl::CSearchTopic readByModule;
  load(readByModule, store(program));
  expectFilled(readByModule);

  newsctl::CSearchTopic module;
  fill(module);
  CSearchTopic readByProgram;
  load(readByProgram, store(module));
  expectFilled(readByProgram);
  // Not stored: the reader keeps its own.
  EXPECT_EQ(readByProgram.m_bWaiting, TRUE);
  EXPECT_EQ(readByProgram.m_hOwner, nullptr);
}

TEST(SearchTopicArchive, TheClassesShareOneLayout) {
  // Neither class may add a data member of its own, since both must stay the size of the shared
  // base. A member that both need belongs in that base.
  static_assert(sizeof(CSearchTopic) == sizeof(newsctl::CSearchTopic));
  static_assert(sizeof(CSearchTopic) == sizeof(CSearchTopicLayout));
  EXPECT_STREQ(RUNTIME_CLASS(CSearchTopic)->m_lpszClassName, "CSearchTopic");
  EXPECT_STREQ(newsctl::CSearchTopic::GetThisClass()->m_lpszClassName, "CSearchTopic");
  EXPECT_EQ(RUNTIME_CLASS(CSearchTopic)->GetBaseClass(), RUNTIME_CLASS(CObject));
}

TEST(SearchTopicArchive, VersionOneEndsAfterTheSourceAndKeepsWholeWords) {
  // Version 1 lacks the whole words field, which is the last four bytes. The version starts at
  // offset 4, after the magic, and its low byte is changed to match.
  std::vector<BYTE> v1(kVersion2.begin(), kVersion2.end() - 4);
  v1[4] = 1;
  newsctl::CSearchTopic module;
  load(module, v1);
  EXPECT_EQ(module.m_nVersion, 1u);
  EXPECT_EQ(module.m_nNewsSource, 5);
  // The constructor's default stays because the archive has nothing to replace it with.
  EXPECT_EQ(module.m_bWholeWordsOnly, TRUE);
  CSearchTopic program;
  load(program, v1);
  EXPECT_EQ(program.m_bWholeWordsOnly, TRUE);
  EXPECT_EQ(program.GetAlertActionCount(), 2);
}

// One byte of a good version 2 archive is replaced: the offset, the new value and the cause the
// exception must carry.
struct RefusedCase {
  const char* name;
  size_t at;
  BYTE value;
  int cause;
};

class SearchTopicRefused : public ::testing::TestWithParam<RefusedCase> {};

// Each case runs once for each class, with fresh topics in every round. ADD_FAILURE does not leave
// the loop, so the check of the search text runs even if nothing was thrown.
TEST_P(SearchTopicRefused, ThrowsTheCauseAndLeavesTheTopic) {
  const RefusedCase& c = GetParam();
  std::vector<BYTE> bytes = kVersion2;
  bytes[c.at] = c.value;
  for (int which = 0; which < 2; ++which) {
    CSearchTopic program;
    newsctl::CSearchTopic module;
    try {
      if (which == 0)
        load(program, bytes);
      else
        load(module, bytes);
      ADD_FAILURE() << "no exception";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause);
    }
    EXPECT_STREQ(which == 0 ? program.m_strSearchText : module.m_strSearchText, "");
  }
}

// Offset 4 is the low byte of the version and offset 0 that of the magic, so an unknown version
// and a wrong magic are told apart by their causes.
INSTANTIATE_TEST_SUITE_P(Cases, SearchTopicRefused,
                         ::testing::Values(RefusedCase{"Version3", 4, 3, CArchiveException::badSchema},
                                           RefusedCase{"Version0", 4, 0, CArchiveException::badSchema},
                                           RefusedCase{"WrongMagic", 0, 0xDC, CArchiveException::badIndex}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SearchTopicArchive, AShortArchiveLeavesTheTopicAsItWas) {
  // Thirty bytes end one byte into the article count, which starts at offset 29. The search text
  // is complete by then, so "kept" survives only if nothing is assigned before the whole archive
  // has been read.
  std::vector<BYTE> cut(kVersion2.begin(), kVersion2.begin() + 30);
  newsctl::CSearchTopic module;
  module.m_strSearchText = "kept";
  EXPECT_THROW(load(module, cut), CArchiveException);
  EXPECT_STREQ(module.m_strSearchText, "kept");
  EXPECT_EQ(module.m_nArticles, 10);
}

TEST(SearchTopicArchive, LongTextsUseTheLongLengthForms) {
  newsctl::CSearchTopic module;
  module.m_strSearchText = CString('x', 300);
  const std::vector<BYTE> bytes = store(module);
  // The search text begins at offset 8. A length that does not fit in one byte is written as FF
  // and then 16 bits, low byte first: 300 is 2C 01, that is 44 + 256.
  EXPECT_EQ(bytes[8], 0xFF);
  EXPECT_EQ(bytes[9] | (bytes[10] << 8), 300);
  CSearchTopic program;
  load(program, bytes);
  EXPECT_EQ(program.m_strSearchText.GetLength(), 300);
}

// The owner window's messages, in order.
struct Owner {
  // The window's handler keeps a pointer to this object, so an Owner must not be copied or moved.
  Owner() {
    hwnd = platform::createMessageWindow([this](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
      messages.push_back(msg);
      return 0;
    });
  }
  // The window goes while the message list still exists, as members are destroyed only after this
  // body. A message sent during the destruction can still be recorded.
  ~Owner() { DestroyWindow(hwnd); }
  HWND hwnd;
  std::vector<UINT> messages;
};

TEST(ModuleSearchTopic, DefaultsAndTheConstructorWithArguments) {
  newsctl::CSearchTopic d;
  EXPECT_EQ(d.m_bByKeyword, TRUE);
  EXPECT_EQ(d.m_nArticles, 10);
  EXPECT_EQ(d.m_nBegin, 10);
  EXPECT_EQ(d.m_nEnd, 0);
  EXPECT_EQ(d.m_bAlertsEnabled, TRUE);
  EXPECT_EQ(d.m_bWaiting, TRUE);
  EXPECT_EQ(d.m_bWholeWordsOnly, TRUE);
  EXPECT_STREQ(d.m_strHeadlineCount, "0");

  // Declared before the topic, so the topic is destroyed first and its window handle stays valid
  // throughout its life.
  Owner owner;
  newsctl::CSearchTopic t("Fed", "federal reserve", 50, 3, 0, TRUE, FALSE, TRUE, 17, owner.hwnd);
  EXPECT_STREQ(t.m_strDisplayName, "Fed");
  EXPECT_STREQ(t.m_strSearchText, "federal reserve");
  EXPECT_EQ(t.m_nArticles, 50);
  EXPECT_EQ(t.m_nBegin, 3);
  EXPECT_EQ(t.m_bCaseSensitive, TRUE);
  EXPECT_EQ(t.GetWholeWordsOnly(), FALSE);
  EXPECT_EQ(t.GetNewsSource(), 0);  // the given source is not kept
  EXPECT_EQ(t.m_hOwner, owner.hwnd);
  EXPECT_TRUE(owner.messages.empty());

  // A null search text is ignored, whereas a null display name clears the name.
  t.SetSearchText(nullptr);
  EXPECT_STREQ(t.m_strSearchText, "federal reserve");
  t.SetDisplayName(nullptr);
  EXPECT_STREQ(t.m_strDisplayName, "");
  // The count is also kept as text, which is updated along with the number.
  t.SetHeadlineCount(42);
  EXPECT_STREQ(t.m_strHeadlineCount, "42");
}

TEST(ModuleSearchTopic, TellsTheOwnerOfChanges) {
  Owner owner;
  newsctl::CSearchTopic t("n", "s", 10, 10, 0, FALSE, TRUE, TRUE, 0, owner.hwnd);
  // Returns the size of the list after the call, not the index of the new id. No loop runs before
  // the messages are checked, so they are sent and not posted.
  EXPECT_EQ(t.AddAlertAction(4), 1);
  EXPECT_EQ(owner.messages, (std::vector<UINT>{0x740, 0x741}));
  owner.messages.clear();
  EXPECT_EQ(t.AddAlertAction(4), 1);  // already there: nothing sent
  EXPECT_TRUE(owner.messages.empty());
  t.EnableAlerts();  // no change
  EXPECT_TRUE(owner.messages.empty());
  t.DisableAlerts();
  EXPECT_EQ(t.AreAlertsEnabled(), FALSE);
  t.SetNewsSource(9);
  // One message each from switching the alerts off and from the new source. The second number,
  // 0x741, comes only when the alert list itself changes.
  EXPECT_EQ(owner.messages, (std::vector<UINT>{0x740, 0x740}));
  EXPECT_EQ(t.FindAlertAction(4), 0);
  EXPECT_EQ(t.FindAlertAction(5), -1);
  EXPECT_EQ(t.GetAlertActions()[0], 4u);
}

// The program's view of a topic the items control made: the integer that
// crosses the interface, turned back into the shared base, and the alert
// list worked on there.
TEST(ModuleSearchTopic, ItsAlertListIsWorkedOnThroughTheSharedBaseAsTheProgramDoes) {
  Owner owner;
  newsctl::CSearchTopic made("n", "s", 10, 10, 0, FALSE, TRUE, TRUE, 0, owner.hwnd);
  const intptr_t data = TopicData(&made);
  CSearchTopicLayout* topic = TopicOfData(data);
  // The shared base lies at the start of the object, so the integer can be turned back into a base
  // pointer without any adjustment.
  ASSERT_EQ(static_cast<const void*>(topic), static_cast<const void*>(&made));
  EXPECT_EQ(topic->AddAlertAction(11), 1);
  EXPECT_EQ(topic->AddAlertAction(12), 2);
  EXPECT_EQ(topic->GetAlertAction(1), 12u);
  // The list holds two ids, so index 2 is past its end and gives all ones instead of an id.
  EXPECT_EQ(topic->GetAlertAction(2), 0xFFFFFFFFu);
  EXPECT_TRUE(topic->IsAlertActionOn(11));
  // Switching the alerts off hides every id from IsAlertActionOn but leaves the list alone: 11 can
  // still be removed below.
  made.DisableAlerts();
  EXPECT_FALSE(topic->IsAlertActionOn(11));
  owner.messages.clear();
  EXPECT_FALSE(topic->RemoveAlertAction(99));
  EXPECT_TRUE(owner.messages.empty());
  EXPECT_TRUE(topic->RemoveAlertAction(11));
  // Removing through the base tells the owner just as adding does, while an unknown id sent
  // nothing. The id 12 then moves up to index 0.
  EXPECT_EQ(owner.messages, (std::vector<UINT>{0x740, 0x741}));
  EXPECT_EQ(made.GetAlertActions()[0], 12u);
  EXPECT_EQ(TopicData(topic), data);
}

TEST(ModuleSearchTopic, MatchesTheConversationItDescribes) {
  RTNewsItem item("rates", 1, 0, 1, 10, 10, 0);
  // There is no owner window here, so the setters below must cope with a null handle.
  newsctl::CSearchTopic t("n", "rates", 10, 10, 0, FALSE, TRUE, TRUE, 3, nullptr);
  EXPECT_TRUE(t.MatchesNewsItem(&item));
  t.SetNewsSource(8);  // the source does not count
  EXPECT_TRUE(t.MatchesNewsItem(&item));
  t.SetWholeWordsOnly(FALSE);
  EXPECT_FALSE(t.MatchesNewsItem(&item));
  // Put back before the text changes, so that each mismatch has a single reason.
  t.SetWholeWordsOnly(TRUE);
  t.SetSearchText("Rates");
  // The texts must agree in case although the topic itself is not case sensitive.
  EXPECT_FALSE(t.MatchesNewsItem(&item));
  EXPECT_FALSE(t.MatchesNewsItem(nullptr));
}

struct NormalizeCase {
  const char* text;
  const char* normalized;
};

class SearchStringNormalize : public ::testing::TestWithParam<NormalizeCase> {};

// Normalize works in place, so the object is compared with the expected text after the call.
TEST_P(SearchStringNormalize, SortsTheSymbols) {
  newsctl::CSearchString s(GetParam().text);
  s.Normalize();
  EXPECT_STREQ(s, GetParam().normalized);
}

// Two spaces enclose an empty symbol, which sorts to the front and leaves a leading space.
// Capitals come before small letters, and repeated symbols are kept.
INSTANTIATE_TEST_SUITE_P(Cases, SearchStringNormalize,
                         ::testing::Values(NormalizeCase{"MSFT IBM AAPL", "AAPL IBM MSFT"},
                                           NormalizeCase{"IBM  MSFT", " IBM MSFT"},
                                           NormalizeCase{"D A C E G", "A C D E G"},
                                           NormalizeCase{"IBM", "IBM"}, NormalizeCase{"b A a", "A a b"},
                                           NormalizeCase{"X X", "X X"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

class ModuleRegistry : public zevtest::IsolatedTest {};

// GetString returns the length of what it stored, 10 for "Client.DLL". A null default counts as an
// empty text, and the old content of the output is always replaced in these cases.
TEST_F(ModuleRegistry, MissingValuesGiveTheDefault) {
  newsctl::CRegistry reg(newsctl::kCompanyKey, HKEY_CURRENT_USER);
  CString out = "junk";
  EXPECT_EQ(reg.GetString("RealTime", "RealTime DLL", nullptr, out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(reg.GetString("RealTime", "RealTime DLL", "Client.DLL", out), 10);
  EXPECT_STREQ(out, "Client.DLL");
}

TEST_F(ModuleRegistry, WrittenValuesReadBack) {
  newsctl::CRegistry reg(newsctl::kCompanyKey, HKEY_CURRENT_USER);
  ASSERT_EQ(reg.SetString("RealTime", "RealTime DLL", "MyClient.DLL"), 0);
  CString out;
  // The default is empty here, so a length of 12 can come only from the stored value.
  EXPECT_EQ(reg.GetString("RealTime", "RealTime DLL", "", out), 12);
  EXPECT_STREQ(out, "MyClient.DLL");
  // Too long for the value buffer: the default.
  ASSERT_EQ(reg.SetString("RealTime", "Long", std::string(300, 'x').c_str()), 0);
  // The 300 characters were written without an error, but reading them back falls to the default
  // "d", whose length is 1.
  EXPECT_EQ(reg.GetString("RealTime", "Long", "d", out), 1);
  // A key name over 127 characters is refused.
  const std::string section(130, 's');
  // The refusal is -1, while a successful write returns 0.
  EXPECT_EQ(reg.SetString(section.c_str(), "v", "x"), -1);
}

}  // namespace
