// The program's help handler: a request with a page opens its file: address,
// one without shows that no help is installed, and every request is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app_commands.h"
#include "app/help.h"
#include "commands_env.h"
#include "platform/vclwin/vnotifier.h"

namespace {

class HelpTest : public cmdtest::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    app::installHelpHandler();
  }
  void TearDown() override {
    notifier->setHelpHandler({});
    platform::setLocalPageFolder("");
    CommandsTest::TearDown();
  }
  std::string page(const std::string& name) {
    const std::string path = programDir + "/help/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "<html><body>help</body></html>";
    return path;
  }
};

TEST_F(HelpTest, AContextWithAPageOpensItsFileAddress) {
  const std::string contents = page("GLOSSARY/0.html");
  const std::string topic = page("ZEV/53296.html");
  app::OnHelpFile(app::kCmdGlossary, nullptr);
  EXPECT_TRUE(notifier->executeHelp(nullptr, "ZEV.HLP", 1, 53296));
  EXPECT_EQ(opened, (std::vector<std::string>{platform::fileAddress(contents), platform::fileAddress(topic)}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HelpTest, WithoutAPageTheUserIsToldAndBothRequestsAreKept) {
  page("ZEV/1.html");  // another context of the same file
  const size_t before = notifier->helpRequests().size();
  EXPECT_FALSE(notifier->executeHelp(nullptr, "ZEV.HLP", 1, 53296));
  app::OnHelpFile(app::kCmdPrimer, nullptr);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"No help is installed for ZEV.HLP (topic 53296).",
                                                  "No help is installed for PRIMER.HLP."}));
  const auto& r = notifier->helpRequests();
  ASSERT_EQ(r.size(), before + 2);
  EXPECT_EQ(r[before].file, "ZEV.HLP");
  EXPECT_EQ(r[before].command, 1u);
  EXPECT_EQ(r[before].context, 53296u);
  EXPECT_EQ(r[before + 1].file, programDir + "/help/PRIMER.HLP");
  EXPECT_EQ(r[before + 1].command, 3u);
  EXPECT_EQ(r[before + 1].context, 0u);
}

TEST_F(HelpTest, APageOutsideTheHelpFolderIsNotOpened) {
  // A help file named with a path cannot lead out of the folder.
  page("../outside/5.html");
  EXPECT_FALSE(notifier->executeHelp(nullptr, "../outside.HLP", 1, 5));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
