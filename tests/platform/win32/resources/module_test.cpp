// The test program's own resources, compiled from module.zrc (and the static
// library's library.zrc) at build time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ids.h"
#include "platform/win32/errors.h"
#include "platform/win32/module.h"
#include "platform/rescomp/rescomp.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_module.h"

namespace {

using namespace platform::res;

TEST(ProgramStrings, LoadStringCopiesCutsAndReportsMissingIds) {
  char buf[64];
  EXPECT_EQ(LoadString(nullptr, IDS_HELLO, buf, sizeof buf), 22);
  EXPECT_STREQ(buf, "Hello from the program");
  // Adjacent strings in the source join.
  EXPECT_EQ(LoadString(GetModuleHandle(nullptr), IDS_LONG, buf, sizeof buf), 31);
  EXPECT_STREQ(buf, "A rather long text in two parts");

  // Cut to the buffer, zero included.
  EXPECT_EQ(LoadString(nullptr, IDS_HELLO, buf, 6), 5);
  EXPECT_STREQ(buf, "Hello");
  // "Größe": a cut never splits the two bytes of a character.
  EXPECT_EQ(LoadString(nullptr, IDS_UTF8, buf, 4), 2);
  EXPECT_STREQ(buf, "Gr");
  EXPECT_EQ(LoadString(nullptr, IDS_UTF8, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "Gr\xc3\xb6\xc3\x9f"
                    "e");

  std::strcpy(buf, "old text");
  EXPECT_EQ(LoadString(nullptr, 4242, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(GetLastError(), kErrorResourceNameNotFound);
  EXPECT_EQ(LoadString(nullptr, IDS_HELLO, nullptr, 10), 0);
  EXPECT_EQ(LoadString(nullptr, IDS_HELLO, buf, 0), 0);

  // An empty string exists, though LoadString cannot tell it from none.
  std::string text = "x";
  EXPECT_EQ(LoadString(nullptr, IDS_EMPTY, buf, sizeof buf), 0);
  EXPECT_TRUE(loadString(nullptr, IDS_EMPTY, &text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(loadString(nullptr, 4242, &text));

  EXPECT_TRUE(loadString(IDS_PROMPT, &text));
  EXPECT_EQ(text, "Create a new chart\nNew");
}

// Code of the program itself (the platform's own code is a library of its own).
static int codeInTheProgram() { return 1; }

TEST(ProgramStrings, StaticLibraryResourcesBelongToTheProgram) {
  std::string text;
  ASSERT_TRUE(loadString(mainModule(), IDS_FROM_LIBRARY, &text));
  EXPECT_EQ(text, "From the static library");
  EXPECT_EQ(moduleOfAddress(&text), nullptr);  // the stack is no module
  EXPECT_EQ(moduleOfAddress(reinterpret_cast<const void*>(&codeInTheProgram)), mainModule());
}

// Strings once read are read again quickly, yet an image the program
// registers or drops later shows at once, a text missing before included.
TEST(ProgramStrings, AnImageRegisteredOrDroppedAfterAReadChangesWhatIsRead) {
  constexpr unsigned kLate = 61001;
  std::string text;
  ASSERT_TRUE(loadString(IDS_HELLO, &text));
  EXPECT_EQ(text, "Hello from the program");
  EXPECT_FALSE(loadString(kLate, &text));
  platform::rescomp::Options o;
  o.reader = [](const std::string&, std::string* bytes) {
    *bytes = "strings { 61001 \"Registered late\" }\n";
    return true;
  };
  const auto compiled = platform::rescomp::compile({"late.zrc"}, o);
  ASSERT_TRUE(compiled.ok());
  // In the program's data, so that the image belongs to the program.
  static unsigned char image[4096];
  ASSERT_LE(compiled.image.size(), sizeof image);
  std::memcpy(image, compiled.image.data(), compiled.image.size());
  {
    ModuleRegistration late(image, compiled.image.size());
    ASSERT_TRUE(loadString(kLate, &text));
    EXPECT_EQ(text, "Registered late");
    ASSERT_TRUE(loadString(IDS_HELLO, &text));
    EXPECT_EQ(text, "Hello from the program");
  }
  EXPECT_FALSE(loadString(kLate, &text));
}

TEST(ProgramDialogs, TemplateCarriesWhatTheWindowCoreNeeds) {
  auto t = loadDialogTemplate(nullptr, IDD_SETTINGS);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->caption, "Settings");
  // DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, and DS_SETFONT for the font.
  EXPECT_EQ(t->style, 0x80C80080u | 0x40u);
  EXPECT_EQ(t->x, 0);
  EXPECT_EQ(t->cx, 186);
  EXPECT_EQ(t->cy, 95);
  EXPECT_EQ(t->pointSize, 8);
  EXPECT_EQ(t->face, "MS Sans Serif");
  EXPECT_EQ(t->weight, 400);
  EXPECT_EQ(t->menu, "");
  ASSERT_EQ(t->controls.size(), 8u);

  constexpr uint32_t kChild = 0x50000000;  // WS_CHILD | WS_VISIBLE
  struct Want {
    int32_t id;
    const char* cls;
    const char* text;
    int16_t x, y, cx, cy;
    uint32_t style;
  };
  const Want want[] = {
      {-1, "Static", "&Name:", 7, 9, 40, 8, kChild | 0x00020000},                      // SS_LEFT | WS_GROUP
      {IDC_NAME, "Edit", "", 50, 7, 129, 12, kChild | 0x00810080},                     // WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
      {IDC_ENABLED, "Button", "&Enabled", 7, 26, 80, 10, kChild | 0x00010003},         // BS_AUTOCHECKBOX | WS_TABSTOP
      {IDC_ITEMS, "ListBox", "", 7, 40, 115, 38, kChild | 0x00210003},                 // LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_TABSTOP
      {1, "Button", "OK", 129, 40, 50, 14, kChild | 0x00010001},                       // BS_DEFPUSHBUTTON | WS_TABSTOP
      {2, "Button", "Cancel", 129, 58, 50, 14, kChild | 0x00010000},                   // BS_PUSHBUTTON | WS_TABSTOP
      {IDC_PICTURE, "Static", "#130", 150, 76, 0, 0, kChild | 0x3},                    // SS_ICON
      {IDC_PROGRESS, "msctls_progress32", "", 7, 82, 115, 8, kChild | 0x1},            // PBS_SMOOTH
  };
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const DialogControl& c = t->controls[i];
    EXPECT_EQ(c.id, want[i].id);
    EXPECT_EQ(c.className, want[i].cls);
    EXPECT_EQ(c.text, want[i].text);
    EXPECT_EQ(c.x, want[i].x);
    EXPECT_EQ(c.y, want[i].y);
    EXPECT_EQ(c.cx, want[i].cx);
    EXPECT_EQ(c.cy, want[i].cy);
    EXPECT_EQ(c.style, want[i].style) << std::hex << c.style;
  }
  EXPECT_EQ(t->controls[7].exStyle, 0x20000u);  // WS_EX_STATICEDGE
  ASSERT_TRUE(t->control(IDC_ENABLED));
  EXPECT_EQ(t->control(IDC_ENABLED)->text, "&Enabled");
  EXPECT_EQ(t->control(999), nullptr);

  // By name, in any case, and by "#id".
  auto named = loadDialogTemplate(nullptr, "named");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->caption, "A dialog by name");
  EXPECT_EQ(named->menu, "#100");
  EXPECT_EQ(named->pointSize, 0);
  EXPECT_TRUE(loadDialogTemplate(nullptr, "#2020"));
  EXPECT_FALSE(loadDialogTemplate(nullptr, 2021));
  EXPECT_FALSE(loadDialogTemplate(nullptr, "Unnamed"));
}

// A template opened again comes from what was decoded the first time, yet
// other bytes registered where the first ones were are decoded anew.
TEST(ProgramDialogs, ATemplateRegisteredAgainInThePlaceOfAnotherIsReadAnew) {
  static unsigned char image[4096];  // in the program's data, as the program's own images are
  std::vector<unsigned char> compiled[2];
  for (int k = 0; k < 2; ++k) {
    platform::rescomp::Options o;
    o.reader = [k](const std::string&, std::string* bytes) {
      *bytes = k == 0 ? "dialog \"Late\" 0 0 80 40 {\n  caption \"First\"\n}\n"
                      : "dialog \"Late\" 0 0 80 40 {\n  caption \"Other\"\n}\n";
      return true;
    };
    const auto result = platform::rescomp::compile({"late.zrc"}, o);
    ASSERT_TRUE(result.ok());
    ASSERT_LE(result.image.size(), sizeof image);
    compiled[k] = result.image;
  }
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    std::memcpy(image, compiled[k].data(), compiled[k].size());
    ModuleRegistration late(image, compiled[k].size());
    for (int again = 0; again < 2; ++again) {
      auto t = loadDialogTemplate(nullptr, "Late");
      ASSERT_TRUE(t);
      EXPECT_EQ(t->caption, k == 0 ? "First" : "Other");
      EXPECT_EQ(t->cx, 80);
    }
  }
  EXPECT_FALSE(loadDialogTemplate(nullptr, "Late"));
}

TEST(ProgramMenus, MenuTreeWithFlags) {
  auto m = loadMenuTemplate(nullptr, IDM_MAIN);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->items.size(), 2u);
  const MenuItem& file = m->items[0];
  EXPECT_TRUE(file.isPopup());
  EXPECT_EQ(file.text, "&File");
  ASSERT_EQ(file.items.size(), 5u);
  EXPECT_EQ(file.items[0].text, "&New\tCtrl+N");
  EXPECT_EQ(file.items[0].id, 50295u);
  EXPECT_TRUE(file.items[2].isSeparator());
  const MenuItem& recent = file.items[3];
  ASSERT_TRUE(recent.isPopup());
  ASSERT_EQ(recent.items.size(), 1u);
  EXPECT_TRUE(recent.items[0].grayed());
  EXPECT_EQ(recent.items[0].id, 57616u);
  EXPECT_EQ(file.items[4].id, 57665u);
  ASSERT_EQ(m->items[1].items.size(), 1u);
  EXPECT_TRUE(m->items[1].items[0].checked());
  EXPECT_FALSE(m->items[1].items[0].grayed());
}

TEST(ProgramAccelerators, KeysModifiersAndCommands) {
  auto a = loadAccelerators(nullptr, IDM_MAIN);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), 6u);
  constexpr uint16_t V = 0x01, S = 0x04, C = 0x08, A = 0x10;
  const Accelerator want[] = {
      {V | C, 'N', 50295}, {V | C, 'O', 53264}, {V | C | S, 'S', 54659},
      {V, 0x70, 57670},    {V, 0x2E, 50301},    {V | A, '1', 32768},
  };
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*a)[i].flags, want[i].flags);
    EXPECT_EQ((*a)[i].key, want[i].key);
    EXPECT_EQ((*a)[i].command, want[i].command);
  }
}

TEST(ProgramToolBars, ResourceAndItsBitmap) {
  auto t = loadToolBar(nullptr, IDR_TOOLS);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->version, 1);
  EXPECT_EQ(t->width, 16);
  EXPECT_EQ(t->height, 15);
  EXPECT_EQ(t->items, (std::vector<uint16_t>{50295, 53264, 0, 57607}));

  // The raw tool-bar resource as the framework's tool bar reads it.
  HRSRC r = FindResource(nullptr, MAKEINTRESOURCE(IDR_TOOLS), RT_TOOLBAR);
  ASSERT_TRUE(r);
  ASSERT_EQ(SizeofResource(nullptr, r), 16u);
  auto* w = static_cast<const uint16_t*>(LockResource(LoadResource(nullptr, r)));
  EXPECT_EQ(w[0], 1);
  EXPECT_EQ(w[3], 4);
  EXPECT_EQ(w[6], 0);

  // The bitmap keeps its 16-colour palette, in full, for the recolouring.
  auto b = loadBitmapResource(nullptr, IDR_TOOLS);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width, 48);
  EXPECT_EQ(b->height, 15);
  EXPECT_EQ(b->bitCount, 4);
  const unsigned char* dib = b->dib.data;
  EXPECT_EQ(dib[0], 40);
  const unsigned char* grey = dib + 40 + 8 * 4;  // palette entry 8, blue green red
  EXPECT_EQ(grey[0], 192);
  EXPECT_EQ(grey[2], 192);
  DecodedImage img;
  ASSERT_TRUE(decodeDib(b->dib.data, b->dib.size, &img));
  EXPECT_EQ(img.pixels[0], 0xFFFFFFFFu);                // top-left: white highlight
  EXPECT_EQ(img.pixels[1 * 48 + 1], 0xFFC0C0C0u);       // face
  EXPECT_EQ(img.pixels[6 * 48 + 16 + 6], 0xFFFF0000u);  // the second button's red glyph
  EXPECT_EQ(img.pixels[14 * 48 + 5], 0xFF808080u);      // bottom row: shadow
}

TEST(ProgramPictures, IconsAndBitmapsByIdOrName) {
  auto icon = loadIconResource(nullptr, IDI_APP);
  ASSERT_TRUE(icon);
  ASSERT_EQ(icon->images.size(), 2u);
  EXPECT_EQ(icon->best(16)->width, 16);
  EXPECT_EQ(icon->best(20)->width, 16);
  EXPECT_EQ(icon->best(0)->width, 32);
  EXPECT_EQ(icon->best(48)->width, 32);
  DecodedImage img;
  ASSERT_TRUE(decodeDib(icon->best(16)->dib.data, icon->best(16)->dib.size, &img));
  EXPECT_EQ(img.pixels[0], 0x00000000u);            // transparent border
  EXPECT_EQ(img.pixels[2 * 16 + 2], 0xFFFF0000u);   // opaque red
  EXPECT_FALSE(loadIconResource(nullptr, 131));

  auto b = loadBitmapResource(nullptr, "LISTCHECKEDUPBMP");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->bitCount, 32);
  EXPECT_EQ(b->width, 16);
  EXPECT_FALSE(loadBitmapResource(nullptr, "ListUnCheckedUpBmp"));
}

TEST(ProgramCustomResources, FindLoadLockSize) {
  // By a type name, raw from a file.
  HRSRC r = FindResource(nullptr, MAKEINTRESOURCE(5226), "LexTable");
  ASSERT_TRUE(r);
  ASSERT_EQ(SizeofResource(nullptr, r), 55u);
  auto* p = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, r)));
  EXPECT_EQ(p[1], 5);
  EXPECT_EQ(std::memcmp(p + 52, "LEX", 3), 0);

  // RCDATA written inline: 22-byte records.
  r = FindResource(nullptr, "#5653", RT_RCDATA);
  ASSERT_TRUE(r);
  ASSERT_EQ(SizeofResource(nullptr, r), 44u);
  p = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, r)));
  EXPECT_STREQ(reinterpret_cast<const char*>(p), "trend");
  EXPECT_EQ(p[15], ' ');
  EXPECT_EQ(p[16] | (p[17] << 8), 84);
  EXPECT_EQ(p[18] | (p[19] << 8), 18);
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 22), "END");
  EXPECT_EQ(p[22 + 16], 0xFF);
  EXPECT_EQ(p[22 + 21], 0xFF);

  // Missing: a type the module lacks, a name it lacks.
  EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(5227), "LEXTABLE"), nullptr);
  EXPECT_EQ(GetLastError(), kErrorResourceNameNotFound);
  EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(5226), "YACCTABLE"), nullptr);
  EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
  EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
}

TEST(ProgramModule, ListsItsResources) {
  EXPECT_TRUE(hasResources(nullptr));
  auto all = listResources(mainModule());
  auto has = [&](ResName type, ResName name) {
    for (const auto& e : all)
      if (e.type.text() == type.text() && e.name.text() == name.text()) return true;
    return false;
  };
  EXPECT_TRUE(has(RT_DIALOG, "NAMED"));
  EXPECT_TRUE(has("LEXTABLE", 5226));
  EXPECT_TRUE(has(RT_STRING, IDS_FROM_LIBRARY));  // the static library's part
  EXPECT_FALSE(hasResources(reinterpret_cast<HINSTANCE>(uintptr_t{0x7777})));
}

}  // namespace
