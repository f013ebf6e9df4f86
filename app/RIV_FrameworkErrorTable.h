// The framework's error table: the texts of the framework codes (0x80000000 to 0x80000019)
// and of the application and communication codes from 0x10000000.
#pragma once

#include <cstdint>

struct RIV_ErrorTableEntry;

// Hands out the framework table, made on the first call; every call gives the same entries.
// Always true.
bool GetFrameworkErrorTable(const RIV_ErrorTableEntry** table, int32_t* count);
