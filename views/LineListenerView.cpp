// LineListenerView: the Line Listener's toolbar, its frame list and the recording's course
// (start, status polls at 1 s or 8 s, stop with fetch), and the saved text file.
#include "views/LineListenerView.h"

#include <ctime>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "core/DYX_TextFile.h"
#include "canopen/Application.h"
#include "gui/GOW_TextList.h"
#include "gui/GOW_Toolbar.h"
#include "platform/PLT_Loop.h"

namespace {

constexpr int kViewOrder = 5;
constexpr int kViewBitmap = 130;
constexpr int kHelpContext = 8000;
constexpr int kNodeIdColumn = 9;
// Columns written to the saved file (the hidden node id column stays out).
constexpr int kSavedColumns = 9;
// Rows whose content text is measured as it is filled in; the rows of a longer recording
// widen the content column when they come into view.
constexpr int kEagerFitRows = 2000;

struct ToolbarButtonSpec {
  int myId;
  int myImage;
  const char* myTooltip;
  uint32_t myFlags;
};
constexpr ToolbarButtonSpec kButtons[] = {
    {LoggingView::kButtonLog, 131, "LOC_TOOLBAR_LOG", GOW_TOOLBAR_CHECK},
    {LoggingView::kButtonLogCyclic, 132, "LOC_TOOLBAR_LOGCYCLIC", GOW_TOOLBAR_CHECK},
    {LoggingView::kButtonStop, 133, "LOC_TOOLBAR_LOGSTOP", GOW_TOOLBAR_DISABLED},
    {LoggingView::kButtonSave, 134, "LOC_TOOLBAR_LOGSAVE", GOW_TOOLBAR_DISABLED},
    {LoggingView::kButtonBrowse, 113, "LOC_TOOLBAR_BROWSESAVEFOLDER", 0},
};

// How a column sorts: by its text, by its number, by another column's number, or not.
enum class SortKind { kText, kNumber, kNone };
struct ColumnSpec {
  const char* myTitle;  // null: no title
  int myWidth;          // pixels; 0 fits the widest text
  int myAlignment;
  SortKind mySort;
  int myKeyColumn;      // the column whose cells are compared
};
constexpr ColumnSpec kColumns[LoggingView::kColumnCount] = {
    {"LOC_LINELISTENER_LINE", 50, GOW_ALIGN_RIGHT, SortKind::kNumber, 0},
    {"LOC_LINELISTENER_TXRX", 50, GOW_ALIGN_CENTER, SortKind::kText, 1},
    {"LOC_LINELISTENER_TIME", 90, GOW_ALIGN_RIGHT, SortKind::kNumber, 2},
    {"LOC_LINELISTENER_CANID", 120, GOW_ALIGN_RIGHT, SortKind::kText, 3},
    {"LOC_LINELISTENER_RTR", 50, GOW_ALIGN_CENTER, SortKind::kText, 4},
    {"LOC_LINELISTENER_DATALENGTH", 50, GOW_ALIGN_CENTER, SortKind::kNumber, 5},
    {"LOC_LINELISTENER_DATAHEX", 190, GOW_ALIGN_LEFT, SortKind::kNone, 6},
    {"LOC_LINELISTENER_DATASTRING", 110, GOW_ALIGN_LEFT, SortKind::kNone, 7},
    {"LOC_LINELISTENER_CONTENT", 0, GOW_ALIGN_LEFT, SortKind::kNumber, kNodeIdColumn},
    {nullptr, 1, GOW_ALIGN_LEFT, SortKind::kNone, 9},
};

const GOW_TextCell& CellOf(const void* row, int column) { return static_cast<const GOW_TextCell*>(row)[column]; }

int64_t NumberOf(const GOW_TextCell& cell) {
  int64_t value = 0;
  for (int32_t i = 0; i < cell.myLength && cell.myText[i] >= u'0' && cell.myText[i] <= u'9'; ++i)
    value = value * 10 + (cell.myText[i] - u'0');
  return value;
}

// Equal keys keep the frames in line order.
int CompareLines(const void* a, const void* b) {
  int64_t x = NumberOf(CellOf(a, 0));
  int64_t y = NumberOf(CellOf(b, 0));
  return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareNumber(const void* a, const void* b, void* data) {
  int column = int(reinterpret_cast<intptr_t>(data));
  int64_t x = NumberOf(CellOf(a, column));
  int64_t y = NumberOf(CellOf(b, column));
  if (x != y) return x < y ? -1 : 1;
  return CompareLines(a, b);
}

int CompareText(const void* a, const void* b, void* data) {
  int column = int(reinterpret_cast<intptr_t>(data));
  const GOW_TextCell& x = CellOf(a, column);
  const GOW_TextCell& y = CellOf(b, column);
  int32_t n = x.myLength < y.myLength ? x.myLength : y.myLength;
  for (int32_t i = 0; i < n; ++i)
    if (x.myText[i] != y.myText[i]) return x.myText[i] < y.myText[i] ? -1 : 1;
  if (x.myLength != y.myLength) return x.myLength < y.myLength ? -1 : 1;
  return CompareLines(a, b);
}

// Creates a folder and the missing ones above it.
bool MakeFolder(const std::u16string& folder) {
  if (!folder.empty() && folder[0] == u'/') return DYX_CreateDirectories(u"/", folder.c_str() + 1, false);
  return DYX_CreateDirectories(nullptr, folder.c_str(), false);
}


}  // namespace

LoggingView::LoggingView(Application* application)
    : RIV_View("LoggingView", "LOC_LINELISTENER", "LOC_LINELISTENER", application, ViewTypeOnlineTool, kViewOrder,
               kViewBitmap),
      myOnlineApplication(application) {
  myHelpContext = kHelpContext;
  myFlags |= ViewFlagOffline;
}

LoggingView::~LoggingView() { myDecoder.End(); }

bool LoggingView::CreateContents(GOW_Core* parent) {
  myLastPoll = GetTickCount();
  myToolbar = GOW_Toolbar::Create(parent);
  if (!myToolbar) return false;
  for (const ToolbarButtonSpec& b : kButtons)
    if (!myToolbar->AddResourceButton(b.myFlags, b.myId, b.myImage, DYX_GetText(b.myTooltip))) return false;
  myList = CreateFrameList(parent);
  if (!myList) return false;
  myList->myTopAnchor = GOW_Anchor{&myToolbar->myBottom, 0};
  myList->UpdatePosition();
  return RebuildRows();
}

GOW_TextList* LoggingView::CreateFrameList(GOW_Core* parent) {
  GOW_TextList* list = GOW_TextList::Create(parent, kColumnCount, parent->myWidth, parent->myHeight, GOW_STYLE_CLIENT_EDGE);
  if (!list) return nullptr;
  list->myRightAnchor = GOW_Anchor{&parent->myWidth, 0};
  list->myBottomAnchor = GOW_Anchor{&parent->myHeight, 0};
  list->SetMetrics(list->myRowSpacing, list->myLook, list->myColumnSpacing, 0xE0E0E0);
  for (int i = 0; i < kColumnCount; ++i) {
    const ColumnSpec& c = kColumns[i];
    GOW_ListColumnSpec spec;
    spec.myTitle = c.myTitle ? DYX_GetText(c.myTitle) : u"";
    spec.myWidthMode = c.myWidth ? GOW_WIDTH_PIXELS : GOW_WIDTH_AUTO_FIT;
    spec.myWidth = c.myWidth;
    spec.myAlignment = c.myAlignment;
    if (c.mySort != SortKind::kNone) {
      spec.myCompare = c.mySort == SortKind::kText ? CompareText : CompareNumber;
      spec.myCompareData = reinterpret_cast<void*>(intptr_t(c.myKeyColumn));
    }
    // The parent deletes the list with itself.
    if (!list->SetColumn(spec, i)) return nullptr;
  }
  list->SetVisibleColumns((1u << kNodeIdColumn) - 1);  // the node id column stays hidden
  list->SetEagerFitRows(kEagerFitRows);
  list->mySortColumn = 0;
  return list;
}

void LoggingView::DestroyContents() {
  RIV_BusyScope busy(myApplication);
  // The list's rows go with the window; the records stay, so that reopening shows them.
  if (myList) myList->ClearRows();
  myList = nullptr;
  myToolbar = nullptr;
  if (myMode != LoggingModeNone) {
    // The module keeps recording until its log is read: drain it and drop the frames.
    uint32_t count = 0;
    uint8_t* bytes = nullptr;
    myOnlineApplication->ReadLineLog(&count, &bytes);
    DYX_Free(bytes);
    myMode = LoggingModeNone;
  }
}

void LoggingView::SetLogButtons(int down) {
  for (int id : {kButtonLog, kButtonLogCyclic}) {
    GOW_ToolbarButton* button = myToolbar ? myToolbar->FindButton(id) : nullptr;
    if (!button) continue;
    uint8_t checked = id == down ? 1 : 0;
    if (button->myChecked == checked) continue;
    button->myChecked = checked;
    myToolbar->Invalidate();
  }
}

void LoggingView::StartLogging(uint32_t mode) {
  if (!myOnlineApplication->StartLineLog(mode == LoggingModeCyclic)) {
    ShowError(0, nullptr);
    StopLogging(true);
    return;
  }
  SetLogButtons(mode == LoggingModeSingle ? kButtonLog : kButtonLogCyclic);
  if (myToolbar) {
    myToolbar->EnableButton(true, kButtonStop);
    myToolbar->EnableButton(false, kButtonSave);
  }
  myMode = mode;
  myLastPoll = GetTickCount();
}

void LoggingView::StopLogging(bool skipFetch) {
  RIV_BusyScope busy(myApplication);
  if (!skipFetch) {
    if (!FetchLog()) ShowError(0, nullptr);
    RebuildRows();
  }
  SetLogButtons(-1);
  if (myToolbar) {
    myToolbar->EnableButton(false, kButtonStop);
    myToolbar->EnableButton(myList && myList->GetRowCount() > 0, kButtonSave);
  }
  myMode = LoggingModeNone;
}

bool LoggingView::FetchLog() {
  uint32_t count = 0;
  uint8_t* bytes = nullptr;
  bool read = myOnlineApplication->ReadLineLog(&count, &bytes);
  uint32_t readError = DYX_GetLastError();
  myRecords.clear();
  bool parsed = true;
  if (bytes) {
    try {
      parsed = ParseLineLog(bytes, count, &myRecords);
    } catch (const std::bad_alloc&) {
      DYX_Free(bytes);
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
  }
  DYX_Free(bytes);
  if (!read) {
    // What arrived before the failure is shown all the same; the read's error is reported.
    DYX_SetLastError(readError);
    return false;
  }
  return parsed;
}

void LoggingView::ClearRows() {
  if (myList) myList->ClearRows();
}

bool LoggingView::AddRowTexts(GOW_TextList* list, const LineLogRowTexts& texts) {
  GOW_TextListRow row;
  if (!list->AddRow(&row, 0)) return false;
  const char16_t* cells[kColumnCount] = {texts.myLine,    texts.myDirection, texts.myTime,  texts.myCanId,
                                         texts.myRemote,  texts.myLength,    texts.myHex,   texts.myString,
                                         texts.myContent, texts.myNodeId};
  for (int i = 0; i < kColumnCount; ++i) {
    if (!cells[i][0]) continue;
    if (!list->SetCellText(row, i, cells[i])) return false;
  }
  if (texts.myColour != kLineLogDefaultColour)
    for (int i = 0; i < kColumnCount; ++i) list->SetCellColour(row, i, texts.myColour);
  return true;
}

bool LoggingView::FillRow(const LineLogRecord& record, LineLogRowTexts* texts) {
  myDecoder.FillRow(record, texts);
  return AddRowTexts(myList, *texts);
}

bool LoggingView::RebuildRows() {
  if (!myList) return true;
  myList->ClearRows();
  if (!myDecoder.Begin(&myOnlineApplication->myProject)) {
    myDecoder.End();
    return false;
  }
  bool ok = true;
  LineLogRowTexts texts;
  for (const LineLogRecord& record : myRecords) {
    if (!FillRow(record, &texts)) {
      ok = false;
      break;
    }
  }
  myDecoder.End();
  myList->Invalidate();
  return ok;
}

std::u16string LoggingView::LogFolder() const {
  std::u16string folder = myOnlineApplication->myVeluntSettings.myExportPath.myText;
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  return folder + u"Line Listener Logs";
}

bool LoggingView::SaveLogFile(std::u16string* path) {
  std::u16string folder = LogFolder();
  if (!MakeFolder(folder)) return false;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%y%m%d %H%M%S", &local);
  char16_t name[DYX_PathCapacity];
  if (!DYX_FormatWide(name, DYX_PathCapacity, u"%ls/Line Listener Data - %hs.txt", folder.c_str(), stamp)) {
    DYX_ReportError(RIV_LOC_ERR_PATH_TOO_COMPLEX);
    return false;
  }
  DYX_TextFile file;
  if (!file.Open(name, DYX_TEXT_UTF16LE_BOM, DYX_TEXT_OPEN_WRITE)) return false;
  std::u16string line;
  for (int c = 0; c < kSavedColumns; ++c) {
    if (c) line += u'\t';
    line += DYX_GetText(kColumns[c].myTitle);
  }
  if (!file.AppendLine(line.c_str())) return false;
  int rows = myList ? myList->GetRowCount() : 0;
  for (int r = 0; r < rows; ++r) {
    line.clear();
    for (int c = 0; c < kSavedColumns; ++c) {
      if (c) line += u'\t';
      line += myList->CellText(r, c);
    }
    if (!file.AppendLine(line.c_str())) return false;
  }
  if (!file.Close()) return false;
  if (path) *path = name;
  return true;
}

void LoggingView::BrowseLogFolder() {
  std::u16string folder = LogFolder();
  if (!MakeFolder(folder)) {
    myOnlineApplication->Log(u"%ls", DYX_GetText("LOC_EXPORT_FOLDER_NOT_CORRECT"));
    return;
  }
  DYX_ShellOpen(folder.c_str());
}

void LoggingView::Update() {
  if (myMode != LoggingModeNone) {
    uint32_t interval = myMode == LoggingModeSingle ? kSinglePollMs : kCyclicPollMs;
    uint32_t now = GetTickCount();
    if (now - myLastPoll > interval) {
      bool finished = false;
      if (!myOnlineApplication->GetLineLogStatus(&finished)) {
        ShowError(0, nullptr);
        StopLogging(true);
      } else if (finished && myMode == LoggingModeSingle) {
        StopLogging(false);
      }
      myLastPoll = GetTickCount();
    }
  }
  if (!myToolbar) return;
  switch (myToolbar->myClickedId) {
    case kButtonLog:
    case kButtonLogCyclic:
      if (myToolbar->IsButtonChecked(myToolbar->myClickedId)) {
        ClearRows();
        StartLogging(myToolbar->myClickedId == kButtonLog ? LoggingModeSingle : LoggingModeCyclic);
      } else {
        StopLogging(false);
      }
      break;
    case kButtonStop: StopLogging(false); break;
    case kButtonSave:
      if (!SaveLogFile()) ShowError(0, nullptr);
      break;
    case kButtonBrowse: BrowseLogFolder(); break;
    default: break;
  }
}
