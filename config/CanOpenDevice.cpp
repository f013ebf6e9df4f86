// CanOpenDevice: stored values read back through the description's defaults, object names
// and their overrides, and the recheck of the stored values when the description changes.
#include "config/CanOpenDevice.h"

#include <cstring>
#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"
#include "eds/ValueText.h"
#include "config/CanOpenConfig.h"
#include "config/ConfigHost.h"

namespace {

// PDO parameter objects: communication 0x1400.., mapping 0x1600.., 0x1800.., 0x1A00...
constexpr uint32_t kFirstPdoObject = 0x1400;
// The four PDO blocks are 0x200 indexes wide each, so the last one, starting at 0x1A00, ends at
// 0x1BFF and one range test covers them all.
constexpr uint32_t kLastPdoObject = 0x1BFF;
bool IsPdoObject(uint32_t index) { return index >= kFirstPdoObject && index <= kLastPdoObject; }

// Problem codes of the configuration check that a description change may have caused in a
// node's PDOs: bad size, size mismatch, mapped object missing, and the PDO-link warnings.
constexpr uint32_t kPdoRebuildProblemCodes[] = {1, 2, 4, 13, 14, 15};

// A stored empty value has no buffer; readers still get a valid pointer.
constexpr uint8_t kEmptyValue[1] = {0};

// Compares whole bytes of one shared length, so callers compare the bit lengths first. Zero bytes
// count as equal even with null pointers; otherwise a null on either side means different.
bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t bitLength) {
  uint32_t bytes = ParameterByteCount(bitLength);
  return bytes == 0 || (a && b && std::memcmp(a, b, bytes) == 0);
}

}  // namespace

// The info-log lines of one node's description change: localised texts with the node id as
// "%d" and a position as "[%X,%02X]" of index and sub-index. Without a host nothing is
// logged.
class DeviceLog {
 public:
  // The node id is turned into text once, since every node line uses it. Twelve units hold the
  // longest int, eleven characters with its sign, plus the terminator.
  DeviceLog(ConfigHost* host, uint32_t nodeId) : myHost(host) {
    DYX_FormatWide(myNodeText, sizeof myNodeText / sizeof myNodeText[0], u"%d", int(nodeId));
  }

  void Line(const char* key, const char16_t* const* args, int32_t count) {
    if (!myHost) return;
    char16_t line[512] = {};
    const char16_t* text = nullptr;
    if (DYX_GlobalLocalization) text = DYX_GlobalLocalization->FormatText(key, args, count, line, 512);
    // A table without the key still leaves a trace of what happened: the key itself.
    if (!text && !line[0]) {
      // Widens the key byte by byte. Stopping at 511 leaves the last unit of the zeroed buffer as
      // the terminator.
      for (int i = 0; key[i] && i < 511; ++i) line[i] = char16_t(static_cast<unsigned char>(key[i]));
    }
    myHost->Log(line);
  }
  void NodeLine(const char* key) {
    const char16_t* args[] = {myNodeText};
    Line(key, args, 1);
  }
  void PositionLine(const char* key, uint32_t index, uint32_t subIndex) {
    char16_t position[16];
    FormatPosition(position, index, subIndex);
    const char16_t* args[] = {myNodeText, position};
    Line(key, args, 2);
  }
  // Here the arguments run value, position, node, whereas the other lines begin with the node. The
  // order has to suit the localised text of this key.
  void RemovedLine(const char16_t* valueText, uint32_t index, uint32_t subIndex) {
    char16_t position[16];
    FormatPosition(position, index, subIndex);
    const char16_t* args[] = {valueText, position, myNodeText};
    Line("LOC_ERROR_EDS_VALUE_REMOVED", args, 3);
  }

 private:
  static void FormatPosition(char16_t* out, uint32_t index, uint32_t subIndex) {
    // Index 0x1017 with sub-index 0 becomes "[1017,00]". A 16-bit index and an 8-bit sub-index
    // need at most nine characters, which fit the 16 units the callers provide.
    DYX_FormatWide(out, 16, u"[%X,%02X]", index, subIndex);
  }

  ConfigHost* myHost;
  char16_t myNodeText[12] = {};
};

// Because this operator is noexcept, a null from DYX_Alloc makes the new expression yield null
// without running the constructor, so code that creates a device tests the pointer.
void* CanOpenDevice::operator new(size_t size) noexcept { return DYX_Alloc(size); }
void CanOpenDevice::operator delete(void* p) { DYX_Free(p); }

CanOpenDevice::CanOpenDevice() = default;

// SetEds gets no project here, so the project's description list is not rebuilt; whoever adds the
// node to a project has to see to that. The values the description supplies are not applied
// either, which is the job of ApplyEdsValues.
CanOpenDevice::CanOpenDevice(ConfigHost* host, EdsFile* eds, uint32_t nodeId) : myNodeId(nodeId) {
  if (eds) SetEds(host, eds, nullptr);
  myDownloadNmtStartupConfigFlag = true;
  for (int k = 0; k < 128; ++k) {
    myDownloadSlaveAssigmentFlags[k] = true;
    myDownloadConciseDcfFlags[k] = true;
  }
}

// The device owns its value and name records, but not the description behind myEds, which other
// nodes may share.
CanOpenDevice::~CanOpenDevice() {
  DeleteAllValues();
  DeleteAllNames();
}

void CanOpenDevice::Delete(CanOpenDevice* device) { delete device; }

void CanOpenDevice::DeleteAllValues() {
  for (ParameterValue* value : myParamValues) DeleteParameterValue(value);
  myParamValues.Clear();
}

void CanOpenDevice::DeleteAllNames() {
  myParameterNames.DeleteAll();
}

// --- Values ---

ParameterValue* CanOpenDevice::FindStoredValue(uint32_t key) const {
  // The cast only reaches the array's search from a const method; nothing is changed. Keys are
  // cast to int32_t in the same way on insertion and on lookup, so both agree on the sort order.
  auto* values = const_cast<DYX_GrowingArray<ParameterValue*, 256>*>(&myParamValues);
  ParameterValue** slot = values->FindSortedByKey(int32_t(key));
  return slot ? *slot : nullptr;
}

// A stored value wins over the description's default. The returned pointer still belongs to the
// stored record or to the description: the caller must not free it, nor keep it across a write or
// reset of the same object.
const uint8_t* CanOpenDevice::GetValue(uint32_t index, uint32_t subIndex, uint32_t* bitLength) const {
  if (ParameterValue* stored = FindStoredValue(ParameterKey(index, subIndex))) {
    if (bitLength) *bitLength = stored->myBitLength;
    return stored->myData ? stored->myData : kEmptyValue;
  }
  if (myEds && subIndex <= 0xFF) {
    uint32_t bits = 0;
    const uint8_t* value = myEds->GetDefaultValue(index, int32_t(subIndex), myNodeId, &bits);
    if (value) {
      if (bitLength) *bitLength = bits;
      return value;
    }
  }
  if (bitLength) *bitLength = 0;
  DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
  return nullptr;
}

// The first min(4, bytes) bytes as a little-endian number.
static uint32_t LowWord(const uint8_t* value, uint32_t bitLength) {
  if (!value) return 0;
  uint32_t bytes = ParameterByteCount(bitLength);
  if (bytes > 4) bytes = 4;
  uint32_t result = 0;
  for (uint32_t i = 0; i < bytes; ++i) result |= uint32_t(value[i]) << (8 * i);
  return result;
}

// Returns 0 both for a value of zero and for an object without a value; FindValueU32 tells a
// missing object apart. Of a value longer than 32 bits only the low four bytes count, and the
// 16-bit bytes 85 01 give 0x185.
uint32_t CanOpenDevice::GetValueU32(uint32_t index, uint32_t subIndex) const {
  uint32_t bits = 0;
  const uint8_t* value = GetValue(index, subIndex, &bits);
  return LowWord(value, bits);
}

// Skips the stored value on purpose, so the result is what the object would read after ResetValue.
uint32_t CanOpenDevice::GetDefaultU32(uint32_t index, uint32_t subIndex) const {
  if (!myEds || subIndex > 0xFF) {
    DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
    return 0;
  }
  uint32_t bits = 0;
  const uint8_t* value = myEds->GetDefaultValue(index, int32_t(subIndex), myNodeId, &bits);
  if (!value) {
    DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
    return 0;
  }
  return LowWord(value, bits);
}

const char16_t* CanOpenDevice::GetValueText(uint32_t index, uint32_t subIndex, uint32_t dataType,
                                            uint32_t displayFormat, char16_t* out, RealTextForm reals) const {
  // Without a caller's buffer the text lives in one buffer per thread, and the next such call on
  // that thread overwrites it. A caller's own buffer needs room for kValueTextCapacity units.
  static thread_local char16_t threadBuffer[kValueTextCapacity];
  char16_t* text = out ? out : threadBuffer;
  text[0] = 0;
  uint32_t bits = 0;
  const uint8_t* value = GetValue(index, subIndex, &bits);
  if (!value) return text;
  if (!FormatValueText(value, dataType, displayFormat, bits, index, subIndex, text, reals)) {
    const char16_t* refusal = DYX_GetText("LOC_EDS_DATATYPE_CANT_DISPLAY_VALUE");
    DYX_FormatWide(text, kValueTextCapacity, u"%ls", refusal ? refusal : u"");
  }
  return text;
}

// The gate for checked writes: the object must exist in the description, be writable and take the
// length before anything is stored. A refused write leaves the previous value as it was.
bool CanOpenDevice::SetValue(uint32_t index, uint32_t subIndex, const uint8_t* data, uint32_t bitLength) {
  EdsObjectInfo info;
  if (!myEds || subIndex > 0xFF || !myEds->GetObjectInfo(&info, myNodeId, index, int32_t(subIndex), false, nullptr)) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  if (!IsWritableAccess(info.myAccessType)) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (!TakesBitLength(info.myBitLength, info.myValueKind, bitLength)) {
    DYX_ReportError(CONFIG_ERR_DATA_MISMATCH);
    return false;
  }
  // Null data is accepted only for an empty value, because StoreValue copies from the pointer
  // without testing it.
  if (!data && ParameterByteCount(bitLength) != 0) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  // The key is built from the entry the lookup returned, not from the arguments, so a value is
  // filed under the object's own position. DropRefusedValues relies on this when it compares keys.
  uint32_t key = ParameterKey(info.myIndex, info.mySubIndex);
  // The default is never stored: storing it puts the object back on its default.
  if (info.myDefaultValue && bitLength == info.myBitLength && SameBytes(data, info.myDefaultValue, bitLength)) {
    myParamValues.RemoveAndDeleteByKey(int32_t(key));
    return true;
  }
  return StoreValue(key, data, bitLength);
}

// An object of variable kind takes any length; every other object takes exactly its declared one,
// so a 16-bit object refuses a value of 8 or 32 bits.
bool CanOpenDevice::TakesBitLength(uint32_t objectBits, uint32_t valueKind, uint32_t bitLength) {
  return bitLength == objectBits || valueKind == VALUE_KIND_VARIABLE;
}

// Stores without checking access, length or default; SetValue has done that by the time it calls
// here. Exactly one record exists per key, so an existing one is resized and overwritten in place.
bool CanOpenDevice::StoreValue(uint32_t key, const uint8_t* data, uint32_t bitLength) {
  ParameterValue* value = FindStoredValue(key);
  if (!value) {
    // A new record is complete before it goes in: a failure leaves no empty value behind.
    value = CreateParameterValue(key, data, bitLength);
    if (!value) return false;
    if (!myParamValues.InsertSortedByKey(value, int32_t(key))) {
      DeleteParameterValue(value);
      return false;
    }
    return true;
  }
  // Writing a record's own buffer back at its present length changes nothing, so the resize and
  // the copy are skipped.
  if (value->myData == data && value->myBitLength == bitLength) return true;
  // The data may be the stored value of this very key when the byte count stays the same.
  if (!SetParameterValueBitLength(value, bitLength)) return false;
  uint32_t bytes = ParameterByteCount(bitLength);
  if (bytes) std::memmove(value->myData, data, bytes);
  return true;
}

bool CanOpenDevice::SetValueFromText(uint32_t index, uint32_t subIndex, uint32_t dataType, const char16_t* text) {
  uint8_t bytes[kMaxValueTextBits / 8] = {};
  // The bit count goes in as the capacity of the buffer, and SetValue then works with the count
  // the parser leaves in it.
  uint32_t bits = kMaxValueTextBits;
  if (!ParseValueText(dataType, text, bytes, &bits)) return false;  // the parser reported it
  return SetValue(index, subIndex, bytes, bits);
}

// The sub-index comes first and the index last, unlike in the other setters; swapped arguments
// would still compile. The data type decides the stored length, so a 16-bit type writes two bytes
// where SetValueU32 would write four.
bool CanOpenDevice::SetTypedValue(uint32_t subIndex, uint32_t value, uint32_t dataType, uint32_t index) {
  uint32_t bits = DataTypeBitSize(dataType);
  uint8_t bytes[8] = {};
  if (bits > 64) bits = 0;  // no integer type is wider; the store refuses a fixed-size object then
  if (bits) WriteValueBits(bytes, bits, value);
  return SetValue(index, subIndex, bytes, bits);
}

// Always offers 32 bits, so a fixed-size object of 8 or 16 bits refuses it with
// CONFIG_ERR_DATA_MISMATCH. SetTypedValue suits those.
bool CanOpenDevice::SetValueU32(uint32_t index, uint32_t subIndex, uint32_t value) {
  uint8_t bytes[4];
  DYX_WriteLe32(bytes, value);
  return SetValue(index, subIndex, bytes, 32);
}

// Afterwards GetValue falls back to the description's default. Name override and lock stay,
// whereas RemoveKeySettings drops them too.
void CanOpenDevice::ResetValue(uint32_t index, uint32_t subIndex) {
  myParamValues.RemoveAndDeleteByKey(int32_t(ParameterKey(index, subIndex)));
}

// Looks only for a stored record, which works because SetValue removes the record when it is given
// the default. An object the description does not have also answers true.
bool CanOpenDevice::IsDefaultValue(uint32_t index, uint32_t subIndex) const {
  return FindStoredValue(ParameterKey(index, subIndex)) == nullptr;
}

// Only stored values are judged, so an object on its default is never reported. The caller's info
// is not filled when nothing is stored, because the lookup is then skipped.
bool CanOpenDevice::IsStoredValueOutsideLimits(uint32_t key, EdsObjectInfo* info) const {
  const ParameterValue* value = FindStoredValue(key);
  EdsObjectInfo own;
  EdsObjectInfo* object = info ? info : &own;
  if (!value || !HasObject(ParameterKeyIndex(key), ParameterKeySubIndex(key), object)) return false;
  return IsValueOutsideLimits(object->myBitLength, value->myData ? value->myData : kEmptyValue, object->myDataType,
                              value->myBitLength, object->myLowLimit, object->myHighLimit);
}

bool CanOpenDevice::HasObject(uint32_t index, uint32_t subIndex) const {
  EdsObjectInfo info;
  return HasObject(index, subIndex, &info);
}

// The limit on the sub-index also guards the cast: 0xFFFFFFFF would turn into -1, which asks the
// description for the object as a whole instead of an entry.
bool CanOpenDevice::HasObject(uint32_t index, uint32_t subIndex, EdsObjectInfo* info) const {
  return myEds && subIndex <= 0xFF && myEds->GetObjectInfo(info, myNodeId, index, int32_t(subIndex), false, nullptr);
}

// On false the caller's value is left untouched. An object that exists without a default is still
// found and reads 0.
bool CanOpenDevice::FindValueU32(uint32_t index, uint32_t subIndex, uint32_t* value) const {
  EdsObjectInfo info;
  if (!HasObject(index, subIndex, &info)) return false;
  if (ParameterValue* stored = FindStoredValue(ParameterKey(index, subIndex)))
    *value = LowWord(stored->myData ? stored->myData : kEmptyValue, stored->myBitLength);
  else
    *value = LowWord(info.myDefaultValue, info.myBitLength);
  return true;
}

// Applies the acceptance rules of SetValue to values already stored. Returns how many were
// deleted; firstKey is written only when there was at least one. Without a description nothing can
// be judged and every value stays.
uint32_t CanOpenDevice::DropRefusedValues(uint32_t* firstKey) {
  if (!myEds) return 0;
  uint32_t dropped = 0;
  int32_t kept = 0;
  // Compacts in place: kept never runs ahead of i, so no unread slot is overwritten. With the
  // second of five values refused, the third moves to slot 1, the fourth to 2 and the fifth to 3,
  // and the count becomes 4.
  for (int32_t i = 0; i < myParamValues.Count(); ++i) {
    ParameterValue* value = myParamValues[i];
    uint32_t key = value->myKey;
    EdsObjectInfo info;
    // A key names index and sub-index only (bits 24-31 are 0); the lookup must find that
    // very entry, as SetValue stores under the key the lookup returns.
    bool accepted = (key >> 24) == 0 && HasObject(ParameterKeyIndex(key), ParameterKeySubIndex(key), &info) &&
                    ParameterKey(info.myIndex, info.mySubIndex) == key && IsWritableAccess(info.myAccessType) &&
                    (value->myBitLength == info.myBitLength || info.myValueKind == VALUE_KIND_VARIABLE);
    if (accepted) {
      myParamValues.myItems[kept++] = value;
      continue;
    }
    if (dropped++ == 0 && firstKey) *firstKey = key;
    DeleteParameterValue(value);
  }
  myParamValues.myCount = kept;  // pointer slots: cut in place, the order kept
  return dropped;
}

// Stops at the first value that is refused; those set before it stay. With pdoOnly only supplied
// values from 0x1400 to 0x1BFF are written, which CopySettingsFrom needs.
bool CanOpenDevice::ApplyEdsValues(bool pdoOnly) {
  if (!myEds) return true;
  for (uint32_t i = 0; i < myEds->mySuppliedValueCount; ++i) {
    EdsSuppliedValue supplied = myEds->SuppliedValueAt(i);
    if (pdoOnly && !IsPdoObject(supplied.myIndex)) continue;
    uint32_t bits = supplied.myBitLength;
    uint8_t bytes[32] = {};  // a supplied value has at most 255 bits
    if (supplied.myBytes) std::memcpy(bytes, supplied.myBytes, ParameterByteCount(bits));
    // A node-relative value: 0x180 with multiplier 1 is 0x185 on node 5. Only integers of
    // at most 64 bits are node-relative; the bytes are read at their own size, never beyond.
    if (supplied.myMultiplier != 0 && bits <= 64) {
      // The sum wraps in 64 bits, so a negative multiplier subtracts: -1 on node 5 lowers the base
      // by 5.
      uint64_t value = ReadValueBits(bytes, bits) + uint64_t(int64_t(supplied.myMultiplier) * int64_t(myNodeId));
      WriteValueBits(bytes, bits, value);
    }
    if (!SetValue(supplied.myIndex, supplied.mySubIndex, bytes, bits)) return false;
  }
  return true;
}

// Must run after myNodeId holds the new id, with the former one passed in. With base 0x180 and
// multiplier 1, going from node 5 to node 7 turns a stored 0x185 into 0x187, while a value the
// user changed to 0x190 stays.
void CanOpenDevice::RenumberSuppliedValues(uint32_t oldId) {
  if (!myEds) return;
  for (uint32_t i = 0; i < myEds->mySuppliedValueCount; ++i) {
    EdsSuppliedValue supplied = myEds->SuppliedValueAt(i);
    uint32_t bits = supplied.myBitLength;
    if (supplied.myMultiplier == 0 || bits == 0 || bits > 64) continue;
    ParameterValue* stored = FindStoredValue(ParameterKey(supplied.myIndex, supplied.mySubIndex));
    // Only a value that still has the supplied length can be the supplied one; this also keeps the
    // comparison below inside the stored buffer.
    if (!stored || stored->myBitLength != bits || !stored->myData) continue;
    uint8_t bytes[8] = {};
    if (supplied.myBytes) std::memcpy(bytes, supplied.myBytes, ParameterByteCount(bits));
    uint64_t base = ReadValueBits(bytes, bits);
    uint64_t oldValue = base + uint64_t(int64_t(supplied.myMultiplier) * int64_t(oldId));
    WriteValueBits(bytes, bits, oldValue);
    // A difference from what the old id would have produced means the value was set by other
    // means, so it is left alone.
    if (std::memcmp(bytes, stored->myData, ParameterByteCount(bits)) != 0) continue;
    WriteValueBits(bytes, bits, base + uint64_t(int64_t(supplied.myMultiplier) * int64_t(myNodeId)));
    SetValue(supplied.myIndex, supplied.mySubIndex, bytes, bits);
  }
}

// --- Object information and names ---

const char16_t* CanOpenDevice::FindNameOverride(uint32_t key) const {
  auto* names = const_cast<DYX_GrowingArray<ParameterNameOverride*, 64>*>(&myParameterNames);
  ParameterNameOverride** slot = names->FindSortedByKey(int32_t(key));
  return slot ? (*slot)->myName.Str() : nullptr;
}

// Copies at most 255 characters of text into a 256-unit name buffer.
static void CopyName(char16_t* name, const char16_t* text) {
  size_t i = 0;
  for (; i < 255 && text[i]; ++i) name[i] = text[i];
  name[i] = 0;
}

bool CanOpenDevice::GetObjectInfo(EdsObjectInfo* info, uint32_t index, int32_t subIndex, bool byPosition,
                                  char16_t* name) const {
  if (!myEds) {
    DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
    return false;
  }
  // The description writes its own name first, and an override then replaces it. A caller that
  // passes no name skips the override search.
  if (!myEds->GetObjectInfo(info, myNodeId, index, subIndex, byPosition, name)) return false;
  // The override is looked up by the sub-index the description found: by position, sub 2
  // may be position 1.
  if (name)
    if (const char16_t* override = FindNameOverride(ParameterKey(index, info->mySubIndex))) CopyName(name, override);
  return true;
}

// The override is looked up before the object, so a renamed position keeps its name even if the
// description has no such object. The buffer must hold 256 units, and it is an empty string when
// no name is found.
bool CanOpenDevice::GetObjectName(uint32_t index, uint32_t subIndex, char16_t* name) const {
  name[0] = 0;
  if (!myEds) {
    DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
    return false;
  }
  if (const char16_t* override = FindNameOverride(ParameterKey(index, subIndex))) {
    CopyName(name, override);
    return true;
  }
  EdsObjectInfo info;
  return subIndex <= 0xFF && myEds->GetObjectInfo(&info, myNodeId, index, int32_t(subIndex), false, name);
}

// Empty or null text takes the override away, which brings the description's name back. An
// existing override is changed in place, so a key never has two.
bool CanOpenDevice::SetObjectName(uint32_t index, uint32_t subIndex, const char16_t* text) {
  uint32_t key = ParameterKey(index, subIndex);
  if (!text || !text[0]) {
    myParameterNames.RemoveAndDeleteByKey(int32_t(key));
    return true;
  }
  ParameterNameOverride** slot = myParameterNames.FindSortedByKey(int32_t(key));
  if (slot) return (*slot)->myName.Assign(text);
  ParameterNameOverride* entry = CreateParameterNameOverride(key, nullptr);
  if (!entry) return false;
  if (!myParameterNames.InsertSortedByKey(entry, int32_t(key))) {
    delete entry;
    return false;
  }
  return entry->myName.Assign(text);
}

// The key is passed by value because callers may read it from the very record that is deleted
// here.
void CanOpenDevice::RemoveKeySettings(uint32_t key) {
  myParamValues.RemoveAndDeleteByKey(int32_t(key));
  myParameterNames.RemoveAndDeleteByKey(int32_t(key));
  unsigned short* locked = myLockedObjects.FindSorted(static_cast<unsigned short>(ParameterKeyIndex(key)));
  // The search returns a pointer into the array, and its distance from the first item is the
  // position to remove. Locks are held per index, so this one covers all sub-indexes of the
  // object.
  if (locked) myLockedObjects.RemoveAt(int32_t(locked - myLockedObjects.myItems));
}

// A node whose online state is still unknown counts as matching, as there is nothing to compare
// yet. In any state other than found it does not match.
bool CanOpenDevice::MatchesOnlineIdentity(uint32_t matchMode) const {
  if (myOnlineState == DEVICE_ONLINE_UNKNOWN) return true;
  if (myOnlineState != DEVICE_ONLINE_FOUND) return false;
  return EdsIdentityMatch(myIdentityData, matchMode, myOnlineIdentityData) != 0;
}

// The destination must already have its node id and description, since the PDO values are built
// from both. Id and description are not copied. A failure part way leaves the destination partly
// filled, so the caller should discard it.
bool CanOpenDevice::CopySettingsFrom(const CanOpenDevice* source, CanOpenDevice* destination) {
  if (!source || !destination || source == destination) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  destination->myDownloadNmtStartupConfigFlag = source->myDownloadNmtStartupConfigFlag;
  std::memcpy(destination->myDownloadSlaveAssigmentFlags, source->myDownloadSlaveAssigmentFlags,
              sizeof destination->myDownloadSlaveAssigmentFlags);
  std::memcpy(destination->myDownloadConciseDcfFlags, source->myDownloadConciseDcfFlags,
              sizeof destination->myDownloadConciseDcfFlags);

  // PDO objects come from the description, never from the source.
  destination->DeleteAllValues();
  // Records are cloned directly, without the checks of SetValue, so this expects both devices to
  // use a description that takes the same values.
  for (const ParameterValue* value : source->myParamValues) {
    if (IsPdoObject(ParameterKeyIndex(value->myKey))) continue;
    ParameterValue* copy = CreateParameterValue(value->myKey, value->myData, value->myBitLength);
    if (!copy) return false;
    if (!destination->myParamValues.InsertSortedByKey(copy, int32_t(copy->myKey))) {
      DeleteParameterValue(copy);
      return false;
    }
  }
  // Comes after the old values are gone and uses the destination's own id: a COB-ID supplied as
  // 0x180 plus node id is 0x185 on source node 5 but 0x188 on a copy at node 8.
  if (!destination->ApplyEdsValues(true)) return false;

  destination->DeleteAllNames();
  for (const ParameterNameOverride* name : source->myParameterNames) {
    ParameterNameOverride* copy = CreateParameterNameOverride(name->myObject.myId, name->myName.Text());
    if (!copy) return false;
    if (!destination->myParameterNames.InsertSortedByKey(copy, int32_t(copy->myObject.myId))) {
      delete copy;
      return false;
    }
  }
  destination->myLockedObjects.Clear();
  // Appending in the source's order keeps the list sorted, which the sorted search in
  // RemoveKeySettings depends on.
  for (unsigned short index : source->myLockedObjects)
    if (!destination->myLockedObjects.Append(index)) return false;
  return true;
}

// --- Description change ---

void CanOpenDevice::SetEds(ConfigHost* host, EdsFile* eds, CanOpenConfig* project) {
  if (!eds || eds == myEds) return;
  EdsFile* oldEds = myEds;
  // The switch comes before the recheck because RecheckValue looks up new objects through myEds,
  // while the old description is handed along as an argument.
  myEds = eds;
  if (oldEds) {
    DeviceLog log(host, myNodeId);
    // For the same product the settings are rechecked one by one. For a different one the stored
    // values lose their meaning and are removed together with the managers' entries for this node.
    if (EdsIdentityMatch(oldEds->myIdentity, IDENTITY_MATCH_PRODUCT, eds->myIdentity) != 0) {
      RecheckValues(&log, oldEds);
      if (host) {
        // The check runs after the recheck, so the problems counted next are those of the values
        // that remained.
        host->CheckConfigProblems(true);
        uint32_t codeCount = uint32_t(sizeof kPdoRebuildProblemCodes / sizeof kPdoRebuildProblemCodes[0]);
        if (host->CountNodeProblems(project, myNodeId, kPdoRebuildProblemCodes, codeCount) > 0)
          log.Line("LOC_NW_TOOLTIP_PDO_REBUILD", nullptr, 0);
      }
    } else {
      RemoveAllSettings(&log, project);
    }
    // Object 0x1017 is the producer heartbeat time. A node without it sends no heartbeat, so other
    // nodes waiting for one would report an error. The removal runs last in the condition, and the
    // line is logged only when entries were really removed.
    if (!HasObject(0x1017, 0) && project && project->RemoveHeartbeatReferences(myNodeId))
      log.NodeLine("LOC_ERROR_EDS_REMOVED_HEARTBEAT");
    if (host && IsValidNodeId(myNodeId)) host->OnDescriptionAssigned(myNodeId);
  }
  myIdentityData = eds->myIdentity;
  mySelectedFlag = false;
  if (project) project->RebuildProjectEdsFiles();
  // A description whose NMT start-up default has bit 0 set describes a manager.
  {
    DYX_QuietScope quiet;  // a description without 0x1F80 is the common case, not a failure
    if (eds->GetNmtStartup(myNodeId) & 1) myDeviceType = CanOpenDeviceManager;
  }
}

void CanOpenDevice::RemoveAllSettings(DeviceLog* log, CanOpenConfig* project) {
  // The managers' entries belong to other nodes and need the project to be found. The loop below
  // then takes this node's values from the end until none is left, since each call shrinks the
  // array.
  if (project) project->RemoveSlaveEntries(myNodeId);
  while (myParamValues.Count() > 0) RemoveKeySettings(myParamValues[myParamValues.Count() - 1]->myKey);
  log->NodeLine("LOC_ERROR_EDS_REMOVED_ALL_SETTINGS");
}

// Walks the old description as it holds its objects: every object, and of a structured one
// every sub-entry by position. Counting sub-index numbers 0 to n-1 instead would miss the
// values of a sparse record (sub-indexes 0, 1, 5: n = 3 never reaches sub-index 5).
void CanOpenDevice::RecheckValues(DeviceLog* log, const EdsFile* oldEds) {
  for (uint32_t i = 0; i < oldEds->ObjectCount(); ++i) {
    uint32_t index = oldEds->ObjectIndexAt(i);
    EdsObjectInfo object;
    // Sub-index -1 asks for the object itself, whose kind decides whether there is one value at
    // sub-index 0 or a set of entries to walk.
    if (!oldEds->GetObjectInfo(&object, myNodeId, index, -1, false, nullptr)) continue;
    if (object.myValueKind != VALUE_KIND_STRUCTURED) {
      EdsObjectInfo oldInfo;
      if (oldEds->GetObjectInfo(&oldInfo, myNodeId, index, 0, false, nullptr)) RecheckValue(log, oldInfo, index, 0);
      continue;
    }
    for (uint32_t position = 0; position < object.mySubNumber && position <= 0xFF; ++position) {
      EdsObjectInfo oldInfo;
      if (!oldEds->GetObjectInfo(&oldInfo, myNodeId, index, int32_t(position), true, nullptr)) continue;
      // The position only finds the entry; values are stored under its real sub-index. In a record
      // with sub-indexes 0, 1 and 5, position 2 rechecks sub-index 5.
      RecheckValue(log, oldInfo, index, oldInfo.mySubIndex);
    }
  }
}

// Handles one object in three cases: gone from the new description, with a stored value, or on its
// default. The last matters because a changed default would silently change what the node is
// configured to.
void CanOpenDevice::RecheckValue(DeviceLog* log, const EdsObjectInfo& oldInfo, uint32_t index, uint32_t subIndex) {
  uint32_t key = ParameterKey(index, subIndex);
  ParameterValue* stored = FindStoredValue(key);
  EdsObjectInfo newInfo;
  bool inNew = myEds->GetObjectInfo(&newInfo, myNodeId, index, int32_t(subIndex), false, nullptr);
  if (!inNew) {
    if (stored) RemoveValueWithMessage(log, oldInfo, index, subIndex);
    return;
  }
  if (stored) {
    // The type must match as well as the length, since the same 32 bits mean different things as
    // an integer and as a float. CheckValue then tests the value against the new object.
    bool keeps = oldInfo.myDataType == newInfo.myDataType && IsWritableAccess(newInfo.myAccessType) &&
                 newInfo.CheckValue(stored->myBitLength, stored->myData ? stored->myData : kEmptyValue);
    if (!keeps) RemoveValueWithMessage(log, oldInfo, index, subIndex);
    return;
  }
  if (!oldInfo.myDefaultValue) {
    if (newInfo.myDefaultValue) log->PositionLine("LOC_ERROR_EDS_VALUE_DEFAULT_CHANGED", index, subIndex);
    return;
  }
  if (newInfo.myDefaultValue && newInfo.myBitLength == oldInfo.myBitLength &&
      SameBytes(newInfo.myDefaultValue, oldInfo.myDefaultValue, oldInfo.myBitLength))
    return;
  // The old default stays as an explicit value where the new object can take it.
  bool keepsOld = oldInfo.myDataType == newInfo.myDataType && IsWritableAccess(newInfo.myAccessType) &&
                  newInfo.CheckValue(oldInfo.myBitLength, oldInfo.myDefaultValue) &&
                  SetValue(index, subIndex, oldInfo.myDefaultValue, oldInfo.myBitLength);
  // With an old default of 1000 and a new one of 500, the object keeps 1000 as a stored value and
  // the log says it was assigned. If the new object cannot take 1000, it reads 500 and the log
  // says the default changed.
  log->PositionLine(keepsOld ? "LOC_ERROR_EDS_VALUE_DEFAULT_ASSIGNED" : "LOC_ERROR_EDS_VALUE_DEFAULT_CHANGED", index,
                    subIndex);
}

void CanOpenDevice::RemoveValueWithMessage(DeviceLog* log, const EdsObjectInfo& oldInfo, uint32_t index,
                                           uint32_t subIndex) {
  char16_t text[kValueTextCapacity];
  // The text has to be made before the removal, while the value is still stored, and with the old
  // data type, under which its bytes were written.
  GetValueText(index, subIndex, oldInfo.myDataType, VALUE_DISPLAY_AUTOMATIC, text);
  log->RemovedLine(text, index, subIndex);
  RemoveKeySettings(ParameterKey(index, subIndex));
}
