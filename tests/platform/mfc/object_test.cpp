// Run-time classes: kinds, creation by name, second bases, and the framework
// exceptions.
#include <gtest/gtest.h>

#include <memory>

#include "platform/mfc/afx.h"

namespace {

// The three classes form a chain, CShape, CBox, CCube, and each macro adds an ability: DYNAMIC
// gives a class its run-time kind, DYNCREATE also lets it be made by name, and SERIAL also lets it
// be archived. The tests use the steps to check where each ability begins.
class CShape : public CObject {
  DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CBox : public CShape {
  DECLARE_DYNCREATE(CBox)
};
IMPLEMENT_DYNCREATE(CBox, CShape)

class CCube : public CBox {
  DECLARE_SERIAL(CCube)
};
IMPLEMENT_SERIAL(CCube, CBox, 3)

// A second base besides CObject, as the system's list pages have.
struct Listener {
  virtual ~Listener() = default;
  int calls = 0;
};
// CObject comes first, so the Listener part lies further inside the object. A pointer to one base
// is not a pointer to the other until the compiler has adjusted it, which is what the loading test
// depends on.
class CPage : public CObject, public Listener {
  DECLARE_SERIAL(CPage)
  void Serialize(CArchive& ar) override {
    // One function serves both directions, so storing and loading must name the same fields in the
    // same order.
    if (ar.IsStoring())
      ar << calls;
    else
      ar >> calls;
  }
};
IMPLEMENT_SERIAL(CPage, CObject, 0)

}  // namespace

TEST(RuntimeClass, KindAndCreationByName) {
  CCube cube;
  // IsKindOf follows the chain of base classes upwards, so a cube is also a box, a shape and an
  // object. The reverse does not hold: a box is no cube.
  EXPECT_TRUE(cube.IsKindOf(RUNTIME_CLASS(CCube)));
  EXPECT_TRUE(cube.IsKindOf(RUNTIME_CLASS(CBox)));
  EXPECT_TRUE(cube.IsKindOf(RUNTIME_CLASS(CShape)));
  EXPECT_TRUE(cube.IsKindOf(RUNTIME_CLASS(CObject)));
  CBox box;
  EXPECT_FALSE(box.IsKindOf(RUNTIME_CLASS(CCube)));
  EXPECT_FALSE(box.IsKindOf(RUNTIME_CLASS(CFile)));
  EXPECT_STREQ(cube.GetRuntimeClass()->m_lpszClassName, "CCube");
  EXPECT_EQ(RUNTIME_CLASS(CCube)->GetBaseClass(), RUNTIME_CLASS(CBox));
  EXPECT_EQ(RUNTIME_CLASS(CCube)->m_nObjectSize, static_cast<int>(sizeof(CCube)));
  // CObject has no base class; the null ends the chain.
  EXPECT_EQ(RUNTIME_CLASS(CObject)->GetBaseClass(), nullptr);

  EXPECT_EQ(CRuntimeClass::FromName("CCube"), RUNTIME_CLASS(CCube));
  EXPECT_EQ(CRuntimeClass::FromName("ccube"), nullptr);  // names are exact
  EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
  // The caller owns the object that CreateObject makes, hence the unique_ptr.
  std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CBox"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CBox));
  EXPECT_EQ(CRuntimeClass::CreateObject("CShape"), nullptr);  // dynamic only: no factory
  // An unknown name gives null, just as a class without a factory does; neither throws.
  EXPECT_EQ(CRuntimeClass::CreateObject("CNoSuchClass"), nullptr);

  EXPECT_FALSE(RUNTIME_CLASS(CBox)->IsSerializable());
  EXPECT_TRUE(RUNTIME_CLASS(CCube)->IsSerializable());
  // The cast looks at the object's real class and not at the pointer's type: the cube passes as a
  // CBox, while the box is no CCube and gives null.
  EXPECT_EQ(DYNAMIC_DOWNCAST(CBox, static_cast<CObject*>(&cube)), &cube);
  EXPECT_EQ(DYNAMIC_DOWNCAST(CCube, static_cast<CObject*>(&box)), nullptr);
}

TEST(RuntimeClass, LibraryClassesAndExceptionsAreRegistered) {
  for (const char* name : {"CObject", "CObList", "CObArray", "CStringArray", "CDWordArray", "CWordArray",
                           "CMapStringToString", "CMapStringToOb", "CMapWordToOb", "CStringList"}) {
    std::unique_ptr<CObject> o(CRuntimeClass::CreateObject(name));
    // CObject cannot be made by name, so null is the right answer for it. The other names must
    // give an object whose class bears exactly the name asked for.
    if (std::string(name) == "CObject") {
      EXPECT_EQ(o, nullptr);
      continue;
    }
    ASSERT_NE(o, nullptr) << name;
    EXPECT_STREQ(o->GetRuntimeClass()->m_lpszClassName, name);
  }
  CFileException fe(CFileException::diskFull);
  EXPECT_TRUE(fe.IsKindOf(RUNTIME_CLASS(CException)));
  EXPECT_FALSE(fe.IsKindOf(RUNTIME_CLASS(CArchiveException)));
}

TEST(RuntimeClass, ObjectsWithASecondBaseLoadAtTheRightAddress) {
  CPage page;
  page.calls = 5;
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    // Storing through a pointer also records the class, so that loading can create the right kind
    // of object. The archive then closes to flush its buffer before the file is rewound.
    ar << &page;
    ar.Close();
  }
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  CPage* back = nullptr;
  // Loading makes a new object that now belongs to the caller, so keep takes it over at once.
  ar >> back;
  std::unique_ptr<CPage> keep(back);
  ASSERT_NE(back, nullptr);
  // Reads calls through the second base. If the loaded pointer had been converted without
  // adjusting its address, this would read the wrong memory.
  Listener* l = back;
  EXPECT_EQ(l->calls, 5);
}

TEST(Exceptions, MessagesNameTheFileAndTheCause) {
  CFileException fe(CFileException::fileNotFound, 2, "C:\\ZEV\\ZEV32.LRT");
  EXPECT_EQ(fe.GetErrorMessage(), "Cannot find C:\\ZEV\\ZEV32.LRT.");
  char small[10];
  UINT help = 99;
  // Ten bytes hold nine characters and the terminator, so the message is cut to "Cannot fi" and
  // the call still succeeds. The help id is written too: 99 becomes 0.
  EXPECT_TRUE(fe.GetErrorMessage(small, sizeof small, &help));
  EXPECT_STREQ(small, "Cannot fi");
  EXPECT_EQ(help, 0u);
  CArchiveException ae(CArchiveException::badSchema, "news.nws", "version 9");
  EXPECT_EQ(ae.GetErrorMessage(),
            "news.nws was written by an incompatible version of the program (version 9).");
  try {
    AfxThrowArchiveException(CArchiveException::badIndex);
  } catch (const std::exception& e) {  // every framework exception is a std::exception too
    // Without a file name the message speaks of "The archive" in its place.
    EXPECT_STREQ(e.what(), "The archive is damaged or has an unexpected format.");
  }
  EXPECT_THROW(AfxThrowMemoryException(), CMemoryException);
  try {
    AfxThrowFileException(CFileException::diskFull, 28, "a.dat");
  } catch (const CException& e) {
    EXPECT_EQ(e.GetErrorMessage(), "The disk is full while writing a.dat.");
  }
}
