#pragma once
// FundamentalContainer: one fundamental field of a security, a container of
// 4-byte elements with the field's name and a description. In the history
// every field is aligned by index with the date field "FUNDAMENTAL_DATE"
// (whose elements are DateValues); the other fields hold floats, where
// NO_FUNDAMENTAL_VALUE (or a position beyond the field's end) means no value.
// In the current fundamentals element 0 is the value.
//
// Archive record: long 0x33778280, long version 1, the description and the
// name as archived strings, then the container part (count, element size,
// elements). A record without the tag has no strings; the long read in the
// tag's place is dropped and the container part follows.
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vcontainer.h"
#include "platform/vcl/vstring.h"

VCL_SLOT(FundamentalContainer);

class FundamentalContainer : public VContainer {
  VCL_CLASS(FundamentalContainer)

 public:
  static constexpr uint32_t ARCHIVE_TAG = 0x33778280u;
  static constexpr int32_t ARCHIVE_VERSION = 1;

  // Element size 0 until read from an archive; empty strings.
  FundamentalContainer() = default;
  FundamentalContainer(uint32_t elementSize, const char* name, const char* description);

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;
  // Resized to n elements; new ones read NO_FUNDAMENTAL_VALUE (also in the
  // date field).
  bool expandTo(uint32_t n) override;

  // Element i as a float / as a DateValue (NO_FUNDAMENTAL_VALUE / 0 beyond
  // the end or when the elements are not 4 bytes).
  float valueAt(uint32_t i) const;
  uint32_t dateAt(uint32_t i) const;
  bool setValueAt(uint32_t i, float v);
  bool setDateAt(uint32_t i, uint32_t v);
  // Moves the elements from i on up by one (the last one drops off) and
  // puts NO_FUNDAMENTAL_VALUE at i.
  void openAt(uint32_t i);

  VString description;
  VString name;
};
