#pragma once
// The collection classes live together.
#include "platform/vcl/vcollection.h"
