#pragma once
// Resources: string tables, dialog templates, menus, accelerators, tool
// bars, bitmaps, icons and custom data, compiled from the project's .zrc
// files into each module at build time (docs/resources.md).
//
// Modules are the HINSTANCE handles of the dynamic-library stand-in
// (platform/win32/module.h): GetModuleHandle(NULL) for the program, what
// LoadLibrary returns for a library. A code module registers its image as
// it is loaded; a resource-only module (the language module, the branding
// module) is a shared object with no code but the function
// format::kModuleSymbol that gives its image, loaded with LoadLibrary like
// any library.
//
// The current resource handle decides where the by-id look-ups without a
// handle go first; there is one for the framework and one for the window
// class library, as the program installs its language module in both.
// A look-up that the current module does not answer falls back to the
// program's own resources, so a language module that lacks a text still
// leaves the program readable.
// Plain C++: pictures come back as device-independent bitmaps (DIB bytes),
// which the drawing layer turns into its own images.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/resource_format.h"
#include "platform/win32/types.h"

// ----- The Win32 calls -------------------------------------------------------

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = HANDLE;

inline LPCSTR MAKEINTRESOURCE(UINT_PTR id) { return reinterpret_cast<LPCSTR>(id & 0xFFFFu); }
inline bool IS_INTRESOURCE(LPCSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_TOOLBAR MAKEINTRESOURCE(241)

// Copies string id of the module (null: the program) into buf, cut to
// size - 1 bytes on a character boundary, and returns the bytes copied. A
// missing string gives 0 and an empty buffer (an empty string gives 0 too).
int LoadString(HINSTANCE module, UINT id, LPSTR buf, int size);
// name and type are ids (MAKEINTRESOURCE, "#123") or names, case-blind.
HRSRC FindResource(HINSTANCE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HINSTANCE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HINSTANCE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);

namespace platform::res {

// The last-error codes of failed look-ups (their Win32 values).
constexpr DWORD kErrorResourceDataNotFound = 1812;
constexpr DWORD kErrorResourceTypeNotFound = 1813;
constexpr DWORD kErrorResourceNameNotFound = 1814;

// A type or resource name: an id, or a name (kept upper case). "#123" and
// MAKEINTRESOURCE(123) are the id 123.
class ResName {
 public:
  ResName(int id) : id_(static_cast<uint32_t>(id)) {}  // NOLINT: ids convert
  ResName(UINT id) : id_(id) {}                        // NOLINT
  ResName(const char* s);                              // NOLINT
  ResName(std::string_view s);                         // NOLINT
  ResName(const std::string& s) : ResName(std::string_view(s)) {}  // NOLINT

  bool isId() const { return !named_; }
  // Ids above 0xFFFF (or negative) name no resource.
  uint32_t id() const { return id_; }
  const std::string& name() const { return name_; }
  // "#123" or the name, the way a template refers to a resource.
  std::string text() const;

 private:
  uint32_t id_ = 0;
  bool named_ = false;
  std::string name_;
};

// The bytes of one resource, valid while its module stays loaded.
struct ResourceBytes {
  const unsigned char* data = nullptr;
  size_t size = 0;
  HINSTANCE module = nullptr;
};

// ----- Modules ---------------------------------------------------------------

// The program's own module: GetModuleHandle(NULL).
HINSTANCE mainModule();
// The module whose code or data holds the address: the program, a library
// as LoadLibrary knows it, or a library linked in at start (its link map).
// Not for static constructors, which run while LoadLibrary holds its lock.
HINSTANCE moduleOfAddress(const void* address);
// Whether the module has a resource image.
bool hasResources(HINSTANCE module);

// ----- The current resource handle ---------------------------------------------

enum class HandleOwner { Framework, ClassLibrary };

// The module that by-id look-ups search first; the program until set.
HINSTANCE resourceHandle(HandleOwner owner = HandleOwner::Framework);
// Sets it (null: the program again) and returns the one it replaces.
HINSTANCE setResourceHandle(HINSTANCE module, HandleOwner owner = HandleOwner::Framework);

namespace detail {
// The current handles as stored (null: the program). Plain data so that a
// switch around every call into a module is two loads and a store.
extern std::atomic<HINSTANCE> currentHandles[2];
}  // namespace detail
// Stores the handle as given and returns the stored one it replaces, both
// raw (null or the program's handle both mean the program): for scopes that
// put back exactly what they found.
inline HINSTANCE exchangeRawResourceHandle(HINSTANCE module, HandleOwner owner = HandleOwner::Framework) {
  auto& slot = detail::currentHandles[owner == HandleOwner::Framework ? 0 : 1];
  const HINSTANCE old = slot.load(std::memory_order_relaxed);
  if (old != module) slot.store(module, std::memory_order_relaxed);
  return old;
}

// The module that holds the resource: the current resource handle first,
// then the program; null when neither does.
HINSTANCE findResourceHandle(ResName type, ResName name, HandleOwner owner = HandleOwner::Framework);

// Moves on with every library or registration of resources that comes or
// goes: what was made from resources holds while this stays the same.
uint64_t resourceChanges();

// ----- Look-ups ----------------------------------------------------------------

std::optional<ResourceBytes> findResource(HINSTANCE module, ResName type, ResName name);

// A string of the module; false when it has none of that id.
bool loadString(HINSTANCE module, UINT id, std::string* text);
// The same from the current resource handle, then the program.
bool loadString(UINT id, std::string* text, HandleOwner owner = HandleOwner::Framework);

// Dialog templates: sizes and places in dialog units.
struct DialogControl {
  std::string className;  // "Button", "Edit", "Static", "ListBox", "ComboBox", "ScrollBar" or a custom class
  int32_t id = 0;         // -1 for the static texts that no one addresses
  std::string text;       // an icon or bitmap static holds the picture's name ("#8131")
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t style = 0;  // WS_CHILD | WS_VISIBLE and the class's own bits, merged
  uint32_t exStyle = 0;
};
struct DialogTemplate {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  std::string menu;       // "" for none, "#100" or a name
  std::string className;  // "" for the standard dialog class
  uint16_t pointSize = 0;  // 0: no font given (the system's dialog font)
  uint16_t weight = 0;     // 0: normal
  bool italic = false;
  uint8_t charset = 0;
  std::string face;
  std::vector<DialogControl> controls;

  const DialogControl* control(int32_t id) const;
};

struct MenuItem {
  std::string text;  // "&Open...\tCtrl+O"
  uint32_t id = 0;   // 0 for separators and popups
  uint16_t flags = 0;  // format::kMenu* bits (the MF_* values)
  std::vector<MenuItem> items;  // a popup's items

  bool isPopup() const { return (flags & format::kMenuPopup) != 0; }
  bool isSeparator() const { return (flags & format::kMenuSeparator) != 0; }
  bool checked() const { return (flags & format::kMenuChecked) != 0; }
  bool grayed() const { return (flags & format::kMenuGrayed) != 0; }
};
struct MenuTemplate {
  std::vector<MenuItem> items;  // the bar (or a popup menu's items)
};

struct Accelerator {
  uint16_t flags = 0;  // format::kAccel* bits
  uint16_t key = 0;    // a virtual-key code
  uint16_t command = 0;
};

// The tool-bar resource as the framework's tool bar reads it: version,
// bitmap width and height (of one button), then the item command ids, 0 for
// a separator. Its bitmap is the bitmap resource of the same id.
struct ToolBarResource {
  uint16_t version = 1;
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint16_t> items;
};

// A bitmap resource: DIB bytes (40-byte header, full colour table for
// 1, 4 and 8 bits, bottom-up rows padded to 4 bytes) and what the header says.
struct BitmapResource {
  ResourceBytes dib;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitCount = 0;
};

// An icon: one 32-bit DIB with alpha per size.
struct IconImage {
  uint16_t width = 0;
  uint16_t height = 0;
  ResourceBytes dib;
};
struct IconResource {
  std::vector<IconImage> images;
  // The image nearest to the size (the largest for 0).
  const IconImage* best(int size = 0) const;
};

std::optional<DialogTemplate> loadDialogTemplate(HINSTANCE module, ResName name);
std::optional<MenuTemplate> loadMenuTemplate(HINSTANCE module, ResName name);
std::optional<std::vector<Accelerator>> loadAccelerators(HINSTANCE module, ResName name);
std::optional<ToolBarResource> loadToolBar(HINSTANCE module, ResName name);
std::optional<BitmapResource> loadBitmapResource(HINSTANCE module, ResName name);
std::optional<IconResource> loadIconResource(HINSTANCE module, ResName name);

// Decoders of the records above, for bytes from any source (null on damage).
std::optional<DialogTemplate> decodeDialogTemplate(const unsigned char* data, size_t size);
std::optional<MenuTemplate> decodeMenuTemplate(const unsigned char* data, size_t size);
std::optional<std::vector<Accelerator>> decodeAccelerators(const unsigned char* data, size_t size);
std::optional<ToolBarResource> decodeToolBar(const unsigned char* data, size_t size);

// A DIB's pixels as 0xAARRGGBB, top row first. 32-bit DIBs keep their alpha
// (all-zero alpha counts as opaque); the others are opaque.
struct DecodedImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};
bool decodeDib(const unsigned char* data, size_t size, DecodedImage* out, std::string* error = nullptr);

// ----- Images ----------------------------------------------------------------

// The whole image of a module, its entries, and a look-up inside an image
// that did not come from a module (tests, tools).
struct ResourceEntry {
  ResName type;
  ResName name;
  size_t size;
};
bool validImage(const unsigned char* image, size_t size);
std::vector<ResourceEntry> listImage(const unsigned char* image, size_t size);
std::optional<ResourceBytes> findInImage(const unsigned char* image, size_t size, ResName type, ResName name);
std::vector<ResourceEntry> listResources(HINSTANCE module);

}  // namespace platform::res
