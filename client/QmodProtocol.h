// QmodProtocol: the manager module's request/reply command protocol: the command words, the
// module's error codes, the byte layout of every request and reply (little-endian, no
// padding), and how a reply is judged.
#pragma once

#include <cstdint>

#include "client/ModuleResult.h"

// The u16 command word at offset 0 of every request, echoed at offset 0 of its reply.
enum QmodCommandType : uint16_t {
  QmodCommandLogStart = 8,         // start recording CAN traffic (Line Listener)
  QmodCommandLogStatus = 9,        // is the recording complete?
  QmodCommandLogRead = 10,         // read the recorded traffic, in segments
  QmodCommandSdoUpload = 604,      // read one object of a node, in segments
  QmodCommandSdoDownload = 605,    // write one object of a node, in segments
  QmodCommandScanStart = 606,      // start a presence scan of the given node ids
  QmodCommandScanStatus = 607,     // is the scan complete?
  QmodCommandScanResult = 608,     // the bitmap of the nodes found
};

// The u16 at offset 2 of an error reply, whose word is the command word | 0x8000.
enum QmodErrorType : uint16_t {
  QmodErrorNoDataAvail = 6,
  QmodErrorInvalidCommandLength = 7,
  QmodErrorLogAlreadyStarted = 8,
  QmodErrorFileSystemError = 10,
  QmodErrorInvalidState = 11,
  QmodErrorParameterOutOfRange = 12,
  QmodErrorInvalidOffset = 13,
  QmodErrorInvalidLength = 14,
  QmodErrorInvalidConfigurationInModule = 15,
  QmodErrorSdoHandlerBusy = 600,
  QmodErrorCommandQueueFull = 601,
  QmodErrorCopStackTimeout = 602,
  QmodErrorSdoAbort = 603,  // a u32 CiA 301 abort code follows at offset 4
};

inline constexpr uint16_t kQmodErrorReplyFlag = 0x8000;

// Reply room offered per command: log start and status, SDO download and a scan start 8
// bytes; scan status and result 32; log read and SDO upload 1024.
inline constexpr uint32_t kQmodSmallReplyRoom = 8;
inline constexpr uint32_t kQmodScanReplyRoom = 32;
inline constexpr uint32_t kQmodLargeReplyRoom = 1024;

// Request lengths.
inline constexpr uint32_t kQmodLogStartRequestBytes = 3;   // word, u8 cyclic flag
inline constexpr uint32_t kQmodBareRequestBytes = 2;       // the word alone (9, 10, 607, 608)
inline constexpr uint32_t kQmodSdoUploadRequestBytes = 6;  // word, u8 node, u16 index, u8 sub
inline constexpr uint32_t kQmodScanStartRequestBytes = 18; // word, 16-byte node bitmap

// Accepted reply lengths of the fixed replies.
inline constexpr uint32_t kQmodEchoReplyBytes = 2;         // 8, 605, 606: the word alone
inline constexpr uint32_t kQmodStatusReplyBytes = 3;       // 9, 607: word, u8 finished flag
inline constexpr uint32_t kQmodScanResultReplyBytes = 18;  // 608: word, 16-byte bitmap

// SDO download segment (605): u16 segment number at 2, u8 more flag at 4, u8 node at 5,
// u16 index at 6, u8 sub-index at 8, u16 total byte count at 9, then 0 to 980 data bytes.
inline constexpr uint32_t kQmodSdoDownloadHeaderBytes = 11;
inline constexpr uint32_t kQmodSdoDownloadSegmentBytes = 980;
// SDO upload reply (604): u16 segment number at 2, u8 more flag at 4, data from 5.
inline constexpr uint32_t kQmodSdoUploadHeaderBytes = 5;
// Log read reply (10): u8 counter at 2, u8 more flag at 3, data from 4.
inline constexpr uint32_t kQmodLogReadHeaderBytes = 4;
// Error reply: the flagged word, u16 module code at 2; for 603 the u32 abort code at 4.
inline constexpr uint32_t kQmodErrorReplyBytes = 4;
inline constexpr uint32_t kQmodAbortReplyBytes = 8;

// The total byte count of a download is a 16-bit field: a longer object cannot be written.
inline constexpr uint32_t kQmodMaxDownloadBytes = 65535;
// Replies are untrusted: a growing upload or log read stops at 64 MiB.
inline constexpr uint32_t kQmodMaxGrowingBytes = 64u << 20;

// Judges a reply to a request with the command word, in this order: fewer than 2 bytes:
// malformed; the echoed word: answered; the word with bit 15 set and at least 4 bytes: the
// module's error (603 with at least 8 bytes: the node's abort with its code; 603 with fewer:
// malformed); anything else: malformed.
ModuleResult QmodJudgeReply(uint16_t command, const uint8_t* reply, uint32_t length);
