#include "platform/vcl/vclass.h"

#include <dlfcn.h>
#include <sys/auxv.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Built on first use, so records of any translation unit may register during
// static initialisation in any order.
std::vector<VClass*>& table() {
  static std::vector<VClass*> records;
  return records;
}

// byName's answers: an archive names a class for every object it holds,
// and finding the program's own record asks the dynamic linker. Emptied
// whenever a record comes or goes (a library loaded or unloaded).
std::unordered_map<std::string, const VClass*>& found() {
  static std::unordered_map<std::string, const VClass*> answers;
  return answers;
}

// Longer chains than this can only be a cycle of base slots.
constexpr int kMaxDepth = 1024;

}  // namespace

VClass::VClass(VClass** slot, const char* name) : slot_(slot), name_(name ? name : "") {
  if (slot_ && !*slot_) *slot_ = this;
  table().push_back(this);
  found().clear();
}

VClass::VClass(VClass** slot, const char* name, Factory factory, size_t instanceSize, VClass** baseSlot)
    : slot_(slot), name_(name ? name : ""), factory_(factory), size_(instanceSize), baseSlot_(baseSlot) {
  if (slot_ && !*slot_) *slot_ = this;
  table().push_back(this);
  found().clear();
}

VClass::~VClass() {
  auto& t = table();
  t.erase(std::remove(t.begin(), t.end(), this), t.end());
  found().clear();
  if (slot_ && *slot_ == this) *slot_ = nullptr;
}

bool VClass::isa(const VClass* cls) const {
  if (!cls) return false;
  const VClass* c = this;
  for (int depth = 0; c && depth < kMaxDepth; ++depth, c = c->base()) {
    if (c == cls) return true;
  }
  return false;
}

namespace {

// The load address of the program itself (not of a shared library).
const void* programBase() {
  static const void* base = [] {
    Dl_info info{};
    auto* phdr = reinterpret_cast<const void*>(getauxval(AT_PHDR));
    return phdr && dladdr(phdr, &info) ? info.dli_fbase : nullptr;
  }();
  return base;
}

bool madeByProgram(VClass::Factory f) {
  Dl_info info{};
  return programBase() && dladdr(reinterpret_cast<void*>(f), &info) && info.dli_fbase == programBase();
}

}  // namespace

// Libraries that carry their own copy of a subsystem (the calendar in ZevRT
// and KADMOS32) register records of the same names; the program's own record
// wins, so what the program reads back is the program's class.
const VClass* VClass::byName(std::string_view name) {
  auto& answers = found();
  const std::string key(name);
  if (auto it = answers.find(key); it != answers.end()) return it->second;
  const VClass* withFactory = nullptr;
  const VClass* any = nullptr;
  const VClass* answer = nullptr;
  for (const VClass* c : table()) {
    if (name != c->name_) continue;
    if (c->factory_ && madeByProgram(c->factory_)) {
      answer = c;
      break;
    }
    if (c->factory_ && !withFactory) withFactory = c;
    if (!any) any = c;
  }
  if (!answer) answer = withFactory ? withFactory : any;
  answers.emplace(key, answer);
  return answer;
}
