// DeviceParameterPage: the network tab's property page for the devices selected in the
// network window: device type, a manager's NMT start-up and boot time, a slave's entries in
// every manager, guarding, heartbeat, SYNC and, for one device, its PDOs. One page edits all
// selected devices: a value shows only where all of them agree. The page is first built as a
// list of rows from the project (testable without widgets), then turned into grid rows.
#pragma once

#include <array>
#include <deque>
#include <cstdint>
#include <string>
#include <vector>

#include "core/DYX_GrowingArray.h"
#include "views/PdoParameterSection.h"

class CanOpenConfig;
class CanOpenDevice;
class ConfigHost;
class DeviceParameterPage;
class GOW_Button;
class GOW_Component;
class GOW_Edit;
class GOW_Form;

// Access classes of an object (AccessClassOf) and of a selection.
enum AccessClassType : uint32_t {
  ACCESS_CLASS_WRITABLE = 0,    // RW, RWR, RWW
  ACCESS_CLASS_WRITE_ONLY = 1,  // WO
  ACCESS_CLASS_READ_ONLY = 2,   // RO, CONST and anything else
  ACCESS_CLASS_MIXED = 3,       // the selected devices differ
};
uint32_t AccessClassOf(uint32_t accessType);

// The device type combo's keys.
inline constexpr int kDeviceTypeMixed = 3;
// The SYNC producer combo's keys: 0 off, 1 on, 2 the devices differ.
inline constexpr int kSyncProducerMixed = 2;
// The managers the page and its rules take into account, in node-id order.
inline constexpr int kMaxPageManagers = 16;
// Heartbeat consumer rows of one page (one per node id, plus the row to add one).
inline constexpr int kMaxConsumerRows = 128;

// A numeric row's object over the selection: only UNSIGNED8, UNSIGNED16 and UNSIGNED32 qualify.
struct NumericObjectContext {
  DeviceParameterPage* myPage = nullptr;
  uint32_t myIndex = 0;
  uint32_t mySubIndex = 0;
  uint32_t myHighLimit = 0;  // the largest high limit over the selection
  uint32_t myLowLimit = 0;   // the smallest low limit
  uint32_t myDataType = 0;
  uint32_t mySize = 0;       // bytes
};

// A manager's slave-assignment box: mask 0 is the download flag, else a bit of 0x1F81.
struct SlaveBitContext {
  DeviceParameterPage* myPage = nullptr;
  uint32_t myManagerId = 0;
  uint32_t myMask = 0;
};
// A concise DCF box: a manager's entries of the selected nodes, or (manager 0) every selected
// manager's own entry.
struct ConciseDcfContext {
  DeviceParameterPage* myPage = nullptr;
  uint32_t myManagerId = 0;
};
// One identity check row (0x1F84 to 0x1F88) of a manager.
struct IdentityContext {
  DeviceParameterPage* myPage = nullptr;
  GOW_Edit* myEdit = nullptr;  // the value edit, while the page is shown
  uint32_t myManagerId = 0;
  uint32_t myIndex = 0;
  uint32_t myLowLimit = 0;
  uint32_t myHighLimit = 0;
};
// A manager's guard time and retry factor for the selected nodes.
struct GuardingContext {
  DeviceParameterPage* myPage = nullptr;
  uint32_t myManagerId = 0;
  const char16_t* myGuardTimeText = nullptr;    // the two edits' bound texts
  const char16_t* myRetryFactorText = nullptr;
};
// A manager's own NMT start-up box: mask 0 is the download flag, else a bit of 0x1F80.
struct NmtStartupContext {
  DeviceParameterPage* myPage = nullptr;
  uint32_t myMask = 0;
};
// One heartbeat consumer row: the consumer (0 on the row that adds one) and its common time
// (0 when mixed or on the adding row).
struct HeartbeatConsumerRow {
  DeviceParameterPage* myPage = nullptr;
  uint32_t myConsumerId = 0;
  uint32_t myTime = 0;
  GOW_Button* myRemoveButton = nullptr;
  int myComboKey = 0;
  char16_t myTimeText[kPageNumberTextUnits] = {};
};
// A node that consumes the selected producers' heartbeat, with the common time or -1.
struct HeartbeatConsumer {
  uint32_t myNodeId = 0;
  int32_t myTime = -1;
};

// The bound values of one manager's groups.
struct ManagerPageState {
  uint32_t myNodeId = 0;
  uint8_t myChecks[7] = {};                  // download flag, then bits 0, 2, 3, 4, 5, 7 of 0x1F81
  uint8_t myConciseDcf = 0;
  uint8_t myIdentityChecks[5] = {};
  char16_t myIdentityTexts[5][kPageNumberTextUnits] = {};
  char16_t myGuardTime[kPageNumberTextUnits] = {};
  char16_t myRetryFactor[kPageNumberTextUnits] = {};
  char16_t myMasterTimeout[kPageNumberTextUnits] = {};
  SlaveBitContext myBitContexts[7];
  ConciseDcfContext myDcfContext;
  IdentityContext myIdentityContexts[5];
  GuardingContext myGuardingContext;
};

// The change handler a row's control calls.
enum PageHandlerType : uint8_t {
  PAGE_HANDLER_NONE = 0,
  PAGE_HANDLER_DEVICE_TYPE,
  PAGE_HANDLER_NUMERIC,
  PAGE_HANDLER_CONSUMER,
  PAGE_HANDLER_CONSUMER_TIME,
  PAGE_HANDLER_MASTER_GUARDING,
  PAGE_HANDLER_SYNC_PRODUCER,
  PAGE_HANDLER_SYNC_COBID,
  PAGE_HANDLER_NMT_STARTUP_BIT,
  PAGE_HANDLER_SLAVE_BIT,
  PAGE_HANDLER_CONCISE_DCF,
  PAGE_HANDLER_IDENTITY,           // the check box; the edit uses PAGE_HANDLER_IDENTITY_VALUE
  PAGE_HANDLER_IDENTITY_VALUE,
  PAGE_HANDLER_PDO_CHOSEN,
  PAGE_HANDLER_PDO_NUMBER,
  PAGE_HANDLER_PDO_TRANSMISSION,
  PAGE_HANDLER_PDO_VALID,
  PAGE_HANDLER_PDO_RTR,
  PAGE_HANDLER_PDO_COBID_LOCK,
  PAGE_HANDLER_PDO_MAPPING_LOCK,
  PAGE_HANDLER_PDO_MAPPING_ENTRY,
};

// What kind of control a row holds.
enum PageRowKind : uint8_t {
  PAGE_ROW_CHECK = 0,     // myVariable: uint8_t, myCheckState the state shown
  PAGE_ROW_EDIT,          // myVariable: char16_t[kPageNumberTextUnits]
  PAGE_ROW_COMBO,         // myVariable: int key, myItems
  PAGE_ROW_IDENTITY,      // check box (myVariable) and value edit (myText2)
  PAGE_ROW_CONSUMER,      // myVariable: HeartbeatConsumerRow
  PAGE_ROW_TEXT,          // a caption line of the PDO section, or the mapping lines' header
  PAGE_ROW_MAPPING,       // myVariable: PdoMappingLine; myItems its choices
};

struct PageComboItem {
  int myKey = 0;
  std::u16string myText;
};

// One row of the page, in display order.
struct PageRow {
  std::u16string myGroup;      // the group's title
  const char* myLabelKey = nullptr;
  std::u16string myLabel;      // used when there is no key (PDO lines)
  const char* myValueKey = nullptr;  // a text row's value; with it the row is a header line
  uint8_t myKind = PAGE_ROW_CHECK;
  uint32_t myTip = 0;
  bool myEnabled = true;
  bool mySecondEnabled = true;  // the identity row's edit
  int myCheckState = 0;         // 0, 1 or 2 (indeterminate: the box is made three-state)
  void* myVariable = nullptr;
  char16_t* myText2 = nullptr;
  std::vector<PageComboItem> myItems;
  uint8_t myHandler = PAGE_HANDLER_NONE;
  uint8_t mySecondHandler = PAGE_HANDLER_NONE;
  void* myContext = nullptr;
};

// What a grid control calls back with: the page, the handler and the row's context.
struct PageControlBinding {
  DeviceParameterPage* myPage = nullptr;
  uint8_t myHandler = PAGE_HANDLER_NONE;
  void* myContext = nullptr;
  void* myVariable = nullptr;  // an edit's bound text, a combo's bound key
};

class DeviceParameterPage {
 public:
  DeviceParameterPage(CanOpenConfig* config, ConfigHost* host);
  ~DeviceParameterPage();
  DeviceParameterPage(const DeviceParameterPage&) = delete;
  DeviceParameterPage& operator=(const DeviceParameterPage&) = delete;

  // The grid the page fills (null: the page builds its rows only). Its controls point into
  // the page, so the owner detaches (null) before either goes.
  void Attach(GOW_Form* form);
  // The disabled PDO COB-ID of the settings (bit 31 set).
  void SetDisabledCobIdValue(uint32_t value) { myPdo.myDisabledCobIdValue = value; }

  // Clears the bound values, texts and row contexts.
  void ResetPageState();
  // The selection anew from the project (only devices with a description), then the page.
  void ReloadSelection();
  // Builds the rows from the project and, when a grid is attached, the grid from them.
  void BuildDeviceParameterPage();
  // The periodic work: a clicked consumer or mapping line button, a pending rebuild, and the
  // change path with its undo snapshot when a handler changed the project.
  void Update();
  // The buttons of this tick alone: a consumer row's remove button, a mapping line's up, down
  // or remove button (only the first clicked one counts); sets the rebuild and modified flags.
  void HandleButtons();

  // --- Selection queries ---
  bool AllSelectedHaveObject(uint32_t index, uint32_t subIndex) const;
  // Sub-index 0 of the object, (value AND mask) >> shift, when every selected device agrees;
  // else false and -1.
  bool GetCommonValue(int64_t* value, uint32_t index, uint32_t mask, uint32_t shift) const;
  bool GetCommonValueAt(int64_t* value, uint32_t index, uint32_t subIndex, uint32_t mask, uint32_t shift) const;
  uint32_t GetSelectionAccessClass(uint32_t index, uint32_t subIndex) const;
  bool PrepareNumericContext(NumericObjectContext* context, uint32_t index, uint32_t subIndex);
  // The manager's 0x1F81 entry of the node: guard time, retry factor and access class; all
  // -1 when the manager or its entry is missing.
  void GetSlaveGuarding(uint32_t managerId, uint32_t nodeId, int64_t* guardTime, int64_t* retryFactor,
                        int64_t* accessClass) const;
  // The project's managers the page considers: node-id order, at most kMaxPageManagers.
  void GetPageManagers(DYX_GrowingArray<CanOpenDevice*, 16>* list) const;

  // --- Change handlers (DevicePageHandlers.cpp): false refuses and changes nothing ---
  bool OnDeviceTypeChanged(int key);
  bool OnNumericValueChanged(NumericObjectContext* context, const char16_t* text);
  bool OnHeartbeatConsumerChanged(HeartbeatConsumerRow* row, int key);
  bool OnHeartbeatConsumerTimeChanged(HeartbeatConsumerRow* row, const char16_t* text);
  bool OnMasterGuardingChanged(GuardingContext* context);
  bool OnSyncProducerChanged(int key);
  bool OnSyncCobIdChanged(NumericObjectContext* context, const char16_t* text);
  bool OnNmtStartupBitChanged(NmtStartupContext* context, int state);
  bool OnSlaveAssignmentBitChanged(SlaveBitContext* context, int state);
  bool OnConciseDcfFlagChanged(ConciseDcfContext* context, int state);
  bool OnIdentityCheckChanged(IdentityContext* context, int state);
  bool OnIdentityValueChanged(IdentityContext* context, const char16_t* text);
  // Clears the bits of a writable object of at most 32 bits; true when the value changed.
  bool ClearObjectBits(uint32_t mask, CanOpenDevice* device, uint32_t subIndex, uint32_t index);
  void ApplyHeartbeatGuardingRule();

  // --- PDO section (PdoParameterSection.cpp) ---
  // The section's rows for the current device, appended to the page; clears its rebuild flag.
  void BuildPdoSection();
  bool OnPdoChosen(int key);
  bool OnPdoNumberEdited(PdoNumberContext* context, const char16_t* text);
  bool OnPdoTransmissionTypeChosen(int key);
  bool OnPdoValidToggled(int state);
  bool OnPdoRtrToggled(int state);
  bool OnPdoCobIdLockToggled(int state);
  bool OnPdoMappingLockToggled(int state);
  bool OnPdoMappingEntryChosen(PdoMappingLine* line, int key);
  // A mapping line's button: 0 up, 1 down, 2 remove.
  bool OnPdoMappingButton(PdoMappingLine* line, int button);

  // --- State ---
  CanOpenConfig* myConfig = nullptr;
  ConfigHost* myHost = nullptr;
  GOW_Form* myForm = nullptr;
  CanOpenDevice* myCurrentDevice = nullptr;           // the first selected device
  DYX_GrowingArray<CanOpenDevice*, 16> mySelected;    // with a description, node-id order
  bool myPageRebuildFlag = false;
  bool myModifiedFlag = false;
  bool myPdoSectionRebuildFlag = false;
  uint32_t myBuildCount = 0;                          // pages built so far
  std::vector<PageRow> myRows;                        // the page as last built
  std::deque<PageControlBinding> myBindings;          // the grid controls' callback data

  // Runs a row's handler for a control's new state, key or text; false refuses the change.
  bool Dispatch(const PageControlBinding& binding, int state, int key, const char16_t* text);

  // Bound values.
  int myDeviceTypeValue = 1;                          // 1 slave, 2 manager, 3 mixed
  uint8_t myNmtChecks[8] = {};                        // download flag, then 0x1F80 bits 0..6
  uint8_t myOwnConciseDcf = 0;
  char16_t myBootTimeText[kPageNumberTextUnits] = {};
  ManagerPageState myManagers[kMaxPageManagers];
  int myManagerCount = 0;
  char16_t mySlaveGuardTimeText[kPageNumberTextUnits] = {};
  char16_t myLifeTimeFactorText[kPageNumberTextUnits] = {};
  char16_t mySlaveTimeoutText[kPageNumberTextUnits] = {};  // a number, or the "guarding disabled" text
  char16_t myHeartbeatText[kPageNumberTextUnits] = {};
  std::vector<HeartbeatConsumer> myConsumers;
  std::array<HeartbeatConsumerRow, kMaxConsumerRows> myConsumerRows;
  int myConsumerRowCount = 0;
  int mySyncProducerValue = 0;
  char16_t mySyncCobIdText[kPageNumberTextUnits] = {};
  char16_t mySyncPeriodText[kPageNumberTextUnits] = {};
  char16_t mySyncWindowText[kPageNumberTextUnits] = {};
  // Row contexts: 0x1F89, 0x1017, 0x100C, 0x100D, 0x1005, 0x1006, 0x1007.
  NumericObjectContext myBootTimeContext, myHeartbeatContext, myGuardTimeContext, myLifeTimeContext,
      mySyncCobIdContext, mySyncPeriodContext, mySyncWindowContext;
  NmtStartupContext myNmtContexts[8];
  ConciseDcfContext myOwnDcfContext;
  PdoSectionState myPdo;                              // the PDO section (one device)

  // Why the last value was refused, for the message box of the next tick (the owner takes
  // it); empty when nothing was refused since.
  std::u16string myRefusal;
  // Says why a handler refuses a value: the line goes to the info log at once and waits in
  // myRefusal for the message box. Returns false, the handler's answer.
  bool Refuse(const std::u16string& why);
  // The line of a store a device refused: "LOC_PARAMETER_ERROR_SET_PARAMETER".
  static std::u16string StoreFailureLine(const char16_t* value, uint32_t nodeId, uint32_t index, uint32_t subIndex);
  // The same with the value in hexadecimal ("0x%X"): COB-IDs and mapping entries.
  static std::u16string HexStoreFailureLine(uint32_t value, uint32_t nodeId, uint32_t index, uint32_t subIndex);
  // "The COB-ID <text> is already used in the network; the old value stays."
  static std::u16string CobIdUsedLine(const char16_t* text);
  // The first selected device's node id (0 without a selection): the sub-index a manager's
  // per-node entry is named by.
  uint32_t FirstSelectedNode() const;
  // Reports a store a device refused, with the value as text: "LOC_PARAMETER_ERROR_SET_PARAMETER".
  void ReportStoreFailure(const char16_t* value, uint32_t nodeId, uint32_t index, uint32_t subIndex);
  void ReportStoreFailure(uint32_t value, uint32_t nodeId, uint32_t index, uint32_t subIndex);

 private:
  void AddRow(PageRow row) { myRows.push_back(std::move(row)); }
  void BuildDeviceSettings();
  void BuildSlaveSettings(CanOpenDevice* manager, ManagerPageState* state);
  void BuildGuarding(bool heartbeatInUse);
  void BuildManagerSettings();
  void BuildBootTime();
  void BuildHeartbeat();
  void BuildSync();
  void BuildView();
  void MakeControl(PageRow* row);
  PageControlBinding* Bind(uint8_t handler, void* context, void* variable);
};
