// ShellStubApplication: the application with the shell's remaining parts (menus, file
// dialogs, the project summary) answered simply, for the tests and benchmarks that never
// reach them.
#pragma once

#include "canopen/Application.h"

class ShellStubApplication : public Application {
 public:
  bool BuildMenu() override { return true; }
  bool BuildToolbar() override { return true; }
  bool UpdateCommandStates() override { return true; }
  bool AskFileName(char16_t*, bool) override { return false; }
  bool NewProject() override { return true; }
  bool OpenProject(const char16_t*) override { return true; }
  bool SaveProject(const char16_t*) override { return true; }
  void UpdateTitle(const char16_t*) override {}
  int32_t ShowQuestion(const char16_t*, const char16_t*) override { return QuestionNo; }
  bool WriteProjectSummary(PrintDocument*, char16_t*) override { return false; }
  bool RemoveSummaryFolder() override { return true; }
  PrintDocument* NewPrintDocument() override { return nullptr; }
  void DeletePrintDocument(PrintDocument*) override {}
};
