// Documents on disk: saved through a temporary file that replaces the old
// one only when all went well, loaded back, and failures reported.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/win32/modal.h"
#include "support/test_env.h"
#include "testapp.h"

namespace mfcwintest {
namespace {

// A document whose saving can fail half way.
class CFailingDoc : public CAlphaDoc {
 public:
  bool fail = false;
  void Serialize(CArchive& ar) override {
    CAlphaDoc::Serialize(ar);
    if (fail && ar.IsStoring()) AfxThrowArchiveException(CArchiveException::genericException);
  }
};

class DocumentTest : public zevtest::IsolatedTest {};

TEST_F(DocumentTest, SavesLoadsAndKeepsTheOldFileWhenASaveFails) {
  CWinApp app("Document Test");
  std::vector<std::string> boxes;
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    boxes.push_back(r.text);
    return IDOK;
  });
  const std::string path = tmp.file("one.alp");
  CFailingDoc doc;
  doc.m_bAutoDelete = FALSE;
  doc.m_text = "first";
  doc.SetModifiedFlag();
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  EXPECT_FALSE(doc.IsModified());
  const std::string before = tmp.read("one.alp");
  EXPECT_FALSE(before.empty());

  doc.m_text = "second";
  doc.fail = true;
  EXPECT_FALSE(doc.OnSaveDocument(path.c_str()));
  EXPECT_EQ(tmp.read("one.alp"), before);  // untouched
  ASSERT_EQ(boxes.size(), 1u);

  CAlphaDoc loaded;
  loaded.m_bAutoDelete = FALSE;
  ASSERT_TRUE(loaded.OnOpenDocument(path.c_str()));
  EXPECT_EQ(loaded.m_text, "first");
  EXPECT_FALSE(loaded.IsModified());

  // A file that is not one of ours, and one that is not there.
  tmp.write("bad.alp", std::string("\x05", 1));
  EXPECT_FALSE(loaded.OnOpenDocument(tmp.file("bad.alp").c_str()));
  EXPECT_FALSE(loaded.OnOpenDocument(tmp.file("missing.alp").c_str()));
  EXPECT_EQ(boxes.size(), 3u);
  // A folder that does not exist.
  EXPECT_FALSE(doc.OnSaveDocument(tmp.file("no/such/folder/x.alp").c_str()));
}

TEST_F(DocumentTest, PathNamesTitlesAndViewsFollowTheDocument) {
  TestApplication t;
  CDocument* doc = t.alpha->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), "Alpha1");
  CDocument* second = t.alpha->OpenDocumentFile(nullptr);
  EXPECT_EQ(second->GetTitle(), "Alpha2");
  doc->SetPathName("/tmp/some folder/Quotes.alp", FALSE);
  EXPECT_EQ(doc->GetTitle(), "Quotes.alp");
  CMDIChildWnd* child = t.frame->MDIGetActive();
  ASSERT_NE(child, nullptr);
  t.frame->MDIActivate(child);
  CString title;
  t.frame->GetWindowText(title);
  EXPECT_EQ(title, "Framework Test - Alpha2");
  // The frame of a document shows its title.
  POSITION pos = doc->GetFirstViewPosition();
  CView* view = doc->GetNextView(pos);
  CString childTitle;
  view->GetParentFrame()->GetWindowText(childTitle);
  EXPECT_EQ(childTitle, "Quotes.alp");
  EXPECT_EQ(t.app.GetOpenDocumentCount(), 2);
}

}  // namespace
}  // namespace mfcwintest
