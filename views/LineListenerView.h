// LineListenerView: the Line Listener. It has the manager module record the network's CAN
// traffic (once, or cyclically until stopped), polls for the end, fetches the recorded
// frames and shows them decoded in a sortable list, which it can save as a text file.
// The module's commands run on the view's worker, one at a time; the view's periodic update
// starts them and takes what they bring.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/RIV_View.h"
#include "canopen/ModuleJob.h"
#include "views/LineListenerDecoding.h"

class Application;
class CanOpenConfig;
class GOW_Toolbar;
class GOW_VirtualTextList;
struct GOW_VirtualRow;

// What the module is recording.
enum LoggingModeType : uint32_t {
  LoggingModeNone = 0,
  LoggingModeSingle = 1,
  LoggingModeCyclic = 2,
};

// The frames of a recording as the frame list shows them: the records, what the refill
// learned of each, and the decoding that makes a row's texts when the list paints, measures
// or saves the row. A million frames cost their records and a few bytes each.
class LineLogRows {
 public:
  // Decodes every record against the project once (in log order) and gives the list one
  // row per record, in line order; the project is not read afterwards. False with the last
  // error (the list left empty) when the decoding context or the memory fails.
  bool Refill(const CanOpenConfig* project, GOW_VirtualTextList* list);
  // The rows' texts and facts go (the records stay).
  void Forget();
  // The texts of a record's row (columns 0 to 9 and its colour).
  const LineLogRowTexts& TextsOf(uint32_t record);

  std::vector<LineLogRecord> myRecords;  // the frames of the last fetch

 private:
  static void RowTexts(uint32_t record, GOW_VirtualRow* row, void* data);
  // The order of the list's columns: the line, direction, time, CAN id and RTR as their
  // texts order, the data length and the content's node id as numbers.
  static uint64_t RowKey(uint32_t record, int keyColumn, void* data);

  LineLogDecoder myDecoder;
  std::vector<LineLogRowFacts> myFacts;  // by record, from the last refill
  LineLogRowTexts myTexts;               // the row made last
  uint64_t myTxKey = 0;                  // the direction texts' order
  uint64_t myRxKey = 0;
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
  // Clears the rows (the records stay for the next opening). A recording still running is
  // drained from the module and thrown away on the worker; a fetch in progress sends nothing
  // more (the module forgets a log read part-way).
  void DestroyContents() override;
  // The toolbar's tips, the column titles and the decoded rows follow the language.
  void OnLanguageChanged() override;
  // The end of the worker's command, the status poll while recording, then the toolbar
  // button clicked this tick (or one clicked while a command ran).
  void Update() override;

  // Starts a recording (mode 1 or 2) on the worker; its end sets the mode and the buttons, a
  // failure is shown and leaves the mode at none.
  void StartLogging(uint32_t mode);
  // Ends the recording at once; unless skipFetch, its frames are fetched on the worker and
  // shown when they have come.
  void StopLogging(bool skipFetch);
  // What a command's work returns: how its module call ended, and what it brought.
  struct CommandEnd {
    ModuleResult myResult;
    // A failure on this side after the log was read: RIV_LOC_ERR_INTERNAL when it does not
    // parse (the frames before the fault are kept), RIV_LOC_ERR_OUT_OF_MEMORY; else 0.
    uint32_t myError = 0;
    bool myRecordingDone = false;          // a status poll's answer
    std::vector<LineLogRecord> myRecords;  // a fetch's frames (also those before a failure)

    bool Ok() const { return myResult.Ok() && myError == 0; }
  };
  // On any thread: reads the module's log into the records of a command's end.
  static void FetchLog(const ModuleClient& client, CommandEnd* end);
  // Whether a command of the view runs on its worker (also one of its last opening).
  bool IsCommandRunning() const { return myJob.IsBusy(); }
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
  static GOW_VirtualTextList* CreateFrameList(GOW_Core* parent);

  uint32_t Mode() const { return myMode; }
  const std::vector<LineLogRecord>& Records() const { return myRows.myRecords; }
  GOW_VirtualTextList* List() const { return myList; }
  GOW_Toolbar* Toolbar() const { return myToolbar; }

 private:
  // What the worker runs.
  enum CommandKind : uint32_t { kCommandNone, kCommandStart, kCommandStatus, kCommandFetch, kCommandDrain };

  void SetLogButtons(int down);
  void BrowseLogFolder();
  // Starts the command on the worker; false with the error shown.
  bool StartCommand(uint32_t kind, bool busy);
  // On the worker: the command, then the drain a closing asked for meanwhile (drainAfter).
  static CommandEnd RunCommand(const ModuleClient& client, uint32_t kind, bool cyclic,
                               std::atomic<bool>& drainAfter);
  // The tick's side of the command's end.
  void FinishCommand();
  // Shows the error a failed command ended with.
  void ShowEndError(const CommandEnd& end);
  // A toolbar button's click; down: a Log button's state after it.
  void OnButton(int id, bool down);

  Application* myOnlineApplication;
  GOW_VirtualTextList* myList = nullptr;  // while open
  GOW_Toolbar* myToolbar = nullptr;       // while open
  LineLogRows myRows;                     // the records outlive the window
  uint32_t myMode = LoggingModeNone;      // LoggingModeType
  uint32_t myLastPoll = 0;                // tick count of the last status poll
  uint32_t myCommand = kCommandNone;      // what the worker runs or ran last
  uint32_t myStartMode = LoggingModeNone; // the mode a start asks for
  int myQueuedClick = -1;                 // a button clicked while a command ran
  bool myQueuedDown = false;              // the state that click left a Log button in
  // Set when the view closes during a recording while a command runs: the worker drains the
  // module's log after it. Shared with the command's work, which may outlive the view.
  std::shared_ptr<std::atomic<bool>> myDrainAfter = std::make_shared<std::atomic<bool>>(false);
  // The "LineListener" worker: its work holds what it works on and returns what it brings.
  ModuleJob<CommandEnd> myJob;
};
