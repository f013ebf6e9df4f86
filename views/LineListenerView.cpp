// LineListenerView: the Line Listener's toolbar, its frame list and the recording's course
// (start, status polls at 1 s or 8 s, stop with fetch, each command on the view's worker),
// and the saved text file.
#include "views/LineListenerView.h"

#include <ctime>
#include <new>
#include <utility>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "core/DYX_TextFile.h"
#include "canopen/Application.h"
#include "canopen/ModuleReport.h"
#include "gui/GOW_Toolbar.h"
#include "gui/GOW_VirtualTextList.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Scale.h"

namespace {

constexpr int kViewOrder = 5;
constexpr int kViewBitmap = 130;
constexpr int kHelpContext = 8000;
constexpr int kNodeIdColumn = 9;
// Columns written to the saved file (the hidden node id column stays out).
constexpr int kSavedColumns = 9;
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

struct ColumnSpec {
  const char* myTitle;  // null: no title
  int myWidth;          // pixels; 0 fits the widest text
  int myAlignment;
  int myKeyColumn;      // the column whose key orders it; -1 not sortable
  bool myGrows = false; // myWidth is the least: a wider text in view widens the column
};
// The line number grows past what 50 pixels show (a recording of a million frames has
// seven digits); its column widens rather than cut the leading digits.
constexpr ColumnSpec kColumns[LoggingView::kColumnCount] = {
    {"LOC_LINELISTENER_LINE", 50, GOW_ALIGN_RIGHT, 0, true},
    {"LOC_LINELISTENER_TXRX", 50, GOW_ALIGN_CENTER, 1},
    {"LOC_LINELISTENER_TIME", 90, GOW_ALIGN_RIGHT, 2},
    {"LOC_LINELISTENER_CANID", 120, GOW_ALIGN_RIGHT, 3},
    {"LOC_LINELISTENER_RTR", 50, GOW_ALIGN_CENTER, 4},
    {"LOC_LINELISTENER_DATALENGTH", 50, GOW_ALIGN_CENTER, 5},
    {"LOC_LINELISTENER_DATAHEX", 190, GOW_ALIGN_LEFT, -1},
    {"LOC_LINELISTENER_DATASTRING", 110, GOW_ALIGN_LEFT, -1},
    {"LOC_LINELISTENER_CONTENT", 0, GOW_ALIGN_LEFT, kNodeIdColumn},
    {nullptr, 1, GOW_ALIGN_LEFT, -1},
};

// The CAN id's text ("%03X / %d", a 29-bit one "%08X / %d") orders as its first twelve
// units do, and two identifiers' texts differ within them (the hexadecimal part, or for an
// 11-bit identifier the decimal part, of up to six digits). Each unit takes five bits, in
// the order of the characters the text may hold: its end, blank, slash, digits, A to F.
uint64_t CanIdKey(const LineLogRecord& record) {
  char16_t text[32];
  int n = LineLogWriteHex(text, record.myIdentifier, record.myExtended ? 8 : 3);
  text[n++] = u' ';
  text[n++] = u'/';
  text[n++] = u' ';
  LineLogWriteDecimal(text + n, record.myIdentifier);
  uint64_t key = 0;
  bool ended = false;
  for (int i = 0; i < 12; ++i) {
    char16_t c = ended ? 0 : text[i];
    ended = ended || c == 0;
    uint64_t rank = c == 0 ? 0 : c == u' ' ? 1 : c == u'/' ? 2 : c <= u'9' ? 3 + (c - u'0') : 13 + (c - u'A');
    key = key << 5 | rank;
  }
  return key;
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
      myOnlineApplication(application),
      myJob(application) {
  myHelpContext = kHelpContext;
  myFlags |= ViewFlagOffline;
}

LoggingView::~LoggingView() = default;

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

void LoggingView::OnLanguageChanged() {
  if (!myToolbar || !myList) return;
  for (const ToolbarButtonSpec& b : kButtons) myToolbar->SetTooltip(b.myId, DYX_GetText(b.myTooltip));
  for (int i = 0; i < kColumnCount; ++i)
    if (kColumns[i].myTitle) myList->SetColumnTitle(i, DYX_GetText(kColumns[i].myTitle));
  RebuildRows();
}

GOW_VirtualTextList* LoggingView::CreateFrameList(GOW_Core* parent) {
  GOW_VirtualTextList* list =
      GOW_VirtualTextList::Create(parent, kColumnCount, parent->myWidth, parent->myHeight, GOW_STYLE_CLIENT_EDGE);
  if (!list) return nullptr;
  list->myRightAnchor = GOW_Anchor{&parent->myWidth, 0};
  list->myBottomAnchor = GOW_Anchor{&parent->myHeight, 0};
  list->SetMetrics(list->myRowSpacing, list->myLook, list->myColumnSpacing, 0xE0E0E0);
  for (int i = 0; i < kColumnCount; ++i) {
    const ColumnSpec& c = kColumns[i];
    GOW_ListColumnSpec spec;
    spec.myTitle = c.myTitle ? DYX_GetText(c.myTitle) : u"";
    // Widths are logical pixels, placed in the display's.
    spec.myWidthMode = c.myWidth && !c.myGrows ? GOW_WIDTH_PIXELS : GOW_WIDTH_AUTO_FIT;
    spec.myWidth = PLT_Scaled(c.myWidth);
    spec.myAlignment = c.myAlignment;
    // The parent deletes the list with itself.
    if (!list->SetColumn(spec, i)) return nullptr;
    if (c.myGrows) list->SetColumnMinimumWidth(i, PLT_Scaled(c.myWidth));
    if (c.myKeyColumn >= 0) list->SetColumnSortKey(i, c.myKeyColumn);
  }
  list->SetVisibleColumns((1u << kNodeIdColumn) - 1);  // the node id column stays hidden
  list->mySortColumn = 0;
  return list;
}

void LoggingView::DestroyContents() {
  // The list's rows go with the window; the records stay, so that reopening shows them.
  if (myList) myList->ClearRows();
  myRows.Forget();
  myList = nullptr;
  myToolbar = nullptr;
  myQueuedClick = -1;
  if (myJob.IsBusy()) {
    if (myCommand == kCommandFetch) {
      // The frames are no longer wanted: the read sends nothing more.
      myJob.Cancel();
    } else {
      // A start or poll ends by itself; a recording it leaves running is drained after it.
      if (myMode != LoggingModeNone || myCommand == kCommandStart) *myDrainAfter = true;
      myJob.Forget();
    }
  } else if (myMode != LoggingModeNone) {
    // The module keeps recording until its log is read: drain it and drop the frames.
    if (StartCommand(kCommandDrain, false)) myJob.Forget();
  }
  myMode = LoggingModeNone;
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

bool LoggingView::StartCommand(uint32_t kind, bool busy) {
  bool cyclic = myStartMode == LoggingModeCyclic;
  auto work = [kind, cyclic, drainAfter = myDrainAfter](const ModuleClient& client) {
    return RunCommand(client, kind, cyclic, *drainAfter);
  };
  if (!myJob.Start("LineListener", std::move(work), busy)) {
    ShowError(0, nullptr);
    return false;
  }
  myCommand = kind;
  return true;
}

LoggingView::CommandEnd LoggingView::RunCommand(const ModuleClient& client, uint32_t kind, bool cyclic,
                                                std::atomic<bool>& drainAfter) {
  CommandEnd end;
  switch (kind) {
    case kCommandStart: end.myResult = client.StartLineLog(cyclic); break;
    case kCommandStatus: end.myResult = client.GetLineLogStatus(&end.myRecordingDone); break;
    case kCommandFetch: FetchLog(client, &end); break;
    default: break;
  }
  if (kind == kCommandDrain || drainAfter.exchange(false)) {
    // The view has closed during a recording: its log is read and thrown away, and the
    // command's own result stays.
    uint32_t count = 0;
    uint8_t* bytes = nullptr;
    client.ReadLineLog(&count, &bytes);
    DYX_Free(bytes);
  }
  return end;
}

void LoggingView::StartLogging(uint32_t mode) {
  myStartMode = mode;
  if (myToolbar) {
    myToolbar->EnableButton(false, kButtonStop);
    myToolbar->EnableButton(false, kButtonSave);
  }
  if (!StartCommand(kCommandStart, true)) StopLogging(true);
}

void LoggingView::StopLogging(bool skipFetch) {
  SetLogButtons(-1);
  if (myToolbar) myToolbar->EnableButton(false, kButtonStop);
  myMode = LoggingModeNone;
  if (!skipFetch) {
    // The rows stand for the records about to be replaced.
    ClearRows();
    if (StartCommand(kCommandFetch, true)) {
      if (myToolbar) myToolbar->EnableButton(false, kButtonSave);
      return;
    }
  }
  if (myToolbar) myToolbar->EnableButton(myList && myList->GetRowCount() > 0, kButtonSave);
}

void LoggingView::FinishCommand() {
  CommandEnd ended;
  if (!myJob.TakeEnd(&ended)) return;
  const CommandEnd* end = &ended;
  const bool ok = end->Ok();
  switch (myCommand) {
    case kCommandStart:
      if (!ok) {
        ShowEndError(ended);
        StopLogging(true);
        return;
      }
      SetLogButtons(myStartMode == LoggingModeSingle ? kButtonLog : kButtonLogCyclic);
      if (myToolbar) {
        myToolbar->EnableButton(true, kButtonStop);
        myToolbar->EnableButton(false, kButtonSave);
      }
      myMode = myStartMode;
      myLastPoll = GetTickCount();
      return;
    case kCommandStatus:
      myLastPoll = GetTickCount();
      if (myMode == LoggingModeNone) return;  // stopped meanwhile
      if (!ok) {
        ShowEndError(ended);
        StopLogging(true);
      } else if (end->myRecordingDone && myMode == LoggingModeSingle) {
        StopLogging(false);
      }
      return;
    case kCommandFetch:
      // What arrived before a failure is shown all the same; the failure is reported.
      myRows.myRecords.swap(ended.myRecords);
      if (!ok) ShowEndError(ended);
      RebuildRows();
      if (myToolbar) myToolbar->EnableButton(myList && myList->GetRowCount() > 0, kButtonSave);
      return;
    default: return;
  }
}

void LoggingView::ShowEndError(const CommandEnd& end) {
  // The failure as the work met it: the module call's first, then one on this side after
  // it (a log that does not parse keeps the read's failure as the one shown; running out of
  // memory replaces it).
  DYX_SetLastError(0);
  bool read = ReportModuleFailure(end.myResult);
  if (end.myError) {
    DYX_TakenError readError;
    readError.Take();
    DYX_ReportError(end.myError);
    if (!read && end.myError != RIV_LOC_ERR_OUT_OF_MEMORY) readError.Report();
  }
  ShowError(0, nullptr);
}

void LoggingView::FetchLog(const ModuleClient& client, CommandEnd* end) {
  uint32_t count = 0;
  uint8_t* bytes = nullptr;
  end->myResult = client.ReadLineLog(&count, &bytes);
  end->myRecords.clear();
  if (bytes) {
    try {
      // What fails here the tick reports: nothing is said on this thread.
      DYX_QuietScope quiet;
      if (!ParseLineLog(bytes, count, &end->myRecords)) end->myError = RIV_LOC_ERR_INTERNAL;
    } catch (const std::bad_alloc&) {
      end->myError = RIV_LOC_ERR_OUT_OF_MEMORY;
    }
  }
  DYX_Free(bytes);
}

void LoggingView::ClearRows() {
  if (myList) myList->ClearRows();
  myRows.Forget();
}

bool LoggingView::RebuildRows() {
  if (!myList) return true;
  return myRows.Refill(&myOnlineApplication->myProject, myList);
}

// ---- The rows ---------------------------------------------------------------------------------------

bool LineLogRows::Refill(const CanOpenConfig* project, GOW_VirtualTextList* list) {
  list->ClearRows();
  Forget();
  if (!myDecoder.Begin(project)) {
    myDecoder.End();
    return false;
  }
  try {
    myFacts.resize(myRecords.size());
  } catch (const std::bad_alloc&) {
    Forget();
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  for (size_t i = 0; i < myRecords.size(); ++i) myDecoder.Learn(myRecords[i], uint32_t(i), &myFacts[i]);
  myDecoder.ReleaseProject();
  const std::u16string tx = myDecoder.Text(LineLogDecoder::kTextTx);
  const std::u16string rx = myDecoder.Text(LineLogDecoder::kTextRx);
  myTxKey = tx > rx ? 1 : 0;
  myRxKey = rx > tx ? 1 : 0;
  list->SetSource(RowTexts, RowKey, this);
  if (!list->SetRecordCount(uint32_t(myRecords.size()))) {
    Forget();
    return false;
  }
  list->Invalidate();
  return true;
}

void LineLogRows::Forget() {
  myDecoder.End();
  std::vector<LineLogRowFacts>().swap(myFacts);
}

const LineLogRowTexts& LineLogRows::TextsOf(uint32_t record) {
  myDecoder.FillRowAt(myRecords, record, myFacts[record], &myTexts);
  return myTexts;
}

void LineLogRows::RowTexts(uint32_t record, GOW_VirtualRow* row, void* data) {
  auto* rows = static_cast<LineLogRows*>(data);
  if (record >= rows->myFacts.size() || record >= rows->myRecords.size()) return;
  const LineLogRowTexts& t = rows->TextsOf(record);
  const char16_t* cells[LoggingView::kColumnCount] = {t.myLine,   t.myDirection, t.myTime,    t.myCanId,
                                                      t.myRemote, t.myLength,    t.myHex,     t.myString,
                                                      t.myContent, t.myNodeId};
  for (int i = 0; i < LoggingView::kColumnCount; ++i) row->myTexts[i] = cells[i];
  row->myColour = t.myColour;
}

uint64_t LineLogRows::RowKey(uint32_t record, int keyColumn, void* data) {
  auto* rows = static_cast<LineLogRows*>(data);
  if (record >= rows->myFacts.size() || record >= rows->myRecords.size()) return 0;
  const LineLogRecord& r = rows->myRecords[record];
  switch (keyColumn) {
    case 0: return r.myLine;
    case 1: return r.mySent ? rows->myTxKey : rows->myRxKey;
    case 2: return r.myDelta;
    case 3: return CanIdKey(r);
    case 4: return r.myRemoteRequest ? 1 : 0;
    case 5: return r.myLength;
    case kNodeIdColumn: return rows->myFacts[record].myNodeId;
    default: return 0;
  }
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
  GOW_VirtualRow texts;
  for (int r = 0; r < rows; ++r) {
    line.clear();
    myList->RowTexts(r, &texts);
    for (int c = 0; c < kSavedColumns; ++c) {
      if (c) line += u'\t';
      if (texts.myTexts[c]) line += texts.myTexts[c];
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
  if (!DYX_ShellOpen(folder.c_str())) ShowError(0, nullptr);  // no opener on this system
}

void LoggingView::Update() {
  FinishCommand();
  if (myMode != LoggingModeNone && !myJob.IsBusy()) {
    uint32_t interval = myMode == LoggingModeSingle ? kSinglePollMs : kCyclicPollMs;
    if (GetTickCount() - myLastPoll > interval) StartCommand(kCommandStatus, false);
  }
  if (!myToolbar) return;
  int clicked = myToolbar->myClickedId;
  bool down = clicked >= 0 && myToolbar->IsButtonChecked(clicked);
  // A button clicked while a command runs is handled, as it was clicked, once it has ended.
  if (clicked >= 0 && myJob.IsBusy()) {
    myQueuedClick = clicked;
    myQueuedDown = down;
  }
  if (myJob.IsBusy()) return;
  if (clicked < 0) {
    clicked = myQueuedClick;
    down = myQueuedDown;
  }
  myQueuedClick = -1;
  OnButton(clicked, down);
}

void LoggingView::OnButton(int id, bool down) {
  switch (id) {
    case kButtonLog:
    case kButtonLogCyclic:
      if (down) {
        ClearRows();
        StartLogging(id == kButtonLog ? LoggingModeSingle : LoggingModeCyclic);
      } else {
        // A recording that ended meanwhile (its click waited for a command) has nothing more.
        StopLogging(myMode == LoggingModeNone);
      }
      break;
    case kButtonStop: StopLogging(myMode == LoggingModeNone); break;
    case kButtonSave:
      if (!SaveLogFile()) ShowError(0, nullptr);
      break;
    case kButtonBrowse: BrowseLogFolder(); break;
    default: break;
  }
}
