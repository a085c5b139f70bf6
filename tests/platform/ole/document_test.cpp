// Documents in compound files: round trip, what libgsf's own tool sees of
// the file, and files that are no compound files.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/mfc/afx_archive.h"
#include "platform/ole/oledoc.h"
#include "platform/win32/modal.h"
#include "support/test_env.h"

namespace {

// Saves and reopens small documents to check how COleDocument stores them and how it refuses files
// it cannot read. Saving and loading both run through Serialize, where a leading number marks the
// stream as this document's kind and the count and text follow in the same order. The failure
// tests answer the message box through a modal responder, which keeps its text for the checks, so
// nothing waits for a user.
class CNoteDoc : public COleDocument {
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << static_cast<int32_t>(0x4E4F5445) << m_count << m_text;
    } else {
      int32_t magic = 0;
      ar >> magic;
      // A stream that starts with another number is refused before m_count or m_text is read.
      if (magic != 0x4E4F5445) AfxThrowArchiveException(CArchiveException::badIndex);
      ar >> m_count >> m_text;
    }
  }
  void DeleteContents() override {
    m_count = 0;
    m_text.Empty();
  }
  int32_t m_count = 0;
  CString m_text;
};

std::string run(const std::string& command) {
  std::string out;
  // unique_ptr skips pclose when popen gave null, so a failed start simply returns an empty
  // string.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  if (!p) return out;
  std::array<char, 256> buf;
  while (fgets(buf.data(), buf.size(), p.get())) out += buf.data();
  return out;
}

class OleDocuments : public zevtest::IsolatedTest {};

TEST_F(OleDocuments, RoundTripThroughTheContentsStream) {
  const std::string path = tmp.file("notes.rtn");
  CNoteDoc doc;
  doc.m_count = 1234567;
  doc.m_text = "IBM, MSFT and a long line of text";
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  EXPECT_FALSE(doc.IsModified());

  CNoteDoc back;
  ASSERT_TRUE(back.OnOpenDocument(path.c_str()));
  EXPECT_EQ(back.m_count, 1234567);
  EXPECT_EQ(back.m_text, doc.m_text);

  // libgsf's own tool sees a compound file with the stream "Contents".
  const std::string listing = run("gsf list '" + path + "' 2>&1");
  EXPECT_NE(listing.find("Contents"), std::string::npos) << listing;
}

TEST_F(OleDocuments, AFileThatIsNoCompoundFileFailsToOpenAndStaysAsItWas) {
  std::string shown;
  platform::ScopedModalResponder answer{[&](const platform::ModalRequest& r) -> INT_PTR {
    shown = r.text;
    return IDOK;
  }};
  const std::string plain = tmp.write("plain.rtn", "this is plain text, no compound file\n");
  CNoteDoc doc;
  // A marker value: had the failed open gone through DeleteContents, it would be 0 afterwards.
  doc.m_count = 5;
  EXPECT_FALSE(doc.OnOpenDocument(plain.c_str()));
  EXPECT_NE(shown.find("not a compound file"), std::string::npos) << shown;
  EXPECT_EQ(tmp.read("plain.rtn"), "this is plain text, no compound file\n") << "nothing written";
  EXPECT_EQ(doc.m_count, 5) << "the document keeps its contents";

  shown.clear();
  EXPECT_FALSE(doc.OnOpenDocument(tmp.file("missing.rtn").c_str()));
  EXPECT_NE(shown.find("does not exist"), std::string::npos) << shown;
}

TEST_F(OleDocuments, AContentsStreamOfAnotherKindIsTheArchivesError) {
  std::string shown;
  platform::ScopedModalResponder answer{[&](const platform::ModalRequest& r) -> INT_PTR {
    shown = r.text;
    return IDOK;
  }};
  // A compound file whose "Contents" is no note archive.
  class COtherDoc : public COleDocument {
   public:
    void Serialize(CArchive& ar) override {
      // Saves the lone number 7, which CNoteDoc::Serialize later reads as its magic and rejects
      // with badIndex.
      if (ar.IsStoring()) ar << static_cast<int32_t>(7);
    }
  } other;
  const std::string path = tmp.file("other.rtn");
  ASSERT_TRUE(other.OnSaveDocument(path.c_str()));
  CNoteDoc doc;
  // The archive exception ends as a message to the user and a FALSE return, not as an exception in
  // the caller.
  EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
  EXPECT_FALSE(shown.empty());
}

}  // namespace
