// PrintDocument: what a view fills for the project summary page: the product name, the
// heading of the sections part, info rows, and titled sections of label/value rows. The
// document owns every row and section in it.
#pragma once

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"

// One label/value line of the summary.
struct PrintRow {
  DYX_String myLabel;
  DYX_String myValue;
};

// One titled part of the summary with its rows.
struct PrintSection {
  PrintSection() = default;
  ~PrintSection() { myRows.DeleteAll(); }
  PrintSection(const PrintSection&) = delete;
  PrintSection& operator=(const PrintSection&) = delete;

  // Appends copies of both texts (null counts as empty). Out of memory:
  // RIV_LOC_ERR_OUT_OF_MEMORY, null.
  static PrintRow* AddRow(const char16_t* label, const char16_t* value, PrintSection* section);

  DYX_String myTitle;
  DYX_GrowingArray<PrintRow*, 8> myRows;
};

struct PrintDocument {
  PrintDocument() = default;
  ~PrintDocument();
  PrintDocument(const PrintDocument&) = delete;
  PrintDocument& operator=(const PrintDocument&) = delete;

  // An info row (the table under the "Info" heading), as PrintSection::AddRow.
  static PrintRow* AddInfoRow(const char16_t* label, const char16_t* value, PrintDocument* document);
  // A new empty section with a copy of the title, appended; null when out of memory.
  static PrintSection* AddSection(const char16_t* title, PrintDocument* document);

  DYX_String myApplicationName;  // the short product name, "ZEK CANopen"
  DYX_String myHeading;          // the heading of the sections (the project's name)
  DYX_GrowingArray<PrintRow*, 8> myInfoRows;
  DYX_GrowingArray<PrintSection*, 8> mySections;
};
