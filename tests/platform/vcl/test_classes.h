#pragma once
// Small archivable classes the object-library tests share.
#include <cstdint>
#include <string>

#include "platform/vcl/varchiver.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"

VCL_SLOT(TestShape);
VCL_SLOT(TestCircle);

// A shape with a tag and version first, the way the program's classes write
// themselves, and an owned child object that may be null.
class TestShape : public VObject {
  VCL_CLASS(TestShape)

 public:
  static constexpr int32_t kTag = 0x5A0B1E01;
  TestShape() { ++live; }
  TestShape(const TestShape&) = delete;
  ~TestShape() override {
    --live;
    if (child) child->free();
  }

  void putTo(VArchiver& a) override {
    a << kTag << int32_t(1) << id << label << weight;
    a.putObject(child, 0);
  }
  void getFrom(VArchiver& a) override {
    int32_t tag = 0, version = 0;
    a >> tag >> version;
    if (tag != kTag) {
      a.error("not a shape");
      return;
    }
    a >> id >> label >> weight;
    if (child) child->free();
    child = a.getObject(nullptr);
  }
  bool isEqual(const VObject* o) const override {
    auto* s = dynamic_cast<const TestShape*>(o);
    return s && s->iam() == iam() && s->id == id && s->label == label && s->weight == weight;
  }

  int32_t id = 0;
  std::string label;
  double weight = 0;
  VObject* child = nullptr;
  static inline int live = 0;
};

class TestCircle : public TestShape {
  VCL_CLASS(TestCircle)

 public:
  void putTo(VArchiver& a) override {
    TestShape::putTo(a);
    a << radius;
  }
  void getFrom(VArchiver& a) override {
    TestShape::getFrom(a);
    a >> radius;
  }
  float radius = 0;
};
