// DYX_Error: the last-error convention, the failure report every operation uses,
// the quiet scope that mutes it, and the logger with its sinks.
#pragma once

#include <cstdint>

template <int N> struct DYX_StaticString;

// Framework error codes; the key of each code's text is its name.
enum DYX_ErrorCode : uint32_t {
  RIV_LOC_ERR_NOT_IMPLEMENTED = 0x80000000u,
  RIV_LOC_ERR_OUT_OF_MEMORY = 0x80000001u,
  RIV_LOC_ERR_ILLEGAL = 0x80000002u,
  RIV_LOC_ERR_INTERNAL = 0x80000003u,
  RIV_LOC_ERR_NOT_FOUND = 0x80000004u,
  RIV_LOC_ERR_ALREADY_EXISTS = 0x80000005u,
  RIV_LOC_ERR_BUFFER_TOO_SMALL = 0x80000006u,
  RIV_LOC_ERR_UNSUPPORTED_VERSION = 0x80000007u,
  RIV_LOC_ERR_PATH_TOO_COMPLEX = 0x80000008u,
  RIV_LOC_ERR_FAILED_TO_OPEN_FILE = 0x80000009u,
  RIV_LOC_ERR_FAILED_TO_CREATE_FILE = 0x8000000Au,
  RIV_LOC_ERR_FILE_TOO_LARGE = 0x8000000Bu,
  RIV_LOC_ERR_FILE_EOF = 0x8000000Cu,
  RIV_LOC_ERR_FAILED_TO_READ_FILE = 0x8000000Du,
  RIV_LOC_ERR_FAILED_TO_WRITE_FILE = 0x8000000Eu,
  RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY = 0x8000000Fu,
  RIV_LOC_ERR_INCORRECT_STRING = 0x80000010u,
  RIV_LOC_ERR_FAILED_TO_CONVERT_TEXT = 0x80000011u,
  RIV_LOC_ERR_LOC_TABLE_ISNT_LOADED = 0x80000012u,
  RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS = 0x80000013u,
  RIV_LOC_ERR_FAILED_XML_PARSE = 0x80000014u,
  RIV_LOC_ERR_TOO_MANY_TYPES = 0x80000015u,
  RIV_LOC_ERR_TYPE_NOT_RECOGNIZED_FOR_REFLECTION = 0x80000016u,
  RIV_LOC_ERR_ILLEGAL_REENTRY = 0x80000017u,
  RIV_LOC_ERR_CSV_MISPLACED_QUOTE = 0x80000018u,
  RIV_LOC_ERR_CSV_INVALID_INDEX = 0x80000019u,
  // Recorded by the main loop when it ends on WM_QUIT; it has no text.
  DYX_ERR_QUIT = 0x8000001Au,
  // Application codes start here; the user abort counts as a cancel, not as an error.
  RIV_LOC_ERR_USER_ABORT = 0x10000000u,
  RIV_LOC_ERR_FDT_ABORT = 0x10000001u,
  RIV_LOC_ERR_COMM_INIT_CONNECTION_FAILED = 0x10000002u,
  RIV_LOC_ERR_COMM_TIMEOUT = 0x10000003u,
  RIV_LOC_ERR_COMM_MODULE_NOT_FOUND = 0x10000004u,
  RIV_LOC_ERR_COMM_MODULE_IN_USE = 0x10000005u,
  RIV_LOC_ERR_COMM_MODULE_BUSY = 0x10000006u,
  RIV_LOC_ERR_COMM_FAILED_SEND = 0x10000007u,
  RIV_LOC_ERR_COMM_FAILED_RECV = 0x10000008u,
  RIV_LOC_ERR_COMM_CRC_INCORRECT = 0x10000009u,
  RIV_LOC_ERR_COMM_MODULE_RESPONDED_WITH_ERROR = 0x1000000Au,
  RIV_LOC_ERR_INVALID_FDT_STATE = 0x1000000Bu,
  RIV_LOC_ERR_CONNECTION_NOT_INITIALIZED = 0x1000000Cu,
  RIV_LOC_ERR_NOT_CONNECTED = 0x1000000Du,
  RIV_LOC_ERR_FAILED_TO_CONNECT = 0x1000000Eu,
  RIV_LOC_ERR_FAILED_TO_DISCONNECT = 0x1000000Fu,
  RIV_LOC_ERR_TRANSACTION_FAILED = 0x10000010u,
  RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS = 0x10000011u,
  RIV_LOC_ERR_DTM_TYPES_DIFFER = 0x10000012u,
  RIV_LOC_ERR_DTM_UNKNOWN_CHILD = 0x10000013u,
  RIV_LOC_ERR_INSUFFICIENT_USER_PERMISSIONS = 0x10000014u,
  RIV_LOC_ERR_FAILED_TO_LOCK_DATA_SET = 0x10000015u,
  RIV_LOC_ERR_FAILED_TO_UNLOCK_DATA_SET = 0x10000016u,
  RIV_LOC_ERR_FAILED_TO_SHOW_GUI = 0x10000017u,
  RIV_LOC_ERR_FAILED_TO_PRINT = 0x10000018u,
  RIV_LOC_ERR_FAILED_TO_RUN_FUNCTION = 0x10000019u,
  RIV_LOC_ERR_CFG_NOT_VALID = 0x1000001Au,
  RIV_LOC_ERR_CFG_NOT_FOR_THIS_CONFIGURATOR = 0x1000001Bu,
  RIV_LOC_ERR_CFG_CHECKSUM_FAILED = 0x1000001Cu,
  RIV_LOC_ERR_FAILED_WINDOWS_INIT = 0x1000001Du,
  RIV_LOC_ERR_FAILED_WINDOWS_FUNC = 0x1000001Eu,
  RIV_LOC_ERR_CONNECTION_NOT_VALID = 0x1000001Fu,
  RIV_LOC_ERR_COMM_NO_DEVICES_FOUND = 0x10000022u,
};

// The key of a framework code's text ("RIV_LOC_ERR_OUT_OF_MEMORY"), or null for other codes.
const char* DYX_FrameworkErrorKey(uint32_t code);

// The last error of the calling thread: the code and detail text of the latest failure
// recorded on this thread. A failure on another thread never replaces it, so a worker
// reads its own failure and the GUI thread its own.
uint32_t DYX_GetLastError();
DYX_StaticString<256> DYX_GetLastErrorText();
// The process-wide last error: every recorded failure of any thread is mirrored here under
// a lock; the last writer wins.
uint32_t DYX_GetProcessLastError();
DYX_StaticString<256> DYX_GetProcessLastErrorText();
// Sets code and detail text (and the system's reason, DYX_GetLastSystemError) directly, for
// this thread and process-wide (a worker hands its error back, tests reset it).
void DYX_SetLastError(uint32_t code, const char16_t* text = nullptr, int systemError = 0);
// The system's reason for this thread's last error, an errno value recorded with a file
// error (DYX_SetSystemFileError); 0 when the last error came without one.
int DYX_GetLastSystemError();

// The failure report: unless quiet, records the code with an empty detail and logs "ERROR: %x".
void DYX_ReportError(uint32_t code);
// The record-only form, for failures that are an expected answer: no log line.
void DYX_RecordError(uint32_t code);
// Unless quiet, records the code with the name (cut to 255 characters) as detail;
// with log set, logs "ERROR: %x (%ls)".
void DYX_SetFileError(uint32_t code, const char16_t* name, bool log);
// The same with an 8-bit (UTF-8) name.
void DYX_SetFileErrorA(uint32_t code, const char* name, bool log);
// A file error with the system's reason (an errno value; 0: none known), which the error
// texts show after the name ("name: Permission denied"); with log set, logs
// "ERROR: %x (%ls: %hs)".
void DYX_SetSystemFileError(uint32_t code, const char16_t* name, int systemError, bool log);
// The system's text of an errno value ("Permission denied").
const char* DYX_SystemErrorText(int systemError, char* buffer, int size);
// The reason recorded for a file that exists but is no regular file (a named pipe, a
// device, a socket), for which the system has no errno value of its own; its text is
// "not a regular file". A folder is EISDIR.
inline constexpr int DYX_NotRegularFileError = 0x10000;

// True while a quiet scope is active on the calling thread.
bool DYX_IsQuiet();

// A thread's last error as a value (code, detail and the system's reason), so that it can
// be set again later or on another thread: a worker takes its failure, the tick that sees
// the worker's end reports it.
struct DYX_TakenError {
  uint32_t myCode = 0;
  char16_t myText[256] = {};
  int mySystemError = 0;

  // Takes the calling thread's last error.
  void Take();
  // Sets it as the calling thread's last error (and the process-wide one); false, for the
  // caller to return.
  bool Report() const;
};

// Keeps the calling thread's last error (code, detail and the system's reason) across a
// scope whose calls may record failures of their own: the failure the caller reports stays.
class DYX_LastErrorKeeper {
 public:
  DYX_LastErrorKeeper() { myKept.Take(); }
  ~DYX_LastErrorKeeper() { myKept.Report(); }
  DYX_LastErrorKeeper(const DYX_LastErrorKeeper&) = delete;
  DYX_LastErrorKeeper& operator=(const DYX_LastErrorKeeper&) = delete;

 private:
  DYX_TakenError myKept;
};

// Mutes the failure reports of its own thread while it lives; scopes nest. Other threads'
// failures are still recorded and logged.
class DYX_QuietScope {
 public:
  DYX_QuietScope();
  ~DYX_QuietScope();
  DYX_QuietScope(const DYX_QuietScope&) = delete;
  DYX_QuietScope& operator=(const DYX_QuietScope&) = delete;
};

// A receiver of log lines at or above its level threshold.
class DYX_LogSink {
 public:
  explicit DYX_LogSink(int32_t threshold) : myThreshold(threshold) {}
  virtual ~DYX_LogSink() = default;
  virtual void WriteWide(const char16_t* line) = 0;
  virtual void WriteAscii(const char* line) = 0;

  DYX_LogSink* myNext = nullptr;
  int32_t myThreshold = 0;
};

// A list of sinks guarded by a lock. Owns its sinks.
class DYX_Logger {
 public:
  DYX_Logger();
  ~DYX_Logger();
  DYX_Logger(const DYX_Logger&) = delete;
  DYX_Logger& operator=(const DYX_Logger&) = delete;

  void AddSink(DYX_LogSink* sink);
  void WriteWide(int32_t level, const char16_t* line);
  void WriteAscii(int32_t level, const char* line);

 private:
  struct Impl;
  Impl* myImpl;
  DYX_LogSink* myFirst = nullptr;
};

// The logger every failure report logs to; the product installs none.
extern DYX_Logger* DYX_ErrorLogger;

// Formats a line (at most 4094 characters), appends a line feed and hands it to the sinks
// whose threshold is at most the level. A null logger returns at once.
void DYX_Log(DYX_Logger* logger, int32_t level, const char* format, ...);
void DYX_LogWide(DYX_Logger* logger, int32_t level, const char16_t* format, ...);
// A failure that no window shows (the program is ending, or has no window yet): the line goes
// to DYX_ErrorLogger at level 3 as DYX_LogWide sends it, and to the standard error as well
// ("ZEK CANopen: <line>"), where a session's journal keeps it whatever logger is installed.
void DYX_LogFailureWide(const char16_t* format, ...);
