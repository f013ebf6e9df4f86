// ShellStubApplication: the application with the shell's remaining parts (menus, file
// dialogs, the project summary) answered simply, for the tests and benchmarks that never
// reach them; and the module calls the tests make over its current connection (ModuleCalls).
#pragma once

#include <cstdint>

#include "canopen/Application.h"
#include "tests/canopen/ModuleCalls.h"

// Makes Application concrete by giving fixed answers to its shell hooks, without opening a window
// or touching a file. The transfer methods hold no state either: each builds a temporary
// ModuleCalls on this application, passes its arguments on unchanged and returns the result. A
// true from a project hook therefore does not mean that a project was created, opened or saved.
class ShellStubApplication : public Application {
 public:
  bool BuildMenu() override { return true; }
  bool BuildToolbar() override { return true; }
  bool UpdateCommandStates() override { return true; }
  // Answers false and leaves the name buffer as it was, so a caller must not read a path from it.
  bool AskFileName(char16_t*, bool) override { return false; }
  bool NewProject() override { return true; }
  bool OpenProject(const char16_t*) override { return true; }
  bool SaveProject(const char16_t*) override { return true; }
  void UpdateTitle(const char16_t*) override {}
  int32_t ShowQuestion(const char16_t*, const char16_t*) override { return QuestionNo; }
  bool WriteProjectSummary(PrintDocument*, char16_t*) override { return false; }
  bool RemoveSummaryFolder() override { return true; }
  // Hands out no document, which is why DeletePrintDocument has nothing to free.
  PrintDocument* NewPrintDocument() override { return nullptr; }
  void DeletePrintDocument(PrintDocument*) override {}

  // ---- The module calls of the tests, over the current connection ----
  bool StartLineLog(bool cyclic) { return ModuleCalls(this).StartLineLog(cyclic); }
  bool GetLineLogStatus(bool* finished) { return ModuleCalls(this).GetLineLogStatus(finished); }
  bool ReadLineLog(uint32_t* byteCount, uint8_t** buffer) { return ModuleCalls(this).ReadLineLog(byteCount, buffer); }
  bool SdoDownload(uint8_t nodeId, uint16_t index, uint8_t subIndex, const uint8_t* data, uint32_t bitLength,
                   bool report) {
    return ModuleCalls(this).SdoDownload(nodeId, index, subIndex, data, bitLength, report);
  }
  // With mayGrow false, sizeBits must hold the buffer's room in bits on entry. An expectedBits of
  // 0 accepts any length, while 1 accepts a single byte and refuses two.
  bool SdoUpload(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t** buffer, uint32_t* sizeBits,
                 uint32_t expectedBits, bool mayGrow) {
    return ModuleCalls(this).SdoUpload(nodeId, index, subIndex, buffer, sizeBits, expectedBits, mayGrow);
  }
  bool SdoUploadReported(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t** buffer, uint32_t* sizeBits,
                         uint32_t expectedBits, bool mayGrow, bool report) {
    return ModuleCalls(this).SdoUploadReported(nodeId, index, subIndex, buffer, sizeBits, expectedBits, mayGrow,
                                               report);
  }
  // The length goes in by value and no received size comes back, so the buffer must have room for
  // bitLength: one byte for 8.
  bool ReadObjectValue(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint32_t bitLength, uint8_t* buffer,
                       bool report) {
    return ModuleCalls(this).ReadObjectValue(nodeId, index, subIndex, bitLength, buffer, report);
  }
};
