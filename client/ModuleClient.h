// ModuleClient: the manager module's command protocol over one connection: the
// request/reply transaction, the Line Listener's log commands, segmented SDO download and
// upload, the presence scan and the identity reads. Any thread; each call returns how it
// ended (ModuleResult) and sets no error of its own. The exchanges run on the plug-in's
// executor (ModuleConnection); the caller waits for each with its stop token, so a stop (a
// cancelled operation, a worker asked to end) ends the wait at once with Cancelled, and a
// transfer of many segments sends nothing more.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>

#include "client/ModuleConnection.h"
#include "client/ModuleResult.h"

// The node identity fields the status passes read, in this order: 0x1018 sub 1 to 3 as
// numbers, 0x1008 and 0x100A as texts.
enum ModuleIdentityField : uint32_t {
  ModuleIdentityVendor = 0,
  ModuleIdentityProduct = 1,
  ModuleIdentityRevision = 2,
  ModuleIdentityDeviceName = 3,
  ModuleIdentitySoftwareVersion = 4,
};
inline constexpr uint32_t kModuleIdentityFieldCount = 5;

// One identity field as read: a number, or a text of at most 63 characters, terminated.
struct ModuleIdentityValue {
  uint32_t myNumber = 0;
  char myText[64] = {};
};

// One identity field of one node, as a run of reads asks for it.
struct ModuleIdentityRead {
  uint8_t myNode = 0;
  uint32_t myField = 0;
};

class ModuleClient {
 public:
  // stop: every wait for an exchange ends at once with Cancelled when it is asked for (none:
  // never). watched: the client makes its exchanges back to back (an operation's), and looks
  // for a quick reply before its thread sleeps (ModuleConnection::Exchange). Without a
  // connection every call is NotConnected.
  explicit ModuleClient(std::shared_ptr<ModuleConnection> connection, std::stop_token stop = {}, bool watched = false);

  // One request and its reply. In: *replyLength = the room in reply; out: the bytes
  // received. Answered when the reply echoes the request's command word; otherwise how it
  // failed (the module's error, the node's abort, a malformed reply, the link's failure).
  // With a session, no other exchange comes between it and the session's others.
  ModuleResult Transaction(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t* replyLength,
                           const ModuleConnection::Session* session = nullptr) const;

  // ---- Line Listener ----
  ModuleResult StartLineLog(bool cyclic) const;
  ModuleResult GetLineLogStatus(bool* finished) const;
  // Reads the recorded traffic in segments, in one session: no other exchange comes between
  // them (the module keeps one read position). *buffer (DYX_Alloc) is the caller's
  // afterwards, also when the read fails part-way (the bytes collected so far); null after
  // running out of memory.
  ModuleResult ReadLineLog(uint32_t* byteCount, uint8_t** buffer) const;

  // ---- SDO ----
  // Writes (bitLength + 7) / 8 bytes in segments of at most 980; an object above 65535
  // bytes is TooLarge before anything is sent.
  ModuleResult SdoDownload(uint8_t nodeId, uint16_t index, uint8_t subIndex, const uint8_t* data,
                           uint32_t bitLength) const;
  // Reads an object in segments into *buffer, whose room is *sizeBits (rounded up to bytes).
  // Out: *sizeBits = the bits received (exactly expectedBits when one was given, else 8 x
  // bytes; another byte count is WrongSize). Without mayGrow an object that does not fit is
  // NoRoom; with it, *buffer (null or from DYX_Alloc) is replaced by a larger one (256 KiB
  // steps, at most 64 MiB) that the caller frees with DYX_Free.
  ModuleResult SdoUpload(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t** buffer, uint32_t* sizeBits,
                         uint32_t expectedBits, bool mayGrow) const;
  // Reads exactly bitLength bits into the caller's fixed buffer.
  ModuleResult ReadObjectValue(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint32_t bitLength,
                               uint8_t* buffer) const;

  // ---- Presence scan ----
  // Command 606 with the bitmap of the node ids to scan (room offered: 8 bytes, 32 in a
  // status pass); 607, *done from its flag; 608, found takes its bitmap (bit 127 cleared).
  ModuleResult ScanStart(const uint8_t* nodes, uint32_t replyRoom) const;
  ModuleResult ScanStatus(bool* done) const;
  ModuleResult ScanResult(uint8_t* found) const;

  // ---- Identity ----
  // Fields 0 to 2: 0x1018 sub 1 to 3 as exactly 32 bits; 3 and 4: 0x1008 and 0x100A as text
  // of any length up to 256 bytes, the first 63 characters (up to a zero byte) kept.
  ModuleResult ReadIdentityField(uint8_t nodeId, uint32_t field, ModuleIdentityValue* value) const;
  // The reads (count of them) made one after the other and handed over at once, with no
  // other exchange between them (a status pass reads the known fields of several nodes so):
  // values[i] and results[i] as ReadIdentityField gives them for reads[i]. A read the module
  // does not answer ends the run: the reads after it are not sent (NotConnected). Returns
  // Answered, or how the run ended.
  ModuleResult ReadIdentityFields(const ModuleIdentityRead* reads, size_t count, ModuleIdentityValue* values,
                                  ModuleResult* results) const;
  // The object and sub-index an identity field is read from.
  static void IdentityObject(uint32_t field, uint16_t* index, uint8_t* subIndex);

  const std::shared_ptr<ModuleConnection>& Connection() const { return myConnection; }
  const std::stop_token& StopToken() const { return myStop; }

 private:
  // A fixed-length reply: Malformed when it is not exactly expectedLength bytes.
  ModuleResult FixedExchange(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t room,
                             uint32_t expectedLength) const;
  // A bare command whose 3-byte reply carries a flag at offset 2 (log status, scan status).
  ModuleResult StatusExchange(uint16_t command, uint32_t room, bool* done) const;
  ModuleResult SdoDownloadSegments(uint8_t nodeId, uint16_t index, uint8_t subIndex, const uint8_t* data,
                                   uint32_t byteCount) const;
  // The upload request (6 bytes) of an object.
  static void UploadRequest(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t* request);
  // SdoUpload and ReadIdentityField with the first segment's reply already come (first; null:
  // asked for here).
  ModuleResult SdoUploadFrom(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t** buffer, uint32_t* sizeBits,
                             uint32_t expectedBits, bool mayGrow, const ModuleConnection::Request* first) const;
  ModuleResult ReadIdentityFieldFrom(uint8_t nodeId, uint32_t field, ModuleIdentityValue* value,
                                     const ModuleConnection::Request* first) const;
  bool IsStopped() const { return myStop.stop_requested(); }

  std::shared_ptr<ModuleConnection> myConnection;
  std::stop_token myStop;
  bool myWatched;
};
