// EdsMessageRows: the findings of one description as rows of the import view's message
// list (line, severity, text), with runs of one finding on consecutive bytes collapsed into
// one row, error rows in red, and the orders of the list's three columns.
#pragma once

#include <cstdint>

class EdsDocument;
class GOW_TextList;

// The message list's columns.
enum EdsMessageColumnType : int {
  EDS_MESSAGE_COLUMN_LINE = 0,
  EDS_MESSAGE_COLUMN_SEVERITY = 1,
  EDS_MESSAGE_COLUMN_INFO = 2,
};

// The text of a finding's code with its argument as detail ("text (detail)"; the text alone
// for a null detail). The view passes the application's error texts.
using EdsErrorTextFn = const char16_t* (*)(uint32_t code, const char16_t* detail, void* data);

// Colour of an error row's text: RGB(192, 20, 20).
inline constexpr int kEdsErrorRowColour = 0x1414C0;

// Empties the list, then adds one row per finding of the document (none: the list stays
// empty), in the document's order, except a finding with the code of the one before at the
// byte right after it. A sorted list is sorted again. False when a row could not be added.
bool ShowEdsMessages(GOW_TextList* list, const EdsDocument* document, EdsErrorTextFn errorText, void* data);

// One row: the line counted from 1, the severity's text and the info text, formatted into
// at most 511 characters (longer: RIV_LOC_ERR_BUFFER_TOO_SMALL and no row).
bool AddEdsMessageRow(GOW_TextList* list, uint32_t severity, uint32_t line, const char16_t* format, ...);

// Compare callbacks of the columns (rows are the list's cell arrays): by line then text; by
// severity (information, warning, error) then line and text; by text (code units) then line.
int CompareEdsMessagesByNumber(const void* rowA, const void* rowB, void* userData);
int CompareEdsMessagesBySeverity(const void* rowA, const void* rowB, void* userData);
int CompareEdsMessagesByText(const void* rowA, const void* rowB, void* userData);

// Sets the three columns' compare callbacks on a list of three columns.
void SetEdsMessageCompares(GOW_TextList* list);
