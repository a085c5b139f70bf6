#include "platform/win32/resource.h"
#include "platform/win32/resource_images.h"
#include "platform/win32/resource_check.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "platform/win32/errors.h"
#include "platform/win32/module.h"
#include "platform/win32/resource_module.h"

namespace platform::res {
namespace {

namespace fmt = format;

// ----- Reading an image ---------------------------------------------------------

struct ImageView {
  const unsigned char* base = nullptr;
  uint32_t size = 0;  // the header's image size, checked against the bytes given
  uint32_t count = 0;
};

std::optional<ImageView> viewOf(const unsigned char* image, size_t size) {
  if (!image || size < fmt::kHeaderSize || std::memcmp(image, fmt::kMagic, 4) != 0) return std::nullopt;
  if (fmt::get16(image + 4) != fmt::kVersion) return std::nullopt;
  ImageView v{image, fmt::get32(image + 12), fmt::get32(image + 8)};
  if (v.size < fmt::kHeaderSize || v.size > size) return std::nullopt;
  if (v.count > (v.size - fmt::kHeaderSize) / fmt::kEntrySize) return std::nullopt;
  return v;
}

struct Entry {
  uint32_t type, name, offset, size;
};

Entry entryAt(const ImageView& v, uint32_t i) {
  const unsigned char* p = v.base + fmt::kHeaderSize + static_cast<size_t>(i) * fmt::kEntrySize;
  return {fmt::get32(p), fmt::get32(p + 4), fmt::get32(p + 8), fmt::get32(p + 12)};
}

// The name behind a named key; false when it does not lie inside the image.
bool keyName(const ImageView& v, uint32_t key, std::string_view* out) {
  uint32_t off = key & ~fmt::kNamedKey;
  if (off >= v.size) return false;
  const char* s = reinterpret_cast<const char*>(v.base + off);
  size_t n = ::strnlen(s, v.size - off);
  if (off + n >= v.size) return false;  // no terminator inside the image
  *out = std::string_view(s, n);
  return true;
}

// <0, 0, >0 as the entry key sorts before, at or after the name; bad set on
// a key that points outside the image.
int compareKey(const ImageView& v, uint32_t key, const ResName& q, bool* bad) {
  bool named = (key & fmt::kNamedKey) != 0;
  if (!named && q.isId()) return key < q.id() ? -1 : (key > q.id() ? 1 : 0);
  if (!named) return -1;  // ids sort before names
  if (q.isId()) return 1;
  std::string_view s;
  if (!keyName(v, key, &s)) {
    *bad = true;
    return 0;
  }
  int c = s.compare(q.name());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::optional<ResourceBytes> lookup(const ImageView& v, const ResName& type, const ResName& name) {
  if ((type.isId() && type.id() > fmt::kMaxId) || (name.isId() && name.id() > fmt::kMaxId)) return std::nullopt;
  uint32_t lo = 0, hi = v.count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    Entry e = entryAt(v, mid);
    bool bad = false;
    int c = compareKey(v, e.type, type, &bad);
    if (c == 0) c = compareKey(v, e.name, name, &bad);
    if (bad) return std::nullopt;
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid;
    } else {
      // Each block is preceded by a copy of its size, which the resource
      // handles of FindResource point at.
      if (e.offset < 4 || e.offset > v.size || e.size > v.size - e.offset) return std::nullopt;
      if (fmt::get32(v.base + e.offset - 4) != e.size) return std::nullopt;
      return ResourceBytes{v.base + e.offset, e.size, nullptr};
    }
  }
  return std::nullopt;
}

ResName resNameOfKey(const ImageView& v, uint32_t key) {
  if (!(key & fmt::kNamedKey)) return ResName(static_cast<UINT>(key));
  std::string_view s;
  return keyName(v, key, &s) ? ResName(s) : ResName(std::string_view("?"));
}

// ----- Modules --------------------------------------------------------------

struct Image {
  const unsigned char* data;
  size_t size;
};

// Images are kept by link map: that is what a module's own registration can
// find out about itself while it is being loaded.
struct Registered {
  std::string file;  // the object's file name as the loader has it ("" for the program)
  std::vector<Image> images;
};

struct Registry {
  std::shared_mutex mu;
  std::map<const link_map*, Registered> images;
  // Counts the images added and removed: what was read from them holds
  // while it stays the same.
  std::atomic<uint64_t> changes{0};
};

// Never destroyed: modules unregister from their static destructors, which
// may run after this file's.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

const link_map* linkMapOf(const void* address, Dl_info* info = nullptr) {
  Dl_info local;
  link_map* lm = nullptr;
  if (!::dladdr1(address, info ? info : &local, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP)) return nullptr;
  return lm;
}

const link_map* programLinkMap() {
  static const link_map* main = [] {
    link_map* lm = nullptr;
    void* self = ::dlopen(nullptr, RTLD_LAZY);
    if (self) ::dlinfo(self, RTLD_DI_LINKMAP, &lm);
    return lm;
  }();
  return main;
}

// The handles that moduleOfAddress made of link maps (libraries linked in at
// start, which LoadLibrary does not know), with what identifies the object,
// so that a handle is only used while its object is still loaded.
struct LinkedModule {
  uintptr_t base;
  std::string name;
};

std::mutex& linkedMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<HINSTANCE, LinkedModule>& linkedModules() {
  static auto* m = new std::map<HINSTANCE, LinkedModule>;
  return *m;
}

// The loader's own list, walked under its lock: nothing stale is touched.
bool objectLoaded(const LinkedModule& m) {
  struct Query {
    const LinkedModule* m;
    bool found;
  } q{&m, false};
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* q = static_cast<Query*>(data);
        if (info->dlpi_addr == q->m->base && info->dlpi_name && q->m->name == info->dlpi_name) q->found = true;
        return q->found ? 1 : 0;
      },
      &q);
  return q.found;
}

std::optional<LinkedModule> linkedModule(HINSTANCE h) {
  LinkedModule m;
  {
    std::lock_guard<std::mutex> lock(linkedMutex());
    auto it = linkedModules().find(h);
    if (it == linkedModules().end()) return std::nullopt;
    m = it->second;
  }
  if (!objectLoaded(m)) return std::nullopt;
  return m;
}

std::vector<Image> registeredImages(const link_map* lm) {
  Registry& r = registry();
  std::shared_lock lock(r.mu);
  auto it = r.images.find(lm);
  return it == r.images.end() ? std::vector<Image>{} : it->second.images;
}

std::vector<Image> registeredImagesOfFile(const char* file) {
  Registry& r = registry();
  std::shared_lock lock(r.mu);
  for (const auto& [lm, reg] : r.images)
    if (!reg.file.empty() && reg.file == file) return reg.images;
  return {};
}

// The image a module exports under the module symbol, when the entry found
// is the module's own and not one of a library it depends on.
void addExported(fmt::ModuleEntry entry, const char* file, std::vector<Image>* out) {
  Dl_info info;
  if (!entry || !linkMapOf(reinterpret_cast<const void*>(entry), &info) || !info.dli_fname ||
      std::strcmp(info.dli_fname, file) != 0)
    return;
  const fmt::ModuleRef* ref = entry();
  if (!ref || ref->magic != fmt::kModuleRefMagic || !viewOf(ref->image, ref->size)) return;
  for (const Image& i : *out)
    if (i.data == ref->image) return;
  out->push_back({ref->image, ref->size});
}

// A library loaded by LoadLibrary: what it registered itself as it loaded,
// and what it exports (a resource-only module registers nothing; a library
// with its own copy of this file registers there).
std::vector<Image> libraryImages(HINSTANCE h) {
  DWORD savedError = GetLastError();
  char file[4096];
  DWORD n = GetModuleFileName(h, file, sizeof file);
  fmt::ModuleEntry entry = nullptr;
  if (n > 0 && n < sizeof file) entry = reinterpret_cast<fmt::ModuleEntry>(GetProcAddress(h, fmt::kModuleSymbol));
  SetLastError(savedError);
  if (n == 0 || n >= sizeof file) return {};
  std::vector<Image> out = registeredImagesOfFile(file);
  addExported(entry, file, &out);
  return out;
}

// A library linked in at start, by the handle moduleOfAddress made of it.
std::vector<Image> linkedImages(const link_map* lm, const std::string& file) {
  std::vector<Image> out = registeredImages(lm);
  if (void* dl = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
    addExported(reinterpret_cast<fmt::ModuleEntry>(::dlsym(dl, fmt::kModuleSymbol)), file.c_str(), &out);
    ::dlclose(dl);
  }
  return out;
}

// Registrations come and go with the libraries that make them.
uint64_t imagesState() { return win32::libraryChanges() + registry().changes.load(std::memory_order_acquire); }

// A loaded library's images, asked for on every string and template, are
// worked out once while no library comes or goes.
struct KnownImages {
  uint64_t state = 0;
  bool linked = false;
  std::vector<Image> images;
};
std::mutex& knownMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<HINSTANCE, KnownImages>& known() {
  static auto* m = new std::map<HINSTANCE, KnownImages>;
  return *m;
}

std::vector<Image> imagesOf(HINSTANCE h) {
  if (!h || h == mainModule()) return registeredImages(programLinkMap());
  // A linked library is looked up through the loader only once while it
  // stays loaded (checked on every call) and nothing registers or goes.
  const auto linked = linkedModule(h);
  const uint64_t state = imagesState();
  {
    std::lock_guard lock(knownMutex());
    auto it = known().find(h);
    if (it != known().end() && it->second.state == state && it->second.linked == linked.has_value())
      return it->second.images;
  }
  std::vector<Image> images =
      linked ? linkedImages(reinterpret_cast<const link_map*>(h), linked->name) : libraryImages(h);
  std::lock_guard lock(knownMutex());
  if (known().size() > 64) known().clear();
  known()[h] = KnownImages{state, linked.has_value(), images};
  return images;
}

void addImage(const link_map* lm, const unsigned char* data, size_t size) {
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  Registered& reg = r.images[lm];
  reg.file = lm->l_name ? lm->l_name : "";
  auto& list = reg.images;
  for (const Image& i : list)
    if (i.data == data) return;
  list.push_back({data, size});
  r.changes.fetch_add(1, std::memory_order_acq_rel);
}

void removeImage(const link_map* lm, const unsigned char* data) {
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  auto it = r.images.find(lm);
  if (it == r.images.end()) return;
  auto& list = it->second.images;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Image& i) { return i.data == data; }), list.end());
  if (list.empty()) r.images.erase(it);
  r.changes.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace

// ----- ResName -----------------------------------------------------------------

ResName::ResName(const char* s) {
  if (IS_INTRESOURCE(s)) {
    id_ = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s));
    return;
  }
  *this = ResName(std::string_view(s));
}

ResName::ResName(std::string_view s) {
  if (s.size() > 1 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    uint64_t v = 0;
    for (char c : s.substr(1)) v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(c - '0'), fmt::kMaxId + 1);
    id_ = v > fmt::kMaxId ? fmt::kMaxId + 1 : static_cast<uint32_t>(v);
    return;
  }
  named_ = true;
  name_.assign(s);
  for (char& c : name_)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

std::string ResName::text() const { return isId() ? "#" + std::to_string(id_) : name_; }

// ----- Images -------------------------------------------------------------------

bool validImage(const unsigned char* image, size_t size) { return viewOf(image, size).has_value(); }

std::vector<ResourceEntry> listImage(const unsigned char* image, size_t size) {
  std::vector<ResourceEntry> out;
  auto v = viewOf(image, size);
  if (!v) return out;
  for (uint32_t i = 0; i < v->count; ++i) {
    Entry e = entryAt(*v, i);
    out.push_back({resNameOfKey(*v, e.type), resNameOfKey(*v, e.name), e.size});
  }
  return out;
}

std::optional<ResourceBytes> findInImage(const unsigned char* image, size_t size, ResName type, ResName name) {
  auto v = viewOf(image, size);
  if (!v) return std::nullopt;
  return lookup(*v, type, name);
}

// ----- Modules -----------------------------------------------------------------

// The program's handle never changes; it is asked for on every switch of
// the current resource handle.
HINSTANCE mainModule() {
  static const HINSTANCE program = GetModuleHandle(nullptr);
  return program;
}

HINSTANCE moduleOfAddress(const void* address) {
  Dl_info info;
  const link_map* lm = linkMapOf(address, &info);
  if (!lm) return nullptr;
  if (lm == programLinkMap()) return mainModule();
  // The handle LoadLibrary gave out, when it loaded this library.
  DWORD savedError = GetLastError();
  HINSTANCE h = info.dli_fname && *info.dli_fname ? GetModuleHandle(info.dli_fname) : nullptr;
  SetLastError(savedError);
  if (h) return h;
  h = reinterpret_cast<HINSTANCE>(const_cast<link_map*>(lm));
  std::lock_guard<std::mutex> lock(linkedMutex());
  linkedModules()[h] = LinkedModule{static_cast<uintptr_t>(lm->l_addr), lm->l_name ? lm->l_name : ""};
  return h;
}

bool hasResources(HINSTANCE module) {
  for (const Image& i : imagesOf(module))
    if (viewOf(i.data, i.size)) return true;
  return false;
}

// No call into the library stand-in here: this runs inside dlopen, while
// LoadLibrary holds its lock.
ModuleRegistration::ModuleRegistration(const unsigned char* image, size_t size) : image_(image) {
  if (const link_map* lm = linkMapOf(image)) addImage(lm, image, size);
}

ModuleRegistration::~ModuleRegistration() {
  if (const link_map* lm = linkMapOf(image_)) removeImage(lm, image_);
}

// ----- The current resource handle -----------------------------------------------

// Constant-initialized and trivially destroyed: safe from any static
// constructor or destructor.
std::atomic<HINSTANCE> detail::currentHandles[2] = {nullptr, nullptr};

HINSTANCE resourceHandle(HandleOwner owner) {
  HINSTANCE h = detail::currentHandles[owner == HandleOwner::Framework ? 0 : 1].load();
  return h ? h : mainModule();
}

// Set on the user-interface thread around every call into a module: a
// plain store when it changes, no locked exchange.
HINSTANCE setResourceHandle(HINSTANCE module, HandleOwner owner) {
  if (module == mainModule()) module = nullptr;
  auto& slot = detail::currentHandles[owner == HandleOwner::Framework ? 0 : 1];
  HINSTANCE old = slot.load(std::memory_order_acquire);
  if (old != module) slot.store(module, std::memory_order_release);
  return old ? old : mainModule();
}

uint64_t imageChanges() { return imagesState(); }

std::optional<ResourceBytes> findResource(HINSTANCE module, ResName type, ResName name) {
  if (!module) module = mainModule();
  for (const Image& i : imagesOf(module)) {
    auto v = viewOf(i.data, i.size);
    if (!v) continue;
    if (auto found = lookup(*v, type, name)) {
      found->module = module;
      return found;
    }
  }
  return std::nullopt;
}

HINSTANCE findResourceHandle(ResName type, ResName name, HandleOwner owner) {
  HINSTANCE current = resourceHandle(owner);
  if (findResource(current, type, name)) return current;
  HINSTANCE main = mainModule();
  if (main != current && findResource(main, type, name)) return main;
  return nullptr;
}

bool loadString(HINSTANCE module, UINT id, std::string* text) {
  if (!module) module = mainModule();
  // The program's strings are read on every paint of a title or a scale:
  // each thread keeps what it read, until an image comes or goes.
  struct Read {
    uint64_t changes = ~uint64_t(0);
    std::unordered_map<UINT, std::optional<std::string>> strings;
  };
  thread_local Read read;
  const bool program = module == mainModule();
  if (program) {
    const uint64_t changes = registry().changes.load(std::memory_order_acquire);
    if (read.changes != changes) {
      read.strings.clear();
      read.changes = changes;
    }
    if (auto it = read.strings.find(id); it != read.strings.end()) {
      if (!it->second) return false;
      if (text) text->assign(*it->second);
      return true;
    }
  }
  auto found = findResource(module, ResName(fmt::kTypeString), ResName(id));
  if (program && registry().changes.load(std::memory_order_acquire) == read.changes)
    read.strings.emplace(id, found ? std::optional<std::string>(std::in_place, reinterpret_cast<const char*>(found->data),
                                                                found->size)
                                   : std::nullopt);
  if (!found) return false;
  if (text) text->assign(reinterpret_cast<const char*>(found->data), found->size);
  return true;
}

// As findResourceHandle and then loadString with its handle, in one look.
bool loadString(UINT id, std::string* text, HandleOwner owner) {
  // As findResourceHandle chooses the module, looking each one up once.
  HINSTANCE current = resourceHandle(owner);
  if (loadString(current, id, text)) return true;
  HINSTANCE main = mainModule();
  return current && main != current && loadString(main, id, text);
}

std::vector<ResourceClash> clashingResources(HINSTANCE module) {
  if (!module) module = mainModule();
  struct Seen {
    ResName type, name;
    std::vector<std::string> contents;
  };
  std::map<std::pair<std::string, std::string>, Seen> seen;
  for (const Image& i : imagesOf(module)) {
    for (const ResourceEntry& e : listImage(i.data, i.size)) {
      auto found = findInImage(i.data, i.size, e.type, e.name);
      if (!found) continue;
      std::string bytes(reinterpret_cast<const char*>(found->data), found->size);
      auto [it, fresh] = seen.try_emplace({e.type.text(), e.name.text()}, Seen{e.type, e.name, {}});
      auto& list = it->second.contents;
      if (std::find(list.begin(), list.end(), bytes) == list.end()) list.push_back(std::move(bytes));
    }
  }
  std::vector<ResourceClash> out;
  for (auto& [key, s] : seen)
    if (s.contents.size() > 1) out.push_back({s.type, s.name, std::move(s.contents)});
  return out;
}

std::vector<ResourceEntry> listResources(HINSTANCE module) {
  std::vector<ResourceEntry> out;
  for (const Image& i : imagesOf(module)) {
    auto part = listImage(i.data, i.size);
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

uint64_t resourceChanges() { return imagesState(); }

}  // namespace platform::res

// ----- The Win32 calls -------------------------------------------------------------

using platform::res::ResName;

int LoadString(HINSTANCE module, UINT id, LPSTR buf, int size) {
  if (!buf || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text;
  if (!platform::res::loadString(module, id, &text)) {
    buf[0] = 0;
    SetLastError(platform::res::kErrorResourceNameNotFound);
    return 0;
  }
  size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  // Never cut a character in two.
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buf, text.data(), n);
  buf[n] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<int>(n);
}

HRSRC FindResource(HINSTANCE module, LPCSTR name, LPCSTR type) {
  auto found = platform::res::findResource(module, ResName(type), ResName(name));
  if (!found) {
    SetLastError(platform::res::kErrorResourceNameNotFound);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<unsigned char*>(found->data - 4));
}

HGLOBAL LoadResource(HINSTANCE, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<unsigned char*>(resource) + 4;
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HINSTANCE, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return platform::res::format::get32(reinterpret_cast<const unsigned char*>(resource));
}

BOOL FreeResource(HGLOBAL) { return FALSE; }
