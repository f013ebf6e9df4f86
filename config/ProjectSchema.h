// ProjectSchema: the persistent types of the project model on the reflection registry:
// which classes and members a project file, an undo snapshot and the change checksum
// carry, and the checks a project read from a stream must pass before anything uses it.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_Reflection.h"
#include "eds/EdsProjectRecord.h"
#include "eds/EdsRepository.h"  // EdsProjectHost

class CanOpenConfig;
class ConfigHost;
class DYX_BinaryStream;
class EdsFile;

// Stream flags of the two members that do not take part in every stream.
inline constexpr int32_t kProjectEdsFilesFlags = DYX_REFLECT_FILE;  // descriptions: files only
inline constexpr int32_t kSelectedFlagFlags = DYX_REFLECT_UNDO;     // selection: snapshots only

// The description host of the project being streamed: "EdsFile *" and
// "EdsFile * REFERENCE" report to it, and it passes on to whichever project the top-level
// call in progress reads or writes (none outside a call).
class ProjectStreamHost : public EdsProjectHost {
 public:
  bool AdoptOutsideEds(EdsFile* eds) override;
  DYX_GrowingArray<EdsFile*, 16>* ProjectEdsFiles() override;
  bool IsOutsideEds(const EdsFile* eds) override;

  CanOpenConfig* myProject = nullptr;  // not owned; set for one top-level call
};

// "EdsFile *" of the project: writes each description's record as EdsFileReflection does,
// and keeps the bytes of the records of the last project file written, so that the next save
// does not compress every description again (a description's record is most of a save's
// work). A description counts as the one kept while its address, its dictionary (address,
// size and Adler-32) and its text (base name, size and Adler-32) stay the same; a record not
// written by the last project file is dropped. Reading is EdsFileReflection's.
class ProjectEdsFileType : public EdsFileReflection {
 public:
  ProjectEdsFileType(const char* name, EdsProjectHost* host) : EdsFileReflection(name, host) {}
  ~ProjectEdsFileType() override;

  bool Write(DYX_BinaryStream* stream, const void* object) override;
  // Around the writing of one project file.
  void BeginFile() { ++myGeneration; }
  void EndFile();

 private:
  struct Record;
  // The kept record of a description, or null.
  Record* Find(const EdsFile& eds, uint32_t dictionaryAdler32);

  DYX_GrowingArray<Record*, 16> myRecords;  // owned
  uint32_t myGeneration = 0;                // project files begun so far
};

// What a shared-table entry of the stream in progress was made as.
enum ProjectObjectKind : uint8_t {
  PROJECT_OBJECT_UNKNOWN = 0,
  PROJECT_OBJECT_GROUP = 1,
  PROJECT_OBJECT_DEVICE = 2,
};

// "RIV_Config": the project root, a CanOpenConfig. Reading and writing set the stream host's
// project; a read is followed by the ownership repair and the checks of the project read
// (node ids 1 to 127 and unique, lists whole and in order), and fails with
// RIV_LOC_ERR_CFG_NOT_VALID and a detail when they do not hold. A project file read then
// drops the stored values their descriptions refuse (CanOpenDevice::DropRefusedValues) and
// reports them with one line, "LOC_ERROR_PROJECT_VALUES_DROPPED" (%1 how many, %2 the first
// one's node, %3 its object as [index,sub-index]), in myReadLog; nodes whose description the
// file does not hold open without one and are reported with one line,
// "LOC_ERROR_PROJECT_DESCRIPTION_MISSING" (%1 how many, %2 the first one's node id, %3 its
// name). A project name the file holds as the word for an unnamed project in any language
// (ConfigHost::UntitledWords, and the loaded language's) reads as no name. An undo snapshot
// carries no description list: after one is read the list is built anew from the nodes. Before a project file is written the list is brought in line with the
// nodes, so that the file holds every description a node uses.
class ProjectRootType : public DYX_ReflectionClassType {
 public:
  ProjectRootType();

  bool Read(DYX_BinaryStream* stream, void* object) override;
  bool Write(DYX_BinaryStream* stream, const void* object) override;
  // The checksum pass, with the stream host's project set as for reading and writing.
  bool Visit(const void* object, DYX_ReflectionVisitor visitor) override;

  // Shared-table entries made by the project's shared pointers during a read.
  bool IsStreamObjectOfKind(int32_t index, ProjectObjectKind kind) const;
  bool RecordStreamObject(int32_t index, ProjectObjectKind kind);

  ProjectStreamHost myHost;                     // handed to the description types
  ProjectEdsFileType* myEdsFileType = nullptr;  // "EdsFile *" (the registry owns it)
  EdsFileReferenceReflection* myReferenceType = nullptr;  // "EdsFile * REFERENCE" (the registry owns it)
  // The log a project file read reports to (values it dropped and nodes it found without
  // their description, once each per read), and the host that knows the words of an unnamed
  // project; set by the application, may be null. Not owned.
  ConfigHost* myReadLog = nullptr;
  uint32_t myDroppedValueCount = 0;             // values the last project file read dropped
  uint32_t myMissingDescriptionCount = 0;       // its nodes whose description it did not hold
  DYX_GrowingArray<uint8_t, 256> myStreamKinds; // ProjectObjectKind per shared-table index
  bool myReading = false;                       // a project read is in progress
};

// A shared pointer of the project schema ("ConfigGroup *", "CanOpenDevice *"). The stream's
// shared-object table holds groups and devices alike, so a number is taken only when it
// names an object that this pointer type made in the same project read: a damaged stream
// cannot make a group pass for a device. Otherwise RIV_LOC_ERR_FAILED_TO_READ_FILE. A file
// stores a node's group as its place among the project's groups, so the checksum pass
// visits that place (u32, all ones for none) before the group: a node moved between two
// groups of one name is a change.
class ProjectSharedPointerType : public DYX_ReflectionPtrToType {
 public:
  ProjectSharedPointerType(const char* name, DYX_ReflectionType* pointee, ProjectRootType* root,
                           ProjectObjectKind kind);

  bool Read(DYX_BinaryStream* stream, void* object) override;
  bool Visit(const void* object, DYX_ReflectionVisitor visitor) override;

  ProjectRootType* myRoot = nullptr;  // not owned (the registry owns both)
  ProjectObjectKind myKind = PROJECT_OBJECT_UNKNOWN;
};

// Registers the value types of the project and settings members ("DYX_StaticString<32>",
// "<128>", "<512>", "DYX_StaticAsciiString<64>", "bool [128]", "CanOpenDeviceType",
// "EdsCatalogShowProfileType", "DownloadOptionsType"), each only when not registered yet.
bool RegisterConfigValueTypes();
// Creates and registers "RIV_Config". Null on failure (reported).
ProjectRootType* CreateProjectRootType();
// Registers the project's types (parameter values, descriptions, groups, name overrides,
// identities, devices and their pointer and array types) and adds the project members to
// root. The value types must be registered first. Runs once per registry; false on failure
// (reported).
bool RegisterProjectTypes(ProjectRootType* root);
// The whole project part in its order: value types, root, project types (the settings
// members, registered between the value types and the project types, are the application
// settings' own). Null on failure.
ProjectRootType* RegisterProjectSchema();

// The project as an object stream of "RIV_Config" (bits: DYX_REFLECT_FILE or
// DYX_REFLECT_UNDO).
bool WriteProjectObject(uint32_t bits, DYX_BinaryStream* stream, const CanOpenConfig* project);
// Clears the project (keeping its descriptions for a snapshot), reads it from the stream
// and checks it; any failure clears it fully again (a new, empty project) and returns false.
bool ReadProjectObject(uint32_t bits, DYX_BinaryStream* stream, CanOpenConfig* project);
