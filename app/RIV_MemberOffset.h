// RIV_MemberOffset: the byte offset of a member inside the complete object that holds it,
// for member registrations of classes with virtual functions, where offsetof is not allowed.
#pragma once

#include <cstdint>

// object: any pointer to the object (a base-class pointer gives the same answer, measured
// from the start of the most derived object); member: the member's address in it.
template <typename T>
int32_t RIV_MemberOffset(const T* object, const void* member) {
  return int32_t(static_cast<const uint8_t*>(member) - static_cast<const uint8_t*>(dynamic_cast<const void*>(object)));
}
