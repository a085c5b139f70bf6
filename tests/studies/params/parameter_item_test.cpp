// ParameterItem: the three texts round trip and foreign records leave them
// alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "platform/vcl/varchiver.h"
#include "platform/vcl/vordcollect.h"
#include "studies/params/parameter_item.h"

namespace {

TEST(ParameterItem, RoundTripKeepsTheThreeTexts) {
  ParameterItem item("Periods", "Number of periods", "14");
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  ASSERT_TRUE(out.putObject(&item));
  ASSERT_TRUE(out.close());

  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(out.takeBytes()));
  std::unique_ptr<VObject> read(in.getObject());
  auto* p = dynamic_cast<ParameterItem*>(read.get());
  ASSERT_NE(p, nullptr) << in.errorMessage();
  EXPECT_EQ(p->name, "Periods");
  EXPECT_EQ(p->prompt, "Number of periods");
  EXPECT_EQ(p->value, "14");
  EXPECT_TRUE(p->isEqual(&item));
}

// Records that are not read: another version, another tag, a truncated one.
// Each puts the archive into its error state, so that the file holding the
// record fails its read rather than losing the record at its next save.
TEST(ParameterItem, ForeignRecordsLeaveTheTextsAlone) {
  struct Case {
    const char* what;
    int32_t tag;
    int32_t version;
    bool strings;
    const char* named;  // in the archive's error message
  };
  const Case cases[] = {
      {"version 2", ParameterItem::ARCHIVE_TAG, 2, true, "version 2"},
      {"other tag", 79115, 1, true, "tag 79115"},
      {"no strings", ParameterItem::ARCHIVE_TAG, 1, false, ""},
  };
  for (const Case& c : cases) {
    VArchiver out;
    ASSERT_TRUE(out.openMemoryWrite());
    out << c.tag << c.version;
    if (c.strings) {
      VString a("x"), b("y"), v("z");
      out.putObject(&a);
      out.putObject(&b);
      out.putObject(&v);
    }
    ASSERT_TRUE(out.close());
    VArchiver in;
    ASSERT_TRUE(in.openMemoryRead(out.takeBytes()));
    ParameterItem item("Name", "Prompt", "Value");
    item.getFrom(in);
    EXPECT_EQ(item.name, "Name") << c.what;
    EXPECT_EQ(item.prompt, "Prompt") << c.what;
    EXPECT_EQ(item.value, "Value") << c.what;
    EXPECT_TRUE(in.failed()) << c.what;
    EXPECT_NE(in.errorMessage().find(c.named), std::string::npos) << c.what << ": " << in.errorMessage();
  }
}

// A newer item inside a formula's variables: the whole read fails, so the
// file that holds it is not taken (and later saved) without it.
TEST(ParameterItem, ANewerRecordFailsTheReadOfWhatHoldsIt) {
  VOrdCollect variables;
  variables.add(new ParameterItem("Periods", "Number of periods", "14"));
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  ASSERT_TRUE(out.putObject(&variables));
  ASSERT_TRUE(out.close());
  std::vector<uint8_t> bytes = out.takeBytes();
  // The item's tag and version as written ('L' and four bytes each); the
  // version becomes 2.
  const uint8_t tagThenVersion[] = {'L', 0x08, 0x35, 0x01, 0x00, 'L', 0x01, 0x00, 0x00, 0x00};
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(tagThenVersion), std::end(tagThenVersion));
  ASSERT_NE(at, bytes.end());
  at[6] = 0x02;

  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(bytes));
  VOrdCollect read;
  in.getObject(&read);
  EXPECT_TRUE(in.failed());
  EXPECT_NE(in.errorMessage().find("version 2"), std::string::npos) << in.errorMessage();
  variables.freeContents();
  read.freeContents();
}

}  // namespace
