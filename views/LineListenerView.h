// LineListenerView: the Line Listener. It has the manager module record the network's CAN
// traffic (once, or cyclically until stopped), polls for the end, fetches the recorded
// frames and shows them decoded in a sortable list, which it can save as a text file.
// Everything runs on the GUI thread in the view's periodic update.
#pragma once

#include <cstdint>
#include <vector>

#include "app/RIV_View.h"
#include "views/LineListenerDecoding.h"

class Application;
class GOW_TextList;
class GOW_Toolbar;

// What the module is recording.
enum LoggingModeType : uint32_t {
  LoggingModeNone = 0,
  LoggingModeSingle = 1,
  LoggingModeCyclic = 2,
};

class LoggingView : public RIV_View {
 public:
  // Toolbar button ids.
  static constexpr int kButtonLog = 0;
  static constexpr int kButtonLogCyclic = 1;
  static constexpr int kButtonStop = 2;
  static constexpr int kButtonSave = 3;
  static constexpr int kButtonBrowse = 4;
  static constexpr int kColumnCount = 10;
  // Poll intervals of the recording's status, in milliseconds.
  static constexpr uint32_t kSinglePollMs = 1000;
  static constexpr uint32_t kCyclicPollMs = 8000;

  explicit LoggingView(Application* application);
  ~LoggingView() override;

  bool CreateContents(GOW_Core* parent) override;
  // Clears the rows (the records stay for the next opening); a recording still running is
  // drained from the module and thrown away.
  void DestroyContents() override;
  // The status poll while recording, then the toolbar button clicked this tick.
  void Update() override;

  // Starts a recording (mode 1 or 2); a failure is shown and leaves the mode at none.
  void StartLogging(uint32_t mode);
  // Ends the recording; unless skipFetch, its frames are fetched and shown.
  void StopLogging(bool skipFetch);
  // Reads the module's log into the records; a log that does not parse keeps the frames
  // before the fault and fails with RIV_LOC_ERR_INTERNAL.
  bool FetchLog();
  void ClearRows();
  // One row per record, decoded against the current project.
  bool RebuildRows();
  // The list's rows (columns 0 to 8, in the list's order) into a new UTF-16 file in the
  // "Line Listener Logs" folder of the export folder; *path (when given) receives its name.
  bool SaveLogFile(std::u16string* path = nullptr);
  // The folder the logs go to ("<export folder>/Line Listener Logs").
  std::u16string LogFolder() const;

  // The frame list with its ten columns (the node id hidden), filling parent to its right
  // and bottom edges; null with the last error (the parent deletes what was made).
  static GOW_TextList* CreateFrameList(GOW_Core* parent);
  // Appends one row of decoded texts (columns 0 to 9, the row's colour) to a frame list.
  static bool AddRowTexts(GOW_TextList* list, const LineLogRowTexts& texts);

  uint32_t Mode() const { return myMode; }
  const std::vector<LineLogRecord>& Records() const { return myRecords; }
  GOW_TextList* List() const { return myList; }
  GOW_Toolbar* Toolbar() const { return myToolbar; }

 private:
  bool FillRow(const LineLogRecord& record, LineLogRowTexts* texts);
  void SetLogButtons(int down);
  void BrowseLogFolder();

  Application* myOnlineApplication;
  GOW_TextList* myList = nullptr;       // while open
  GOW_Toolbar* myToolbar = nullptr;     // while open
  std::vector<LineLogRecord> myRecords; // the frames of the last fetch; outlive the window
  uint32_t myMode = LoggingModeNone;    // LoggingModeType
  uint32_t myLastPoll = 0;              // tick count of the last status poll
  LineLogDecoder myDecoder;             // rebuilt for every refill
};
