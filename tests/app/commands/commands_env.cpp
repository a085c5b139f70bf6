/*
 * Reduces the picture helper's answer to a plain bool for the command tests.
 */
#include "commands_env.h"

#include "support/pictures.h"

namespace cmdtest {

bool notBlank(const std::string& png) { return bool(zevtest::notBlank(zevtest::loadPng(png), 0.0)); }

}  // namespace cmdtest
