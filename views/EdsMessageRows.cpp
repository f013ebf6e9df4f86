// EdsMessageRows: filling the import view's message list from a document and ordering it.
#include "views/EdsMessageRows.h"

#include <cstdarg>
#include <cstdint>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "eds/EdsDocument.h"
#include "gui/GOW_TextList.h"

namespace {

constexpr size_t kInfoCapacity = 512;  // 511 characters and the terminator

const char* SeverityKey(uint32_t severity) {
  switch (severity & ~EDS_ARGUMENT_NARROW) {
    case EDS_SEVERITY_INFORMATION: return "LOC_INFO";
    case EDS_SEVERITY_WARNING: return "LOC_WARNING";
    default: return "LOC_ERROR";
  }
}

const GOW_TextCell& Cell(const void* row, int column) { return static_cast<const GOW_TextCell*>(row)[column]; }

// The list's own orders of one column: numbers in the line column, code units in the info
// column; the column travels as the callback's user data.
int CompareLines(const void* a, const void* b) {
  return GOW_TextList::CompareRowsNumeric(a, b, reinterpret_cast<void*>(intptr_t(EDS_MESSAGE_COLUMN_LINE)));
}

int CompareInfos(const void* a, const void* b) {
  return GOW_TextList::CompareRowsText(a, b, reinterpret_cast<void*>(intptr_t(EDS_MESSAGE_COLUMN_INFO)));
}

bool SameText(const GOW_TextCell& cell, const char16_t* text) {
  int i = 0;
  for (; i < cell.myLength; ++i) {
    if (text[i] != cell.myText[i]) return false;
  }
  return text[i] == 0;
}

// 0 information, 1 warning, 2 error: the row's severity text against the current texts.
int SeverityRank(const void* row) {
  const GOW_TextCell& cell = Cell(row, EDS_MESSAGE_COLUMN_SEVERITY);
  if (SameText(cell, DYX_GetText("LOC_INFO"))) return 0;
  if (SameText(cell, DYX_GetText("LOC_WARNING"))) return 1;
  return 2;
}

}  // namespace

bool AddEdsMessageRow(GOW_TextList* list, uint32_t severity, uint32_t line, const char16_t* format, ...) {
  char16_t info[kInfoCapacity];
  va_list args;
  va_start(args, format);
  bool ok = DYX_FormatWideV(info, kInfoCapacity, format, args);
  va_end(args);
  if (!ok) {
    DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
    return false;
  }
  GOW_TextListRow row;
  if (!list->AddRow(&row, 0)) return false;
  ok = list->SetCellTextFormat(row, EDS_MESSAGE_COLUMN_LINE, u"%u", unsigned(line)) &&
       list->SetCellText(row, EDS_MESSAGE_COLUMN_SEVERITY, DYX_GetText(SeverityKey(severity))) &&
       list->SetCellText(row, EDS_MESSAGE_COLUMN_INFO, info);
  if ((severity & ~EDS_ARGUMENT_NARROW) == EDS_SEVERITY_ERROR) {
    list->SetCellColour(row, EDS_MESSAGE_COLUMN_INFO, kEdsErrorRowColour);
  }
  return ok;
}

bool ShowEdsMessages(GOW_TextList* list, const EdsDocument* document, EdsErrorTextFn errorText, void* data) {
  list->ClearRows();
  bool ok = true;
  if (document) {
    const EdsMessage* previous = nullptr;
    for (int32_t i = 0; i < document->myMessages.Count() && ok; ++i) {
      const EdsMessage& message = document->myMessages[i];
      // A run of one finding on consecutive bytes (forty bad bytes in a row) is one row.
      bool repeated = previous && previous->myCode == message.myCode && message.myOffset == previous->myOffset + 1;
      previous = &message;
      if (repeated) continue;
      uint32_t line = 0, column = 0;
      document->GetMessageLine(i, &line, &column);
      // An 8-bit argument is text of the description: each byte shows as the character of
      // its code, as in the viewer.
      char16_t wide[kInfoCapacity];
      const char16_t* detail = message.WideArgument();
      if (const char* narrow = message.NarrowArgument()) {
        size_t n = 0;
        for (; narrow[n] && n + 1 < kInfoCapacity; ++n) wide[n] = char16_t(uint8_t(narrow[n]));
        wide[n] = 0;
        detail = wide;
      }
      const char16_t* text = errorText ? errorText(message.myCode, detail, data) : nullptr;
      ok = AddEdsMessageRow(list, message.mySeverity, line + 1, u"%ls", text ? text : u"");
    }
  }
  if (list->mySortColumn >= 0) list->SortRows(list->mySortColumn, list->mySortAscending != 0);
  list->Invalidate();
  return ok;
}

int CompareEdsMessagesByNumber(const void* rowA, const void* rowB, void*) {
  int c = CompareLines(rowA, rowB);
  return c ? c : CompareInfos(rowA, rowB);
}

int CompareEdsMessagesBySeverity(const void* rowA, const void* rowB, void* userData) {
  int a = SeverityRank(rowA), b = SeverityRank(rowB);
  if (a != b) return a < b ? -1 : 1;
  return CompareEdsMessagesByNumber(rowA, rowB, userData);
}

int CompareEdsMessagesByText(const void* rowA, const void* rowB, void*) {
  int c = CompareInfos(rowA, rowB);
  return c ? c : CompareLines(rowA, rowB);
}

void SetEdsMessageCompares(GOW_TextList* list) {
  list->SetColumnCompare(EDS_MESSAGE_COLUMN_LINE, CompareEdsMessagesByNumber, nullptr);
  list->SetColumnCompare(EDS_MESSAGE_COLUMN_SEVERITY, CompareEdsMessagesBySeverity, nullptr);
  list->SetColumnCompare(EDS_MESSAGE_COLUMN_INFO, CompareEdsMessagesByText, nullptr);
}
