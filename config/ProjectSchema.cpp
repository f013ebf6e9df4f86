// ProjectSchema: registration of the project's persistent types and members, the root type
// that repairs and checks a project read from a stream, and the shared pointers that keep
// groups and devices apart in the stream's shared-object table.
#include "config/ProjectSchema.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_ObjectStream.h"
#include "core/DYX_String.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsProjectRecord.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/ConfigGroup.h"
#include "config/ConfigHost.h"
#include "config/ParameterValue.h"

// Value types go to files and into the checksum as raw memory: no padding anywhere.
static_assert(sizeof(bool) == 1);
static_assert(sizeof(CanOpenDevice::myDownloadSlaveAssigmentFlags) == 128);
static_assert(sizeof(CanOpenDevice::myDownloadConciseDcfFlags) == 128);
static_assert(sizeof(DYX_StaticString<32>) == 64 && sizeof(DYX_StaticString<128>) == 256 &&
              sizeof(DYX_StaticString<512>) == 1024 && sizeof(DYX_StaticAsciiString<64>) == 64);
static_assert(sizeof(CanOpenDeviceType) == 4);
static_assert(sizeof(ConfigGroup) == 64);

namespace {

constexpr int32_t kTagObjectFollows = -2;

// ---- registration tables ----

struct ValueTypeRow {
  const char* myName;
  int32_t mySize;
};
// The two settings enumerations are stored as 4-byte numbers like CanOpenDeviceType.
constexpr ValueTypeRow kValueTypes[] = {
    {"bool [128]", 128},
    {"CanOpenDeviceType", 4},
    {"EdsCatalogShowProfileType", 4},
    {"DownloadOptionsType", 4},
};

struct MemberRow {
  const char* myType;
  const char* myName;
  int32_t myOffset;
  int32_t myFlags;
};

bool AddMembers(DYX_ReflectionClassType* type, const MemberRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!type->AddMemberOfType(rows[i].myType, rows[i].myName, rows[i].myOffset, rows[i].myFlags)) return false;
  return true;
}

template <size_t N>
bool AddMembers(DYX_ReflectionClassType* type, const MemberRow (&rows)[N]) {
  return AddMembers(type, rows, N);
}

constexpr int32_t kAll = DYX_REFLECT_EVERY_CONTEXT;

// CanOpenConfig is polymorphic (it is an EdsProjectHost), which makes offsetof "conditionally
// supported"; g++ gives such a class fixed member offsets all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

constexpr MemberRow kGroupMembers[] = {
    {"DYX_StaticString<32>", "myName", int32_t(offsetof(ConfigGroup, myName)), kAll},
};

constexpr MemberRow kNameOverrideMembers[] = {
    {"unsigned int", "myObject.myId",
     int32_t(offsetof(ParameterNameOverride, myObject) + offsetof(ParameterObjectId, myId)), kAll},
    {"DYX_String", "myName", int32_t(offsetof(ParameterNameOverride, myName)), kAll},
};

constexpr MemberRow kIdentityMembers[] = {
    {"unsigned int", "myVendorId", int32_t(offsetof(EdsIdentityData, myVendorId)), kAll},
    {"unsigned int", "myProductCode", int32_t(offsetof(EdsIdentityData, myProductCode)), kAll},
    {"unsigned int", "myFirmwareRevision", int32_t(offsetof(EdsIdentityData, myFirmwareRevision)), kAll},
    {"unsigned int", "myMatchData.myMatchFlags",
     int32_t(offsetof(EdsIdentityData, myMatchData) + offsetof(EdsIdentityMatchData, myMatchFlags)), kAll},
    {"DYX_StaticAsciiString<64>", "myModuleName", int32_t(offsetof(EdsIdentityData, myModuleName)), kAll},
    {"DYX_StaticAsciiString<64>", "mySoftwareVer", int32_t(offsetof(EdsIdentityData, mySoftwareVer)), kAll},
};

// myOnlineState and myOnlineIdentityData describe the running network and are not stored.
constexpr MemberRow kDeviceMembers[] = {
    {"DYX_StaticString<32>", "myName", int32_t(offsetof(CanOpenDevice, myName)), kAll},
    {"unsigned int", "myNodeId", int32_t(offsetof(CanOpenDevice, myNodeId)), kAll},
    {"ConfigGroup *", "myGroup", int32_t(offsetof(CanOpenDevice, myGroup)), kAll},
    {"EdsIdentityData", "myIdentityData", int32_t(offsetof(CanOpenDevice, myIdentityData)), kAll},
    {"CanOpenDeviceType", "myDeviceType", int32_t(offsetof(CanOpenDevice, myDeviceType)), kAll},
    {"bool", "myDownloadNmtStartupConfigFlag", int32_t(offsetof(CanOpenDevice, myDownloadNmtStartupConfigFlag)),
     kAll},
    {"bool [128]", "myDownloadSlaveAssigmentFlags", int32_t(offsetof(CanOpenDevice, myDownloadSlaveAssigmentFlags)),
     kAll},
    {"bool [128]", "myDownloadConciseDcfFlags", int32_t(offsetof(CanOpenDevice, myDownloadConciseDcfFlags)), kAll},
    {"EdsFile * REFERENCE", "myEds", int32_t(offsetof(CanOpenDevice, myEds)), kAll},
    {"DYX_GrowingArray<ParameterValue *,256>", "myParamValues", int32_t(offsetof(CanOpenDevice, myParamValues)),
     kAll},
    {"DYX_GrowingArray<ParameterNameOverride *,64>", "myParameterNames",
     int32_t(offsetof(CanOpenDevice, myParameterNames)), kAll},
    {"DYX_GrowingArray<unsigned short,16>", "myLockedObjects", int32_t(offsetof(CanOpenDevice, myLockedObjects)),
     kAll},
    // The selection travels with undo and redo but is neither saved nor a change.
    {"bool", "mySelectedFlag", int32_t(offsetof(CanOpenDevice, mySelectedFlag)), kSelectedFlagFlags},
};

// Descriptions precede the nodes, whose references count in them, and groups precede the
// nodes, whose group pointers are then numbers into the shared-object table.
constexpr MemberRow kProjectMembers[] = {
    {"DYX_GrowingArray<EdsFile *,16>", "myProjectEdsFiles", int32_t(offsetof(CanOpenConfig, myProjectEdsFiles)),
     kProjectEdsFilesFlags},
    {"DYX_StaticString<32>", "myConfigName", int32_t(offsetof(CanOpenConfig, myConfigName)), kAll},
    {"DYX_GrowingArray<ConfigGroup *,16>", "myGroups", int32_t(offsetof(CanOpenConfig, myGroups)), kAll},
    {"DYX_GrowingArray<CanOpenDevice *,16>", "myNodes", int32_t(offsetof(CanOpenConfig, myNodes)), kAll},
    {"bool", "myPdoMappingChangeInProgressFlag", int32_t(offsetof(CanOpenConfig, myPdoMappingChangeInProgressFlag)),
     kAll},
};

#pragma GCC diagnostic pop

// A device from a stream starts as the reading constructor makes it.
void* NewDevice() { return new CanOpenDevice(); }  // class operator new: null when out of memory
void DeleteDevice(void* object) { CanOpenDevice::Delete(static_cast<CanOpenDevice*>(object)); }

DYX_ReflectionClassType* RegisterClassOf(const char* name, DYX_ReflectionNewFn newFn, DYX_ReflectionDeleteFn deleteFn) {
  auto* type = new (std::nothrow) DYX_ReflectionClassType(name, newFn, deleteFn);
  return DYX_KeepIfRegistered(type) ? type : nullptr;
}

ProjectSharedPointerType* RegisterSharedPointer(const char* name, DYX_ReflectionType* pointee, ProjectRootType* root,
                                                ProjectObjectKind kind) {
  auto* type = new (std::nothrow) ProjectSharedPointerType(name, pointee, root, kind);
  return DYX_KeepIfRegistered(type) ? type : nullptr;
}

// ---- checks of a project read ----

// Reports RIV_LOC_ERR_CFG_NOT_VALID with the key's text as detail (the key itself when the
// language table lacks it, so the reason is never lost).
bool FailProject(const char* key, const char16_t* arg1, const char16_t* arg2 = nullptr) {
  const char16_t* args[2] = {arg1, arg2};
  char16_t detail[256];
  bool formatted = false;
  {
    DYX_QuietScope quiet;  // a missing key is not the error being reported
    formatted = DYX_GlobalLocalization &&
                DYX_GlobalLocalization->FormatText(key, args, arg2 ? 2 : 1, detail, 256) != nullptr;
  }
  if (!formatted) {
    size_t i = 0;
    for (; key[i] && i < 255; ++i) detail[i] = char16_t(static_cast<unsigned char>(key[i]));
    detail[i] = 0;
  }
  DYX_SetFileError(RIV_LOC_ERR_CFG_NOT_VALID, detail, true);
  return false;
}

struct NumberText {
  explicit NumberText(uint32_t value) { DYX_FormatWide(myText, 16, u"%u", value); }
  char16_t myText[16] = {};
};

bool FailNodeList(const char16_t* list, uint32_t nodeId) {
  return FailProject("LOC_ERROR_PROJECT_NODE_LIST_DAMAGED", list, NumberText(nodeId).myText);
}

// A stored bool is one raw byte; any value but 0 and 1 would be an invalid bool once read,
// so a damaged byte 0x02 becomes true.
void NormaliseBools(bool* flags, size_t count) {
  auto* bytes = reinterpret_cast<unsigned char*>(flags);
  for (size_t i = 0; i < count; ++i) bytes[i] = bytes[i] ? 1 : 0;
}

// Fixed texts are stored raw: a damaged one may lack its zero, which the last unit restores.
template <int N>
void Terminate(DYX_StaticString<N>* text) {
  text->myText[N - 1] = 0;
}
template <int N>
void Terminate(DYX_StaticAsciiString<N>* text) {
  text->myText[N - 1] = 0;
}

void NormaliseDevice(CanOpenDevice* device) {
  Terminate(&device->myName);
  Terminate(&device->myIdentityData.myModuleName);
  Terminate(&device->myIdentityData.mySoftwareVer);
  NormaliseBools(&device->myDownloadNmtStartupConfigFlag, 1);
  NormaliseBools(device->myDownloadSlaveAssigmentFlags, 128);
  NormaliseBools(device->myDownloadConciseDcfFlags, 128);
  NormaliseBools(&device->mySelectedFlag, 1);
}

void NormaliseProject(CanOpenConfig* project) {
  Terminate(&project->myConfigName);
  NormaliseBools(&project->myPdoMappingChangeInProgressFlag, 1);
  for (ConfigGroup* group : project->myGroups)
    if (group) Terminate(&group->myName);
  for (CanOpenDevice* device : project->myNodes)
    if (device) NormaliseDevice(device);
}

// Pointer lists are searched through a sorted copy, so that a hostile stream of a million
// entries costs n log n and not n squared. Out of memory only means the linear search.
template <typename T>
struct PointerIndex {
  template <int N>
  explicit PointerIndex(const DYX_GrowingArray<T*, N>& list) {
    DYX_QuietScope quiet;
    if (!mySorted.SetSize(list.myCount) || !mySeen.SetSize(list.myCount)) return;
    std::copy(list.myItems, list.myItems + list.myCount, mySorted.myItems);
    std::sort(mySorted.myItems, mySorted.myItems + mySorted.myCount, std::less<T*>());
    myReady = true;
  }
  // The slot of item in the sorted copy, or -1.
  int32_t Find(T* item) const {
    T** end = mySorted.myItems + mySorted.myCount;
    T** at = std::lower_bound(mySorted.myItems, end, item, std::less<T*>());
    return at != end && *at == item ? int32_t(at - mySorted.myItems) : -1;
  }

  DYX_GrowingArray<T*, 64> mySorted;
  DYX_GrowingArray<uint8_t, 64> mySeen;  // per sorted slot: met in the list walk
  bool myReady = false;
};

// Removes every later copy of a pointer (the lists own their elements: one slot each).
// True when there was none.
template <typename T, int N>
bool DropRepeatedPointers(DYX_GrowingArray<T*, N>* list) {
  PointerIndex<T> index(*list);
  bool clean = true;
  int32_t kept = 0;
  for (int32_t i = 0; i < list->myCount; ++i) {
    T* item = list->myItems[i];
    bool repeated = false;
    if (item && index.myReady) {
      int32_t at = index.Find(item);
      repeated = index.mySeen[at] != 0;
      index.mySeen.myItems[at] = 1;
    } else if (item) {
      for (int32_t j = 0; j < kept && !repeated; ++j) repeated = list->myItems[j] == item;
    }
    if (repeated) {
      clean = false;
      continue;
    }
    list->myItems[kept++] = item;
  }
  // Pointer slots need no destruction: the count is cut in place, without reallocating.
  list->myCount = kept;
  return clean;
}

// Appends to list each object of kind that the stream made and the list does not hold, so
// that clearing the project frees it; drop frees one that cannot be appended. True when
// there was none.
template <typename T, int N, typename Drop>
bool AdoptUnlisted(DYX_GrowingArray<T*, N>* list, const ProjectRootType& root, DYX_ReflectionRegistry* registry,
                   ProjectObjectKind kind, Drop drop) {
  PointerIndex<T> index(*list);
  bool clean = true;
  int32_t count = std::min(root.myStreamKinds.myCount, registry->myStreamObjects.myCount);
  for (int32_t i = 0; i < count; ++i) {
    if (root.myStreamKinds[i] != kind) continue;
    T* object = static_cast<T*>(registry->myStreamObjects[i]);
    if (index.myReady ? index.Find(object) >= 0 : list->IndexOf(object) >= 0) continue;
    clean = false;
    if (!list->Append(object)) drop(object);
  }
  return clean;
}

template <typename T, int N>
bool HasNull(const DYX_GrowingArray<T*, N>& list) {
  for (const T* item : list)
    if (!item) return true;
  return false;
}

// Lists keyed by their leading signed 32-bit word (values and name overrides) are searched by
// bisection: an unsorted stored list is put in order, two entries of one key are damage.
template <typename T, int N>
bool SortKeyedList(DYX_GrowingArray<T*, N>* list) {
  auto key = [](const T* e) {
    int32_t k;
    std::memcpy(&k, static_cast<const void*>(e), sizeof k);
    return k;
  };
  T** begin = list->myItems;
  T** end = list->myItems + list->myCount;
  auto less = [&](const T* a, const T* b) { return key(a) < key(b); };
  if (!std::is_sorted(begin, end, less)) std::stable_sort(begin, end, less);
  return std::adjacent_find(begin, end, [&](const T* a, const T* b) { return key(a) == key(b); }) == end;
}

bool CheckDeviceLists(CanOpenDevice* device) {
  if (HasNull(device->myParamValues) || !SortKeyedList(&device->myParamValues))
    return FailNodeList(u"myParamValues", device->myNodeId);
  if (HasNull(device->myParameterNames) || !SortKeyedList(&device->myParameterNames))
    return FailNodeList(u"myParameterNames", device->myNodeId);
  unsigned short* begin = device->myLockedObjects.myItems;
  unsigned short* end = begin + device->myLockedObjects.myCount;
  if (!std::is_sorted(begin, end)) std::sort(begin, end);
  if (std::adjacent_find(begin, end) != end) return FailNodeList(u"myLockedObjects", device->myNodeId);
  return true;
}

// Node ids index 128-entry tables (the managers' per-slave flags and entries, the network
// status table), so a stored id outside 1..127 or used twice is refused before anything
// looks one up: id 0 and 128 both fail here.
bool CheckNodeIds(CanOpenConfig* project) {
  bool seen[kLastNodeId + 1] = {};
  for (const CanOpenDevice* device : project->myNodes) {
    uint32_t id = device->myNodeId;
    if (!IsValidNodeId(id)) return FailProject("LOC_ERROR_PROJECT_NODE_ID_RANGE", NumberText(id).myText);
    if (seen[id]) return FailProject("LOC_ERROR_PROJECT_NODE_ID_REPEATED", NumberText(id).myText);
    seen[id] = true;
  }
  // FindNodeSlot bisects: the list is put in id order when the file had it otherwise.
  CanOpenDevice** begin = project->myNodes.myItems;
  CanOpenDevice** end = begin + project->myNodes.myCount;
  auto byId = [](const CanOpenDevice* a, const CanOpenDevice* b) { return a->myNodeId < b->myNodeId; };
  if (!std::is_sorted(begin, end, byId)) std::sort(begin, end, byId);
  return true;
}

// A null description (16 zero bytes in the file) or one stored twice (both copies equal to
// one repository description) stands for nothing: the list keeps each description once.
void CompactProjectEdsFiles(CanOpenConfig* project) {
  DYX_GrowingArray<EdsFile*, 16>& list = project->myProjectEdsFiles;
  int32_t kept = 0;
  for (EdsFile* eds : list)
    if (eds) list.myItems[kept++] = eds;
  list.myCount = kept;  // pointer slots: cut in place
  DropRepeatedPointers(&list);
}

}  // namespace

// ---- ProjectStreamHost ----

bool ProjectStreamHost::AdoptOutsideEds(EdsFile* eds) {
  if (!myProject) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  return myProject->AdoptOutsideEds(eds);
}

DYX_GrowingArray<EdsFile*, 16>* ProjectStreamHost::ProjectEdsFiles() {
  return myProject ? myProject->ProjectEdsFiles() : nullptr;
}

bool ProjectStreamHost::IsOutsideEds(const EdsFile* eds) { return myProject && myProject->IsOutsideEds(eds); }

// ---- ProjectRootType ----

ProjectRootType::ProjectRootType() : DYX_ReflectionClassType("RIV_Config") {}

bool ProjectRootType::IsStreamObjectOfKind(int32_t index, ProjectObjectKind kind) const {
  return index >= 0 && index < myStreamKinds.myCount && myStreamKinds[index] == kind;
}

bool ProjectRootType::RecordStreamObject(int32_t index, ProjectObjectKind kind) {
  if (index < 0) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (index >= myStreamKinds.myCount && !myStreamKinds.SetSize(index + 1)) return false;
  myStreamKinds.myItems[index] = kind;
  return true;
}

bool ProjectRootType::Write(DYX_BinaryStream* stream, const void* object) {
  auto* project = const_cast<CanOpenConfig*>(static_cast<const CanOpenConfig*>(object));
  // Only a project file carries the descriptions (an undo snapshot refers to them), and it
  // must carry every one a node uses: a node whose description the list lacks would be
  // written without it.
  bool file = (DYX_ReflectionContextMask & DYX_REFLECT_FILE) != 0;
  if (file && !project->UpdateProjectEdsFiles()) return false;
  CanOpenConfig* previous = myHost.myProject;
  myHost.myProject = project;
  if (file && myEdsFileType) myEdsFileType->BeginFile();
  bool ok = DYX_ReflectionClassType::Write(stream, object);
  if (file && myEdsFileType) myEdsFileType->EndFile();
  myHost.myProject = previous;
  return ok;
}

bool ProjectRootType::Visit(const void* object, DYX_ReflectionVisitor visitor) {
  CanOpenConfig* previous = myHost.myProject;
  myHost.myProject = const_cast<CanOpenConfig*>(static_cast<const CanOpenConfig*>(object));
  bool ok = DYX_ReflectionClassType::Visit(object, visitor);
  myHost.myProject = previous;
  return ok;
}

// ---- ProjectEdsFileType ----

struct ProjectEdsFileType::Record {
  Record() = default;
  ~Record() { DYX_Free(myBytes); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  // What the kept bytes were written from.
  bool Is(const EdsFile& eds, uint32_t dictionaryAdler32) const {
    const EdsCompressedText& text = eds.myCompressedText;
    return myEds == &eds && myDictionary == eds.myDictionary && myDictionarySize == eds.myDictionarySize &&
           myDictionaryAdler32 == dictionaryAdler32 && myTextAdler32 == text.myAdler32 &&
           myTextSize == text.myTextSize && myPackedTextSize == text.myPackedSize &&
           DYX_WCompare(myBaseName.Str(), text.myBaseName.Str()) == 0;
  }

  const EdsFile* myEds = nullptr;
  const uint8_t* myDictionary = nullptr;
  uint32_t myDictionarySize = 0;
  uint32_t myDictionaryAdler32 = 0;
  uint32_t myTextAdler32 = 0;
  uint32_t myTextSize = 0;
  uint32_t myPackedTextSize = 0;
  DYX_String myBaseName;
  uint8_t* myBytes = nullptr;   // what EdsFileReflection::Write writes (DYX_Alloc, owned)
  uint32_t mySize = 0;
  uint32_t myGeneration = 0;    // the project file that wrote it last
};

ProjectEdsFileType::~ProjectEdsFileType() { myRecords.DeleteAll(); }

ProjectEdsFileType::Record* ProjectEdsFileType::Find(const EdsFile& eds, uint32_t dictionaryAdler32) {
  for (Record* record : myRecords)
    if (record->Is(eds, dictionaryAdler32)) return record;
  return nullptr;
}

bool ProjectEdsFileType::Write(DYX_BinaryStream* stream, const void* object) {
  const EdsFile* eds;
  std::memcpy(&eds, object, sizeof eds);
  if (!eds || !(DYX_ReflectionContextMask & DYX_REFLECT_FILE)) return EdsFileReflection::Write(stream, object);
  uint32_t dictionaryAdler32 = uint32_t(
      adler32(adler32(0, nullptr, 0), eds->myDictionary, eds->myDictionary ? uInt(eds->myDictionarySize) : 0));
  if (Record* kept = Find(*eds, dictionaryAdler32)) {
    kept->myGeneration = myGeneration;
    return stream->Write(kept->mySize, kept->myBytes);
  }
  // Written once into memory, kept, then copied into the stream. Without memory for the
  // copy the record is written straight away and not kept.
  uint32_t size = 0;
  uint8_t* bytes = nullptr;
  bool written;
  {
    DYX_QuietScope quiet;
    DYX_BinaryStream memory;
    written = memory.OpenMemory(DYX_STREAM_WRITE, &size, &bytes) && EdsFileReflection::Write(&memory, object) &&
              memory.Close();
  }
  auto* record = written ? new (std::nothrow) Record() : nullptr;
  if (!record || !record->myBaseName.Assign(eds->myCompressedText.myBaseName.Str()) || !myRecords.Append(record)) {
    delete record;
    DYX_Free(bytes);
    return EdsFileReflection::Write(stream, object);
  }
  record->myEds = eds;
  record->myDictionary = eds->myDictionary;
  record->myDictionarySize = eds->myDictionarySize;
  record->myDictionaryAdler32 = dictionaryAdler32;
  record->myTextAdler32 = eds->myCompressedText.myAdler32;
  record->myTextSize = eds->myCompressedText.myTextSize;
  record->myPackedTextSize = eds->myCompressedText.myPackedSize;
  record->myBytes = bytes;
  record->mySize = size;
  record->myGeneration = myGeneration;
  return stream->Write(size, bytes);
}

void ProjectEdsFileType::EndFile() {
  int32_t kept = 0;
  for (Record* record : myRecords) {
    if (record->myGeneration == myGeneration)
      myRecords.myItems[kept++] = record;
    else
      delete record;
  }
  myRecords.myCount = kept;  // pointer slots: cut in place
}

namespace {

// After a read, successful or not, every group and device the stream made is held by exactly
// one slot of the project's lists, so that clearing the project frees each once: an object
// named twice loses its later slots, and a group that only a device named (not in myGroups)
// joins myGroups. The name of the first list that needed repair, or null.
const char16_t* SecureOwnership(CanOpenConfig* project, const ProjectRootType& root) {
  const char16_t* damaged = nullptr;
  if (!DropRepeatedPointers(&project->myGroups)) damaged = u"myGroups";
  if (!DropRepeatedPointers(&project->myNodes) && !damaged) damaged = u"myNodes";
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  if (!registry) return damaged;
  auto dropGroup = [project](ConfigGroup* group) {
    // Out of memory: the group goes now, and no device may keep pointing at it.
    for (CanOpenDevice* device : project->myNodes)
      if (device && device->myGroup == group) device->myGroup = nullptr;
    delete group;
  };
  if (!AdoptUnlisted(&project->myGroups, root, registry, PROJECT_OBJECT_GROUP, dropGroup) && !damaged)
    damaged = u"myGroups";
  if (!AdoptUnlisted(&project->myNodes, root, registry, PROJECT_OBJECT_DEVICE, CanOpenDevice::Delete) && !damaged)
    damaged = u"myNodes";
  return damaged;
}

// Stored values that contradict their descriptions go (the defaults apply) and are reported
// once: a project file written by another program or damaged could otherwise store a
// one-byte COB-ID, or a value for the read-only device type that every reader then takes.
void DropRefusedValues(CanOpenConfig* project, ProjectRootType* root) {
  DYX_QuietScope quiet;  // the lookups of absent objects are expected
  uint32_t dropped = 0, firstNode = 0, firstKey = 0;
  for (CanOpenDevice* device : project->myNodes) {
    uint32_t key = 0;
    uint32_t count = device->DropRefusedValues(&key);
    if (count && !dropped) {
      firstNode = device->myNodeId;
      firstKey = key;
    }
    dropped += count;
  }
  root->myDroppedValueCount = dropped;
  if (!dropped || !root->myReadLog || !DYX_GlobalLocalization) return;
  char16_t count[16], node[16], position[24], line[512];
  DYX_FormatWide(count, 16, u"%u", dropped);
  DYX_FormatWide(node, 16, u"%u", firstNode);
  DYX_FormatWide(position, 24, u"[%X,%02X]", ParameterKeyIndex(firstKey), ParameterKeySubIndex(firstKey));
  const char16_t* args[3] = {count, node, position};
  if (DYX_GlobalLocalization->FormatText("LOC_ERROR_PROJECT_VALUES_DROPPED", args, 3, line, 512))
    root->myReadLog->Log(line);
}

// Nodes whose stored description position named no description of the file open without
// one: reported once, with how many and the first of them.
void ReportMissingDescriptions(CanOpenConfig* project, ProjectRootType* root,
                               const DYX_GrowingArray<const void*, 16>& unresolved) {
  uint32_t missing = 0;
  const CanOpenDevice* first = nullptr;
  for (const CanOpenDevice* device : project->myNodes) {
    if (unresolved.IndexOf(static_cast<const void*>(&device->myEds)) < 0) continue;
    if (!missing++) first = device;
  }
  root->myMissingDescriptionCount = missing;
  if (!missing || !root->myReadLog || !DYX_GlobalLocalization) return;
  DYX_QuietScope quiet;  // a report that cannot be formatted fails nothing
  char16_t count[16], node[16], line[512];
  DYX_FormatWide(count, 16, u"%u", missing);
  DYX_FormatWide(node, 16, u"%u", first->myNodeId);
  const char16_t* args[3] = {count, node, first->myName.Text()};
  if (DYX_GlobalLocalization->FormatText("LOC_ERROR_PROJECT_DESCRIPTION_MISSING", args, 3, line, 512))
    root->myReadLog->Log(line);
}

// Older project files hold an unnamed project's name as the word of kUntitledProjectKey in
// the language of the save ("Untitled"): the project reads back as unnamed, whatever
// language is loaded now. Files written now keep no name empty.
void ForgetUntitledWord(CanOpenConfig* project, ConfigHost* host) {
  const char16_t* name = project->myConfigName.Text();
  if (!name[0]) return;
  std::vector<std::u16string> words;
  if (host) words = host->UntitledWords();
  {
    DYX_QuietScope quiet;  // a table without the key has no word for it
    words.emplace_back(DYX_GetText(kUntitledProjectKey));
  }
  for (const std::u16string& word : words) {
    if (word.empty() || word != name) continue;
    project->myConfigName.Assign(nullptr);
    return;
  }
}

bool CheckProject(CanOpenConfig* project) {
  if (HasNull(project->myGroups))
    return FailProject("LOC_ERROR_PROJECT_LIST_DAMAGED", u"myGroups");
  if (HasNull(project->myNodes))
    return FailProject("LOC_ERROR_PROJECT_LIST_DAMAGED", u"myNodes");
  if (!CheckNodeIds(project)) return false;
  for (CanOpenDevice* device : project->myNodes)
    if (!CheckDeviceLists(device)) return false;
  CompactProjectEdsFiles(project);
  return true;
}

}  // namespace

bool ProjectRootType::Read(DYX_BinaryStream* stream, void* object) {
  auto* project = static_cast<CanOpenConfig*>(object);
  CanOpenConfig* previous = myHost.myProject;
  myHost.myProject = project;
  myStreamKinds.Clear();
  if (myReferenceType) myReferenceType->myUnresolved.Clear();
  myReading = true;
  bool ok = DYX_ReflectionClassType::Read(stream, object);
  myReading = false;
  // Ownership first, whatever the outcome: the caller clears the project after a failure.
  const char16_t* damaged = SecureOwnership(project, *this);
  myStreamKinds.Clear();
  myHost.myProject = previous;
  NormaliseProject(project);
  if (!ok) return false;
  if (damaged) return FailProject("LOC_ERROR_PROJECT_LIST_DAMAGED", damaged);
  if (!CheckProject(project)) return false;
  myDroppedValueCount = 0;
  myMissingDescriptionCount = 0;
  // An undo snapshot holds what this program stored itself, but not the description list,
  // which the project kept from before: it follows the nodes of the snapshot.
  if (DYX_ReflectionContextMask & DYX_REFLECT_UNDO) return project->UpdateProjectEdsFiles();
  if (!(DYX_ReflectionContextMask & DYX_REFLECT_FILE)) return true;
  if (myReferenceType) ReportMissingDescriptions(project, this, myReferenceType->myUnresolved);
  DropRefusedValues(project, this);
  ForgetUntitledWord(project, myReadLog);
  return true;
}

// ---- ProjectSharedPointerType ----

ProjectSharedPointerType::ProjectSharedPointerType(const char* name, DYX_ReflectionType* pointee,
                                                   ProjectRootType* root, ProjectObjectKind kind)
    : DYX_ReflectionPtrToType(name, pointee, false), myRoot(root), myKind(kind) {}

bool ProjectSharedPointerType::Read(DYX_BinaryStream* stream, void* object) {
  // The tag is looked at ahead; the base reads it again (a short stream fails there).
  bool haveTag = stream->Remaining() >= 4;
  int32_t tag = haveTag ? int32_t(DYX_ReadLe32(stream->Data() + stream->Position())) : 0;
  bool reading = myRoot && myRoot->myReading;
  if (haveTag && tag >= 0 && !(reading && myRoot->IsStreamObjectOfKind(tag, myKind))) {
    DYX_ReportError(RIV_LOC_ERR_FAILED_TO_READ_FILE);
    return false;
  }
  if (!DYX_ReflectionPtrToType::Read(stream, object)) return false;
  if (!haveTag || tag != kTagObjectFollows || !reading) return true;
  // The new object joined the shared table last.
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  if (registry && myRoot->RecordStreamObject(registry->myStreamObjects.myCount - 1, myKind)) return true;
  // Unrecorded, the ownership repair could not account for it: it goes now.
  void* made;
  std::memcpy(&made, object, sizeof made);
  std::memset(object, 0, sizeof made);
  myPointee->DeleteInstance(made);
  return false;
}

bool ProjectSharedPointerType::Visit(const void* object, DYX_ReflectionVisitor visitor) {
  const CanOpenConfig* project = myRoot ? myRoot->myHost.myProject : nullptr;
  if (myKind == PROJECT_OBJECT_GROUP && project) {
    ConfigGroup* group;
    std::memcpy(&group, object, sizeof group);
    int32_t at = group ? project->myGroups.IndexOf(group) : -1;
    uint8_t place[4];
    DYX_WriteLe32(place, uint32_t(at));
    if (!visitor(place, int32_t(sizeof place), this)) return false;
  }
  return DYX_ReflectionPtrToType::Visit(object, visitor);
}

// ---- registration ----

bool RegisterConfigValueTypes() {
  if (!DYX_RegisterStaticStringTypes()) return false;
  for (const ValueTypeRow& row : kValueTypes)
    if (!DYX_RegisterValueType(row.myName, row.mySize)) return false;
  return true;
}

ProjectRootType* CreateProjectRootType() {
  auto* root = new (std::nothrow) ProjectRootType();
  return DYX_KeepIfRegistered(root) ? root : nullptr;
}

bool RegisterProjectTypes(ProjectRootType* root) {
  if (!root) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (!RegisterParameterValueType()) return false;
  if (!DYX_RegisterPointerType("ParameterValue *", "ParameterValue", true)) return false;
  // "EdsFile *" keeps the records of the last project file; its references are EdsFileReferenceReflection's.
  auto* edsFile = new (std::nothrow) ProjectEdsFileType("EdsFile *", &root->myHost);
  if (!DYX_KeepIfRegistered(edsFile)) return false;
  root->myEdsFileType = edsFile;
  auto* reference = new (std::nothrow) EdsFileReferenceReflection("EdsFile * REFERENCE", &root->myHost);
  if (!DYX_KeepIfRegistered(reference)) return false;
  root->myReferenceType = reference;

  DYX_ReflectionClassType* group =
      RegisterClassOf("ConfigGroup", DYX_ReflectionNew<ConfigGroup>, DYX_ReflectionDelete<ConfigGroup>);
  if (!group || !AddMembers(group, kGroupMembers)) return false;
  if (!RegisterSharedPointer("ConfigGroup *", group, root, PROJECT_OBJECT_GROUP)) return false;
  if (!DYX_RegisterGrowingArrayType<ConfigGroup*, 16>("ConfigGroup *")) return false;

  DYX_ReflectionClassType* name = RegisterClassOf("ParameterNameOverride", DYX_ReflectionNew<ParameterNameOverride>,
                                                DYX_ReflectionDelete<ParameterNameOverride>);
  if (!name || !AddMembers(name, kNameOverrideMembers)) return false;
  if (!DYX_RegisterPointerType("ParameterNameOverride *", "ParameterNameOverride", true)) return false;
  if (!DYX_RegisterGrowingArrayType<ParameterValue*, 256>("ParameterValue *")) return false;
  if (!DYX_RegisterGrowingArrayType<ParameterNameOverride*, 64>("ParameterNameOverride *")) return false;
  if (!DYX_RegisterGrowingArrayType<unsigned short, 16>("unsigned short")) return false;

  // Only ever a member of a device: no factory.
  DYX_ReflectionClassType* identity = RegisterClassOf("EdsIdentityData", nullptr, nullptr);
  if (!identity || !AddMembers(identity, kIdentityMembers)) return false;

  DYX_ReflectionClassType* device = RegisterClassOf("CanOpenDevice", NewDevice, DeleteDevice);
  if (!device || !AddMembers(device, kDeviceMembers)) return false;
  if (!RegisterSharedPointer("CanOpenDevice *", device, root, PROJECT_OBJECT_DEVICE)) return false;
  if (!DYX_RegisterGrowingArrayType<EdsFile*, 16>("EdsFile *")) return false;
  if (!DYX_RegisterGrowingArrayType<CanOpenDevice*, 16>("CanOpenDevice *")) return false;

  return AddMembers(root, kProjectMembers);
}

ProjectRootType* RegisterProjectSchema() {
  if (!RegisterConfigValueTypes()) return nullptr;
  ProjectRootType* root = CreateProjectRootType();
  if (!root || !RegisterProjectTypes(root)) return nullptr;
  return root;
}

// ---- project streams ----

bool WriteProjectObject(uint32_t bits, DYX_BinaryStream* stream, const CanOpenConfig* project) {
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  DYX_ReflectionType* type = DYX_FindType(registry, "RIV_Config", false);
  if (!type) return false;
  return DYX_Serialize(bits, stream, registry, project, type);
}

bool ReadProjectObject(uint32_t bits, DYX_BinaryStream* stream, CanOpenConfig* project) {
  bool snapshot = (bits & DYX_REFLECT_UNDO) != 0;
  // A snapshot carries no descriptions: the ones the restored nodes point at stay alive.
  project->Clear(snapshot);
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  DYX_ReflectionType* type = DYX_FindType(registry, "RIV_Config", false);
  if (type && DYX_Deserialize(bits, stream, registry, project, type)) return true;
  // Keep the reason across the clearing, which may record errors of its own.
  uint32_t code = DYX_GetLastError();
  DYX_StaticString<256> text = DYX_GetLastErrorText();
  project->Clear(false);
  DYX_SetLastError(code, text.myText);
  return false;
}
