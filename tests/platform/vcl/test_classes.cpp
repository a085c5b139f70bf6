#include "test_classes.h"

// The derived class is registered before its base on purpose.
VCL_REGISTER(TestCircle, TestShape);
VCL_REGISTER(TestShape, VObject);
