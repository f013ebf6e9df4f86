// PrintDocument: building and freeing the summary's content.
#include "app/PrintDocument.h"

#include <new>

#include "core/DYX_Error.h"

namespace {

PrintRow* AppendRow(DYX_GrowingArray<PrintRow*, 8>* rows, const char16_t* label, const char16_t* value) {
  auto* row = new (std::nothrow) PrintRow;
  if (!row) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!row->myLabel.Assign(label ? label : u"") || !row->myValue.Assign(value ? value : u"") || !rows->Append(row)) {
    delete row;
    return nullptr;
  }
  return row;
}

}  // namespace

PrintRow* PrintSection::AddRow(const char16_t* label, const char16_t* value, PrintSection* section) {
  return AppendRow(&section->myRows, label, value);
}

PrintDocument::~PrintDocument() {
  mySections.DeleteAll();
  myInfoRows.DeleteAll();
}

PrintRow* PrintDocument::AddInfoRow(const char16_t* label, const char16_t* value, PrintDocument* document) {
  return AppendRow(&document->myInfoRows, label, value);
}

PrintSection* PrintDocument::AddSection(const char16_t* title, PrintDocument* document) {
  auto* section = new (std::nothrow) PrintSection;
  if (!section) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!section->myTitle.Assign(title ? title : u"") || !document->mySections.Append(section)) {
    delete section;
    return nullptr;
  }
  return section;
}
