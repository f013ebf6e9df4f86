// SimValue: the CiA 301 data types as the simulated nodes hold them: byte sizes, reading
// a value's text from an EDS ($NODEID formulas, hexadecimal, octal, negative and real
// numbers) and comparing written bytes with the limits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class SimTypeKind : uint8_t { Unsigned, Signed, Real, Bytes };

struct SimType {
  uint16_t code;
  uint8_t bytes;  // the fixed size; 0 for strings and domains
  SimTypeKind kind;
};

// The type of a data type code; an unknown code is a byte string (like a domain).
SimType SimTypeOf(uint16_t code);

// A number as an EDS writes it: "0x180", "-5", "017", "1.5", "$NODEID+0x180".
struct SimNumber {
  bool present = false;
  bool plusNodeId = false;  // the node id is added when the value is used
  uint64_t raw = 0;         // two's complement for integers, the IEEE bits for reals
};

// Parses an EDS number for a type; false for text that is not one, or does not fit.
bool SimParseEdsNumber(std::string_view text, const SimType& type, SimNumber* number);
// A value's bytes (little-endian, exact size) from its EDS text for a node; strings and
// domains take the text's bytes as they stand. False when the text does not fit the type.
bool SimEncodeDefault(std::string_view text, const SimType& type, uint8_t nodeId, std::vector<uint8_t>* bytes);
// A number's bytes (little-endian, the type's fixed size) for a node: the node id added where
// the number says so.
void SimEncodeNumber(const SimNumber& number, const SimType& type, uint8_t nodeId, std::vector<uint8_t>* bytes);
// Compares a value of the type with a limit (with the node id added where the limit says):
// negative below, 0 equal, positive above.
int SimCompareWithLimit(const uint8_t* value, const SimType& type, const SimNumber& limit, uint8_t nodeId);
