#include "secdb/derived/securitygroup.h"

#include "platform/base/path.h"
#include "platform/vcl/varchiver.h"

VCL_REGISTER(SecurityGroup, VObject);

SecurityGroup::~SecurityGroup() = default;

void SecurityGroup::reset() {
  name.reset();
  fileName.reset();
  directory.reset();
  members.reset();
  membersOverflow.reset();
}

bool SecurityGroup::copyFrom(const VObject* source) {
  const auto* o = source && source->isa(SecurityGroupCls) ? static_cast<const SecurityGroup*>(source) : nullptr;
  if (!o) return false;
  name = o->name;
  fileName = o->fileName;
  directory = o->directory;
  fullPathText = o->fullPathText;
  members.copyFrom(&o->members);
  membersOverflow.copyFrom(&o->membersOverflow);
  return true;
}

void SecurityGroup::putTo(VArchiver& a) {
  a << int32_t(ARCHIVE_TAG) << ARCHIVE_VERSION;
  a.putObject(&name);
  a.putObject(&members);
  a.putObject(&membersOverflow);
}

void SecurityGroup::getFrom(VArchiver& a) {
  uint32_t tag = 0;
  a >> tag;
  if (tag != ARCHIVE_TAG) return;
  int32_t version = 0;
  a >> version;
  a.getObject(&name);
  if (nameOnly || version <= 1) return;
  a.getObject(&members);
  a.getObject(&membersOverflow);
}

bool SecurityGroup::free() {
  delete this;
  return true;
}

void SecurityGroup::setDirectory(const char* path) { directory = platform::path::directory(path ? path : ""); }

void SecurityGroup::setFileName(const char* path) { fileName = platform::path::fileName(path ? path : ""); }

const VPathString& SecurityGroup::fullPath() {
  fullPathText = platform::path::join(directory.view(), fileName.view());
  return fullPathText;
}

int16_t SecurityGroup::isComplete() const {
  return !name.isEmpty() && !fileName.isEmpty() && !directory.isEmpty() ? 1 : 0;
}

bool SecurityGroup::load(const char* path) {
  name.reset();
  members.reset();
  membersOverflow.reset();
  setFileName(path);
  VArchiver archive;
  if (!archive.openRead(fullPath().str())) return false;
  archive.getObject(this);
  const bool ok = !archive.failed();
  archive.close();
  return ok;
}

bool SecurityGroup::loadName(const char* path) {
  nameOnly = 1;
  const bool ok = load(path);
  nameOnly = 0;
  return ok;
}

void SecurityGroup::clearMembers() {
  members.reset();
  membersOverflow.reset();
}

int16_t SecurityGroup::add(int32_t id) {
  if (contains(id)) return 0;
  if (members.count() < SET_LIMIT) return members.add(id) ? 1 : 0;
  if (membersOverflow.count() < SET_LIMIT) return membersOverflow.add(id) ? 1 : 0;
  return 0;
}

int16_t SecurityGroup::contains(int32_t id) const { return members.contains(id) || membersOverflow.contains(id) ? 1 : 0; }

int32_t SecurityGroup::remove(int32_t id) {
  const int32_t at = members.remove(id);
  return at >= 0 ? at : membersOverflow.remove(id);
}
