#include "studies/params/parameter_item.h"

#include <string>

#include "platform/vcl/varchiver.h"

VCL_REGISTER(ParameterItem, VObject);

ParameterItem::ParameterItem(const char* n, const char* p, const char* v) : name(n), prompt(p), value(v) {}

ParameterItem::~ParameterItem() = default;

bool ParameterItem::copyFrom(const VObject* source) {
  const auto* other = dynamic_cast<const ParameterItem*>(source);
  if (!other) return false;
  if (other != this) {
    name = other->name;
    prompt = other->prompt;
    value = other->value;
  }
  return true;
}

void ParameterItem::getFrom(VArchiver& archive) {
  // A record this build does not know fails the read: dropping it in
  // silence would lose it at the next save of the chart or formula list.
  int32_t tag = 0;
  archive >> tag;
  if (archive.failed()) return;
  if (tag != ARCHIVE_TAG) {
    archive.error(("ParameterItem: unknown record tag " + std::to_string(tag)).c_str());
    return;
  }
  int32_t version = 0;
  archive >> version;
  if (archive.failed()) return;
  if (version != ARCHIVE_VERSION) {
    archive.error(("ParameterItem: unknown record version " + std::to_string(version)).c_str());
    return;
  }
  // Read into copies so that a damaged record leaves the item as it was.
  VString n, p, v;
  archive.getObject(&n);
  archive.getObject(&p);
  archive.getObject(&v);
  if (archive.failed()) return;
  name = n;
  prompt = p;
  value = v;
}

void ParameterItem::putTo(VArchiver& archive) {
  archive << ARCHIVE_TAG << ARCHIVE_VERSION;
  archive.putObject(&name);
  archive.putObject(&prompt);
  archive.putObject(&value);
}

bool ParameterItem::isEqual(const VObject* other) const {
  const auto* o = dynamic_cast<const ParameterItem*>(other);
  return o && name.view() == o->name.view() && prompt.view() == o->prompt.view() && value.view() == o->value.view();
}

bool ParameterItem::free() {
  delete this;
  return true;
}
