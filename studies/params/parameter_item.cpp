#include "studies/params/parameter_item.h"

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
  int32_t tag = 0;
  archive >> tag;
  if (tag != ARCHIVE_TAG) return;
  int32_t version = 0;
  archive >> version;
  if (version != ARCHIVE_VERSION) return;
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
