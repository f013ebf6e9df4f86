// OnlineJobs: what an online operation's worker takes with it. The GUI thread fills these
// from the project and the settings when the operation starts (node ids, object lists, the
// concise DCF bytes, the settings' values); the worker reads only them, never the project,
// which the GUI thread may change or free meanwhile (Delete, Undo, a status merge). What an
// upload read goes back the same way, as values, for the tick to store.
#pragma once

#include <cstdint>
#include <vector>

#include "core/DYX_Error.h"
#include "canopen/VeluntSettings.h"

class CanOpenConfig;

// The node ids of the project's managers in project order.
using ManagerIdList = std::vector<uint8_t>;
ManagerIdList ListManagerIds(const CanOpenConfig& project);

// ---- Download ----

struct DownloadNode {
  uint8_t myNodeId = 0;
  bool myManager = false;
  bool myHasEds = false;
  bool myHasRestore = false;        // the description has 0x1011 sub 1 ("load")
  bool myHasStore = false;          // the description has 0x1010 sub 1 ("save")
  bool myStoresDcfOf[128] = {};     // a manager: holds slave k's concise DCF in 0x1F22 sub k
  // The concise DCF as the node gets it when it was not restored to its defaults in this
  // download, and when it was (made only when defaults are left out and the node may be
  // restored; empty: myDcf).
  std::vector<uint8_t> myDcf;
  std::vector<uint8_t> myRestoredDcf;
  DYX_TakenError myDcfError;        // the writer failed: the download ends at this node
};

struct DownloadPlan {
  // The settings as they were when the download started.
  DownloadOptionsType myOption = DownloadToManager;
  bool myReset = false;
  uint32_t myBootTime = 0;
  DYX_TakenError myRefusal;         // the project may not be written (checked at the start)
  std::vector<DownloadNode> myNodes;           // project order
  std::vector<uint32_t> myManagers;            // positions in myNodes, project order
};

// ---- Upload ----

// One value to read: a plain variable, or a sub-object of an ARRAY or RECORD.
struct UploadEntry {
  uint32_t myPosition = 0;          // of a sub-object: its position in the object
  uint8_t mySubIndex = 0;
  bool myRefused = false;           // refused on upload (ObjFlags bit 1): never read
  bool myReadWrite = false;
  uint32_t myExpectedBits = 0;      // the data type's size; 0: any length
  uint32_t myBitLength = 0;         // the description's length of the value
  uint32_t myValueKind = 0;         // and its kind: what lengths the project takes
  bool myHasDefault = false;        // the description gives a default
};

struct UploadObject {
  uint16_t myIndex = 0;
  bool myStructured = false;
  std::vector<UploadEntry> myEntries;  // a variable: one; structured: by position, the looked-up ones
};

struct UploadNode {
  uint8_t myNodeId = 0;
  uint64_t myDescription = 0;            // the serial number of the description it had
  std::vector<UploadObject> myObjects;   // ascending index; objects refused on upload left out
};

struct UploadJob {
  uint32_t myTotal = 0;                  // the objects of every device's description
  std::vector<UploadNode> myNodes;
};

// A value read: stored as it stands, or (myDefault) the object goes back to its default.
struct UploadedValue {
  uint16_t myIndex = 0;
  uint8_t mySubIndex = 0;
  bool myDefault = false;
  uint32_t myBits = 0;
  std::vector<uint8_t> myBytes;
};

struct UploadedNode {
  uint8_t myNodeId = 0;
  uint64_t myDescription = 0;            // as in UploadNode
  std::vector<UploadedValue> myValues;   // in the order read
};
