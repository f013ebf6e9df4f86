// CanOpenDevice: one node of the project. Its description supplies every object and its
// default; the device stores only the values that differ from those defaults, the names the
// user gave objects, the objects whose PDO settings are locked, its identity, type and
// download flags. Every reader of a node's configuration reads values through here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"
#include "eds/EdsIdentityData.h"
#include "eds/EdsObjectInfo.h"
#include "eds/ValueText.h"
#include "config/ParameterValue.h"

class CanOpenConfig;
class ConciseDcfWriter;
class ConfigHost;
class DYX_BinaryStream;
class DYX_TextFile;
class DeviceLog;
class EdsFile;
struct ConfigGroup;

// The kind of a node; stored as 4 bytes.
enum CanOpenDeviceType : uint32_t {
  CanOpenDeviceSlave = 1,
  CanOpenDeviceManager = 2,
};
static_assert(sizeof(CanOpenDeviceType) == 4);
// Stored member by member (4 x u32, then two 64-byte texts) without gaps.
static_assert(sizeof(EdsIdentityData) == 144);

// Online state of a node (myOnlineState).
enum DeviceOnlineStateType : uint32_t {
  DEVICE_ONLINE_UNKNOWN = 0,    // no online information
  DEVICE_ONLINE_MISSING = 1,    // configured but not found
  DEVICE_ONLINE_FOUND = 2,      // found online
};

// Application code: a value's bit length differs from a fixed-size object's
// ("LOC_ERROR_COP_DATA_MISMATCH").
inline constexpr uint32_t CONFIG_ERR_DATA_MISMATCH = 717;

// Node ids of a network; a value outside is never a table index.
inline constexpr uint32_t kFirstNodeId = 1;
inline constexpr uint32_t kLastNodeId = 127;
inline constexpr bool IsValidNodeId(uint32_t nodeId) { return nodeId >= kFirstNodeId && nodeId <= kLastNodeId; }

// Longest value text ParseValueText may produce for one object (bits).
inline constexpr uint32_t kMaxValueTextBits = 4096;

class CanOpenDevice {
 public:
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  // The reading constructor: no names, unknown identities, node id 0, no group, no
  // description, slave, download flags off, empty lists.
  CanOpenDevice();
  // The same, then the node id, the description (SetEds without a project) and every
  // download flag on.
  CanOpenDevice(ConfigHost* host, EdsFile* eds, uint32_t nodeId);
  ~CanOpenDevice();
  CanOpenDevice(const CanOpenDevice&) = delete;
  CanOpenDevice& operator=(const CanOpenDevice&) = delete;

  // Frees the values, names and the locked list, then the device; null is fine.
  static void Delete(CanOpenDevice* device);

  // --- Values (stored, else the description's default for the node id) ---
  // The value bytes with their bit length. A computed default lives in a buffer of the
  // calling thread that the next default lookup overwrites. Neither stored nor default:
  // null, bit length 0, RIV_LOC_ERR_NOT_FOUND recorded.
  const uint8_t* GetValue(uint32_t index, uint32_t subIndex, uint32_t* bitLength = nullptr) const;
  // The first min(4, bytes) of the value, little-endian, zero-extended; 0 when none.
  uint32_t GetValueU32(uint32_t index, uint32_t subIndex) const;
  // The description's default the same way; 0 with RIV_LOC_ERR_NOT_FOUND recorded.
  uint32_t GetDefaultU32(uint32_t index, uint32_t subIndex) const;
  // The value as text in a display format (ValueDisplayFormatType) into out
  // (kValueTextCapacity units) or, when null, a buffer of the calling thread. No value: an
  // empty text; a value the formatter refuses: "LOC_EDS_DATATYPE_CANT_DISPLAY_VALUE". Reals
  // in six digits, or exactly for a text the user edits (RealTextForm).
  const char16_t* GetValueText(uint32_t index, uint32_t subIndex, uint32_t dataType, uint32_t displayFormat,
                               char16_t* out = nullptr, RealTextForm reals = REAL_TEXT_SIX_DIGITS) const;
  // Stores the value, or removes the stored one when it equals the default. A value whose
  // length the object does not take (TakesBitLength) is refused with CONFIG_ERR_DATA_MISMATCH.
  bool SetValue(uint32_t index, uint32_t subIndex, const uint8_t* data, uint32_t bitLength);
  // Whether an object of objectBits bits and the value kind takes a value of bitLength bits:
  // only strings and domains take any length; a 16-bit object refuses 8 bits.
  static bool TakesBitLength(uint32_t objectBits, uint32_t valueKind, uint32_t bitLength);
  bool SetValueFromText(uint32_t index, uint32_t subIndex, uint32_t dataType, const char16_t* text);
  // Stores value with the bit size of the data type (a type above 27 has size 0).
  bool SetTypedValue(uint32_t subIndex, uint32_t value, uint32_t dataType, uint32_t index);
  // A 32-bit value (the communication entries are all 32 bits).
  bool SetValueU32(uint32_t index, uint32_t subIndex, uint32_t value);
  void ResetValue(uint32_t index, uint32_t subIndex);
  bool IsDefaultValue(uint32_t index, uint32_t subIndex) const;
  // Whether the stored value of the key lies outside its object's limits in the description
  // (below LowLimit or above HighLimit: IsValueOutsideLimits). Such a value a node held and an
  // upload brought back stays stored, but a download is refused it. The object's facts go to
  // *info when given. False without a stored value, a description or the object.
  bool IsStoredValueOutsideLimits(uint32_t key, EdsObjectInfo* info = nullptr) const;
  // The stored record of a key, or null.
  ParameterValue* FindStoredValue(uint32_t key) const;
  // Stores the values the description supplies (only 0x1400 to 0x1BFF when pdoOnly).
  bool ApplyEdsValues(bool pdoOnly);
  // After the node id changed from oldId: every node-relative value the description
  // supplies that still holds what it gave oldId is given the new id's (a TPDO COB-ID
  // $NODEID+0x180 stored as 0x182 on node 2 becomes 0x183 on node 3); values the user
  // changed stay.
  void RenumberSuppliedValues(uint32_t oldId);
  // Removes every stored value that SetValue would refuse: its object or sub-index is not in
  // the description, it is read-only or constant, or its bit length is not the size of a
  // fixed-size object (a value read from a damaged or foreign project file). The default
  // applies from then on. How many were removed; the key of the first goes to *firstKey.
  // Without a description nothing is removed.
  uint32_t DropRefusedValues(uint32_t* firstKey);

  // --- Description ---
  // Assigns or replaces the description (never null) and rechecks the stored values.
  // project, when given, rebuilds its description list. Reports through host (may be null).
  void SetEds(ConfigHost* host, EdsFile* eds, CanOpenConfig* project);

  // --- Object information and names ---
  // The description's lookup for this node id (byPosition: subIndex counts positions). With
  // name given (256 units), a name override of the looked-up sub-index replaces the
  // description's name. No description: false, RIV_LOC_ERR_NOT_FOUND recorded.
  bool GetObjectInfo(EdsObjectInfo* info, uint32_t index, int32_t subIndex, bool byPosition, char16_t* name) const;
  // The override (cut to 255 characters), else the description's name, into name (256 units).
  bool GetObjectName(uint32_t index, uint32_t subIndex, char16_t* name) const;
  // A null or empty text removes the override; otherwise creates or updates it.
  bool SetObjectName(uint32_t index, uint32_t subIndex, const char16_t* text);
  // The override of a key, or null.
  const char16_t* FindNameOverride(uint32_t key) const;
  // Removes the stored value and the name override of the key and the lock of its index.
  void RemoveKeySettings(uint32_t key);

  // Online state 0: true; 1: false; 2: whether the expected identity matches the online one.
  bool MatchesOnlineIdentity(uint32_t matchMode) const;
  // Copies flags, the values outside the PDO objects (which come from the description
  // instead), names and locks between two devices of the same description.
  static bool CopySettingsFrom(const CanOpenDevice* source, CanOpenDevice* destination);

  bool IsManager() const { return myDeviceType == CanOpenDeviceManager; }
  bool HasObject(uint32_t index, uint32_t subIndex) const;
  // HasObject and GetValueU32 with one lookup: false when the description lacks the object or
  // sub-index; otherwise *value is what GetValueU32 gives.
  bool FindValueU32(uint32_t index, uint32_t subIndex, uint32_t* value) const;

  // --- Communication objects (implemented in CanOpenDeviceComm.cpp) ---
  static bool SetPdoCobId(uint32_t lowLimit, uint32_t highLimit, CanOpenDevice* device, uint32_t commIndex,
                          uint32_t cobId);
  // The entry SetPdoCobId stores for cobId under those limits (flag bits 29 and 30 adjusted).
  static uint32_t PdoCobIdEntry(uint32_t lowLimit, uint32_t highLimit, uint32_t cobId);
  // Whether what SetPdoCobId does keeps the entry within the limits: it writes nothing
  // (read-only or fixed), or the entry lies in lowLimit..highLimit.
  static bool PdoCobIdFits(uint32_t lowLimit, uint32_t highLimit, uint32_t cobId);
  static bool SetSyncCobId(uint32_t lowLimit, uint32_t highLimit, CanOpenDevice* device, uint32_t value);
  static bool SetSlaveGuarding(CanOpenDevice* manager, uint32_t guardTime, const uint32_t* nodeIds, uint32_t count,
                               uint32_t retryFactor);
  static bool AddHeartbeatConsumers(CanOpenDevice* device, const uint32_t* producers, uint32_t count,
                                    uint32_t consumerTime);
  static bool RemoveHeartbeatConsumers(CanOpenDevice* device, const uint32_t* producers, uint32_t count);
  static bool InsertArrayEntry(CanOpenDevice* device, uint32_t arrayIndex, uint32_t position, uint32_t entry);
  static bool RemoveArrayEntries(CanOpenDevice* device, uint32_t arrayIndex, uint32_t position);
  static bool MoveArrayEntry(CanOpenDevice* device, uint32_t arrayIndex, uint32_t position, bool up);
  static bool IsPdoCobIdReadOnly(const CanOpenDevice* device, uint32_t commIndex);
  static bool IsPdoCommFixed(uint32_t commIndex, const CanOpenDevice* device);
  // The user locked the PDO's communication object: it keeps its COB-ID and transmission
  // settings (type, inhibit time, event timer, SYNC start); the mapping write-back writes none
  // of them, and the link list takes no new value for them.
  static bool IsPdoCommLocked(const CanOpenDevice* device, uint32_t commIndex);
  static bool IsPdoMappingReadOnly(const CanOpenDevice* device, uint32_t mappingIndex);
  static bool IsPdoMappingFixed(uint32_t mappingIndex, const CanOpenDevice* device);
  static bool SetObjectLocked(CanOpenDevice* device, uint32_t objectIndex, bool lock);

  // --- Concise DCF (implemented in ConciseDcf.cpp) ---
  // Writes the device's concise DCF into the stream at its position, in the order of the
  // export order table beside the program (read on every call), with a text listing when
  // log is given; options are ConciseDcfOptionType bits. False with the last error set when
  // the table is missing or damaged (nothing written) or when an entry could not be written.
  static bool WriteConciseDcf(CanOpenDevice* device, DYX_BinaryStream* stream, ConciseDcfWriter* writer,
                              DYX_TextFile* log, uint32_t options);

  // Members, in the order the project stores them (myOnlineState and
  // myOnlineIdentityData are not stored).
  DYX_StaticString<32> myName;                      // node name shown to the user
  uint32_t myNodeId = 0;                            // 1 to 127
  ConfigGroup* myGroup = nullptr;                   // the group, not owned
  EdsIdentityData myIdentityData;                   // expected identity, from the description
  uint32_t myOnlineState = DEVICE_ONLINE_UNKNOWN;   // DeviceOnlineStateType; not saved
  EdsIdentityData myOnlineIdentityData;             // identity read online; not saved
  CanOpenDeviceType myDeviceType = CanOpenDeviceSlave;
  bool myDownloadNmtStartupConfigFlag = false;      // download this node's 0x1F80
  bool myDownloadSlaveAssigmentFlags[128] = {};     // manager: download 0x1F81 entry k
  bool myDownloadConciseDcfFlags[128] = {};         // manager: store slave k's concise DCF
  EdsFile* myEds = nullptr;                         // the description, not owned; null: empty node
  DYX_GrowingArray<ParameterValue*, 256> myParamValues;            // owned, sorted by key, one per key
  DYX_GrowingArray<ParameterNameOverride*, 64> myParameterNames;   // owned, sorted by key
  DYX_GrowingArray<unsigned short, 16> myLockedObjects;            // locked object indexes, ascending
  bool mySelectedFlag = false;                      // selected in the network window

 private:
  bool StoreValue(uint32_t key, const uint8_t* data, uint32_t bitLength);
  bool HasObject(uint32_t index, uint32_t subIndex, EdsObjectInfo* info) const;
  void DeleteAllValues();
  void DeleteAllNames();
  // The steps of a description change.
  void RecheckValues(DeviceLog* log, const EdsFile* oldEds);
  void RecheckValue(DeviceLog* log, const EdsObjectInfo& oldInfo, uint32_t index, uint32_t subIndex);
  void RemoveValueWithMessage(DeviceLog* log, const EdsObjectInfo& oldInfo, uint32_t index, uint32_t subIndex);
  void RemoveAllSettings(DeviceLog* log, CanOpenConfig* project);
};
