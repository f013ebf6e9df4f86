// DYX_Error: the last error (per thread, mirrored process-wide), the failure report and the
// logger.
#include "core/DYX_Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/DYX_Format.h"
#include "core/DYX_String.h"
#include "core/DYX_Text.h"

DYX_Logger* DYX_ErrorLogger = nullptr;

namespace {

// The process-wide copy of the last error: the latest failure of any thread.
struct LastError {
  std::mutex lock;
  uint32_t code = 0;
  DYX_StaticString<256> text;
};

LastError& TheLastError() {
  static LastError last;
  return last;
}

// Each thread's own last failure and quiet level: a thread always reads what failed on it,
// whatever other threads recorded meanwhile, and a quiet scope mutes only its own thread.
struct ThreadError {
  uint32_t code = 0;
  DYX_StaticString<256> text;
  int systemError = 0;  // the errno behind a file error, 0 none
  int32_t quietLevel = 0;
};

thread_local ThreadError tError;

constexpr const char* kFrameworkKeys[] = {
    "RIV_LOC_ERR_NOT_IMPLEMENTED",
    "RIV_LOC_ERR_OUT_OF_MEMORY",
    "RIV_LOC_ERR_ILLEGAL",
    "RIV_LOC_ERR_INTERNAL",
    "RIV_LOC_ERR_NOT_FOUND",
    "RIV_LOC_ERR_ALREADY_EXISTS",
    "RIV_LOC_ERR_BUFFER_TOO_SMALL",
    "RIV_LOC_ERR_UNSUPPORTED_VERSION",
    "RIV_LOC_ERR_PATH_TOO_COMPLEX",
    "RIV_LOC_ERR_FAILED_TO_OPEN_FILE",
    "RIV_LOC_ERR_FAILED_TO_CREATE_FILE",
    "RIV_LOC_ERR_FILE_TOO_LARGE",
    "RIV_LOC_ERR_FILE_EOF",
    "RIV_LOC_ERR_FAILED_TO_READ_FILE",
    "RIV_LOC_ERR_FAILED_TO_WRITE_FILE",
    "RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY",
    "RIV_LOC_ERR_INCORRECT_STRING",
    "RIV_LOC_ERR_FAILED_TO_CONVERT_TEXT",
    "RIV_LOC_ERR_LOC_TABLE_ISNT_LOADED",
    "RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS",
    "RIV_LOC_ERR_FAILED_XML_PARSE",
    "RIV_LOC_ERR_TOO_MANY_TYPES",
    "RIV_LOC_ERR_TYPE_NOT_RECOGNIZED_FOR_REFLECTION",
    "RIV_LOC_ERR_ILLEGAL_REENTRY",
    "RIV_LOC_ERR_CSV_MISPLACED_QUOTE",
    "RIV_LOC_ERR_CSV_INVALID_INDEX",
};

void Record(uint32_t code, const char16_t* text, int systemError = 0) {
  tError.code = code;
  tError.text.Assign(text);
  tError.systemError = systemError;
  LastError& last = TheLastError();
  std::lock_guard<std::mutex> guard(last.lock);
  last.code = code;
  last.text = tError.text;
}

}  // namespace

const char* DYX_FrameworkErrorKey(uint32_t code) {
  if (code < RIV_LOC_ERR_NOT_IMPLEMENTED || code > RIV_LOC_ERR_CSV_INVALID_INDEX) return nullptr;
  return kFrameworkKeys[code - RIV_LOC_ERR_NOT_IMPLEMENTED];
}

uint32_t DYX_GetLastError() { return tError.code; }

DYX_StaticString<256> DYX_GetLastErrorText() { return tError.text; }

uint32_t DYX_GetProcessLastError() {
  LastError& last = TheLastError();
  std::lock_guard<std::mutex> guard(last.lock);
  return last.code;
}

DYX_StaticString<256> DYX_GetProcessLastErrorText() {
  LastError& last = TheLastError();
  std::lock_guard<std::mutex> guard(last.lock);
  return last.text;
}

void DYX_SetLastError(uint32_t code, const char16_t* text, int systemError) { Record(code, text, systemError); }

int DYX_GetLastSystemError() { return tError.systemError; }

bool DYX_IsQuiet() { return tError.quietLevel > 0; }

void DYX_ReportError(uint32_t code) {
  if (DYX_IsQuiet()) return;
  Record(code, nullptr);
  DYX_Log(DYX_ErrorLogger, 3, "ERROR: %x", code);
}

void DYX_RecordError(uint32_t code) {
  if (DYX_IsQuiet()) return;
  Record(code, nullptr);
}

void DYX_SetFileError(uint32_t code, const char16_t* name, bool log) {
  if (DYX_IsQuiet()) return;
  Record(code, name);
  if (log) DYX_LogWide(DYX_ErrorLogger, 3, u"ERROR: %x (%ls)", code, name ? name : u"");
}

void DYX_SetFileErrorA(uint32_t code, const char* name, bool log) {
  if (DYX_IsQuiet()) return;
  // 8-bit names are UTF-8 here, as every file name on the system is.
  DYX_SetFileError(code, DYX_FromUtf8(name ? name : "").c_str(), log);
}

void DYX_SetSystemFileError(uint32_t code, const char16_t* name, int systemError, bool log) {
  if (DYX_IsQuiet()) return;
  Record(code, name, systemError);
  if (!log) return;
  char reason[128];
  DYX_LogWide(DYX_ErrorLogger, 3, u"ERROR: %x (%ls: %hs)", code, name ? name : u"",
              DYX_SystemErrorText(systemError, reason, sizeof reason));
}

const char* DYX_SystemErrorText(int systemError, char* buffer, int size) {
  if (systemError == DYX_NotRegularFileError) return "not a regular file";
  // The GNU strerror_r: the text may be a constant of the library or written into buffer.
  const char* text = strerror_r(systemError, buffer, size_t(size));
  return text ? text : "";
}

void DYX_TakenError::Take() {
  myCode = tError.code;
  mySystemError = tError.systemError;
  std::memcpy(myText, tError.text.myText, sizeof myText);
}

bool DYX_TakenError::Report() const {
  Record(myCode, myText, mySystemError);
  return false;
}

DYX_QuietScope::DYX_QuietScope() { ++tError.quietLevel; }
DYX_QuietScope::~DYX_QuietScope() { --tError.quietLevel; }

struct DYX_Logger::Impl {
  std::recursive_mutex lock;
};

DYX_Logger::DYX_Logger() : myImpl(new Impl) {}

DYX_Logger::~DYX_Logger() {
  while (myFirst) {
    DYX_LogSink* next = myFirst->myNext;
    delete myFirst;
    myFirst = next;
  }
  delete myImpl;
}

void DYX_Logger::AddSink(DYX_LogSink* sink) {
  std::lock_guard<std::recursive_mutex> guard(myImpl->lock);
  sink->myNext = nullptr;
  DYX_LogSink** slot = &myFirst;
  while (*slot) slot = &(*slot)->myNext;
  *slot = sink;
}

void DYX_Logger::WriteWide(int32_t level, const char16_t* line) {
  std::lock_guard<std::recursive_mutex> guard(myImpl->lock);
  for (DYX_LogSink* s = myFirst; s; s = s->myNext)
    if (s->myThreshold <= level) s->WriteWide(line);
}

void DYX_Logger::WriteAscii(int32_t level, const char* line) {
  std::lock_guard<std::recursive_mutex> guard(myImpl->lock);
  for (DYX_LogSink* s = myFirst; s; s = s->myNext)
    if (s->myThreshold <= level) s->WriteAscii(line);
}

namespace {
// A log line holds at most 4094 characters; one unit is kept for the line feed.
constexpr size_t kLogLineUnits = 4096;
constexpr int kLogLineMax = 4094;

// A log line of n characters formatted into line (kLogLineUnits) ended by a line feed; false,
// with the over-long line reported, when it did not fit.
template <class Char>
bool EndLogLine(Char* line, int n) {
  if (n < 0 || n > kLogLineMax) {
    DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
    return false;
  }
  line[n] = Char('\n');
  line[n + 1] = 0;
  return true;
}

}  // namespace

void DYX_Log(DYX_Logger* logger, int32_t level, const char* format, ...) {
  if (!logger) return;
  char line[kLogLineUnits];
  va_list args;
  va_start(args, format);
  int n = DYX_VFormatCount(line, kLogLineUnits - 1, format, args);
  va_end(args);
  if (EndLogLine(line, n)) logger->WriteAscii(level, line);
}

namespace {

// A wide log line (kLogLineUnits) formatted and ended by a line feed; false, with the
// over-long line reported, when it does not fit.
bool FormatWideLine(char16_t* line, const char16_t* format, va_list args) {
  return EndLogLine(line, DYX_VFormatCountWide(line, kLogLineUnits - 1, format, args));
}

}  // namespace

void DYX_LogWide(DYX_Logger* logger, int32_t level, const char16_t* format, ...) {
  if (!logger) return;
  char16_t line[kLogLineUnits];
  va_list args;
  va_start(args, format);
  bool made = FormatWideLine(line, format, args);
  va_end(args);
  if (made) logger->WriteWide(level, line);
}

void DYX_LogFailureWide(const char16_t* format, ...) {
  char16_t line[kLogLineUnits];
  va_list args;
  va_start(args, format);
  bool made = FormatWideLine(line, format, args);
  va_end(args);
  if (!made) return;
  if (DYX_ErrorLogger) DYX_ErrorLogger->WriteWide(3, line);
  // One write of the whole line, so that lines of several threads do not interleave.
  std::string text = std::string(DYX_ApplicationName) + ": " + DYX_ToUtf8(line);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}
