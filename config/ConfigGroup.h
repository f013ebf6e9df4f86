// ConfigGroup: a named group of nodes. The project owns its groups; a device refers to its
// group by pointer.
#pragma once

#include "core/DYX_String.h"

struct ConfigGroup {
  DYX_StaticString<32> myName;  // the group's name; a new group is all zero
};
// Stored raw (64 bytes of name) by the project schema.
static_assert(sizeof(ConfigGroup) == 64);
