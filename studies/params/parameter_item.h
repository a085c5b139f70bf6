#pragma once
// ParameterItem: one variable of a custom formula as the formula lists keep
// it: the name the formula uses, the prompt that asks for it (empty: not
// asked) and its value as text (the default until the user changes it).
//
// Archive record: long tag 79112, long version 1, then the three strings as
// archived VString objects in the order name, prompt, value. A record with
// another tag or version is not read further, the item keeps its texts and
// the archive enters its error state naming the tag or version, so that the
// chart, formula list or event file that holds it fails its read instead of
// losing the record at its next save.
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vstring.h"

VCL_SLOT(ParameterItem);

class ParameterItem : public VObject {
  VCL_CLASS(ParameterItem)

 public:
  static constexpr int32_t ARCHIVE_TAG = 79112;
  static constexpr int32_t ARCHIVE_VERSION = 1;

  ParameterItem() = default;
  // Copies of the three texts; null reads as empty.
  ParameterItem(const char* name, const char* prompt, const char* value);
  ~ParameterItem() override;

  // VObject
  bool copyFrom(const VObject* source) override;  // from another ParameterItem
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  // The same three texts (case counts).
  bool isEqual(const VObject* other) const override;
  bool free() override;

  VString name;
  VString prompt;
  VString value;
};
