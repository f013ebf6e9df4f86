// ObjectAccessPanel: the object dictionaries of the project's nodes as a tree, and the
// selected object's facts and value in a property grid. Embedded in the main view's object
// dictionary tab it edits the project's stored values (with undo); inside the object access
// view it reads and writes single objects of the live network, also of any node, index and
// sub-index through the generic access item. GUI thread only; a read or write of the live
// network runs on the panel's worker, and the tick that sees its end shows what came of it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "eds/EdsObjectInfo.h"
#include "canopen/ModuleJob.h"

class Application;
class GOW_Button;
class GOW_Core;
class GOW_Edit;
class GOW_Form;
class GOW_Splitter;
class GOW_Tree;
struct GOW_TreeItem;
class RIV_View;

// Tree item values besides the node, object and sub-object items.
inline constexpr uint32_t kObjectAccessGenericItem = 128;
inline constexpr uint32_t kObjectAccessRootItem = 129;
// A sub-object item carries this bit with its node id.
inline constexpr uint32_t kObjectAccessSubObjectBit = 0x80;

class ObjectAccessPanel {
 public:
  // One read or written value of the cache.
  struct CachedValue {
    uint32_t myBitLength = 0;
    std::vector<uint8_t> myBytes;
  };

  ObjectAccessPanel(Application* application, RIV_View* view);
  ~ObjectAccessPanel();
  ObjectAccessPanel(const ObjectAccessPanel&) = delete;
  ObjectAccessPanel& operator=(const ObjectAccessPanel&) = delete;

  // The splitter, the tree, the grid and (not embedded) the Read and Write buttons in
  // parent; then the tree is filled and its first described selected node chosen.
  bool Create(GOW_Core* parent, bool embedded);
  // Frees both caches and forgets the widgets; keeps the splitter position.
  void Destroy();
  // Rebuilds the tree from the project; without select its expansion and selection stay.
  void FillTree(bool select);
  // The periodic work: selection, file name, generic access, page, Read and Write.
  void Update();
  // The property grid for the current selection.
  void BuildPage();
  // The language changed: the buttons, the tree (its expanded items and selection kept) and
  // the page take the new texts.
  void OnLanguageChanged();

  // The work of the Read and Write buttons (the value of the current selection): started on
  // the panel's worker, true at once; the tick that sees its end caches and shows the value,
  // writes a DOMAIN's file, or shows the error. False when nothing started: the error shown,
  // a refused value told, or the user kept the file a DOMAIN read would replace.
  bool ReadValue();
  bool WriteValue();
  // Whether a read or write runs (also one of the view's last opening); the buttons are
  // disabled meanwhile.
  bool IsTransferRunning() const { return myTransfer.IsBusy(); }
  // The value edit's commit: parsed and checked against the object's (or the type's)
  // limits, then stored in the project with undo (embedded) or in the value cache; a value
  // that does not fit keeps the old one.
  void CommitValue();

  GOW_Tree* Tree() const { return myTree; }
  GOW_Form* Form() const { return myForm; }
  GOW_Button* ReadButton() const { return myReadButton; }
  GOW_Button* WriteButton() const { return myWriteButton; }
  uint32_t CurrentKey() const;
  const char16_t* ValueText() const { return myValueText; }
  const char16_t* FileName() const { return myFileName; }
  uint32_t DataType() const { return myDataType; }
  const std::map<uint32_t, CachedValue>& ValueCache() const { return myValueCache; }

  int32_t mySplitterPos = 300;              // width of the tree pane, saved with the settings
  // The selection.
  uint32_t myNodeId = 1;
  uint32_t myIndex = 0x1000;
  uint32_t mySubIndex = 0;
  uint32_t myDataType = 0;                  // CiA 301 code; 0: no value rows
  bool myHasInfo = false;                   // myInfo holds the description's facts
  EdsObjectInfo myInfo;
  bool myGenericSelected = false;
  bool myObjectSelected = false;            // an object or sub-object item
  bool mySubObjectSelected = false;
  int myDisplayFormat = 3;                  // ValueDisplayFormatType
  int myGenericDataType = 5;                // the generic access's choice of data type
  // The generic access's node, index and sub-index, bound to its rows.
  uint32_t myGenericNode = 1;
  uint32_t myGenericIndex = 0x1000;
  uint32_t myGenericSubIndex = 0;
  char16_t myValueText[256] = {};
  char16_t myFileName[512] = {};
  bool myRebuildPage = false;
  bool myGenericChanged = false;
  bool myFillPending = false;               // the project changed while the tab was hidden

 private:
  static bool OnExpand(GOW_Tree* tree, GOW_TreeItem* item, bool expanded, void* data);
  static bool OnDisplayFormatChanged(class GOW_ComboBox* combo, void* data);
  static bool FilterValue(char16_t* text, GOW_Edit* edit, void* data);
  static void RefusedValue(GOW_Edit* edit, int why, void* data);
  static void RefusedPath(GOW_Edit* edit, int why, void* data);
  static bool ValidateValue(GOW_Edit* edit, void* data);
  static bool OnDataTypeChanged(class GOW_ComboBox* combo, void* data);
  void AddObjects(GOW_TreeItem* nodeItem, uint32_t nodeId, bool all);
  void AddSubObjects(GOW_TreeItem* objectItem, uint32_t nodeId, uint32_t index);
  void OnSelectionChanged();
  void OnGenericChanged();
  void AddInfoRows(const char16_t* category);
  void AddValueRows();
  void UpdateButtons();
  // The value text checked against the object (or the data type): false with *why the
  // line that says why it was refused.
  bool ParseValue(std::vector<uint8_t>* bytes, uint32_t* bits, std::u16string* why);
  // The value the page shows when its text is the one made from the cached value (committed
  // or read): its bytes, which Write sends as they are, since a text read back could be
  // another number. False when the text shown is not that value's.
  bool ShownValue(std::vector<uint8_t>* bytes, uint32_t* bits) const;
  // Tells why a typed value was refused: the info log and a message box.
  void ReportRefusal(const std::u16string& why);
  bool IsOnline() const;
  // The last error, shown with the owning view.
  void ShowError();

  // What a read or write works on, fixed when it starts; a read's bytes come back in it.
  struct Transfer {
    bool myRead = false;
    uint8_t myNodeId = 0;
    uint16_t myIndex = 0;
    uint8_t mySubIndex = 0;
    uint32_t myDataType = 0;
    std::u16string myFileName;   // a DOMAIN's file
    std::vector<uint8_t> myBytes;  // written, or read
    uint32_t myBits = 0;
  };
  // What a transfer's work returns: the transfer, with a read's bytes, and how the module
  // call ended.
  struct TransferEnd {
    Transfer myTransfer;
    ModuleResult myResult;
  };
  // The current selection's object, as a transfer of it.
  Transfer SelectedTransfer(bool read) const;
  bool StartTransfer(Transfer transfer);
  // On the worker: the read or write itself, over client.
  static TransferEnd RunTransfer(const ModuleClient& client, Transfer transfer);
  // The tick's side of a transfer's end.
  void FinishTransfer();
  // Whether a DOMAIN read may write its file: yes when there is none, else the user's answer.
  bool MayReplaceFile(const char16_t* name);

  Application* myApplication;
  RIV_View* myView;
  bool myEmbedded = false;
  GOW_Splitter* mySplitter = nullptr;
  GOW_Tree* myTree = nullptr;
  GOW_Form* myForm = nullptr;
  GOW_Button* myReadButton = nullptr;
  GOW_Button* myWriteButton = nullptr;
  int myOrigin = 0;                         // the anchor source of fixed positions
  std::map<uint32_t, CachedValue> myValueCache;
  std::map<uint32_t, std::u16string> myFileNameCache;
  char16_t myCommittedValue[256] = {};      // the value text as last committed
  bool myShowsCachedValue = false;          // the page's value text was made from the value cache
  std::u16string myPendingRefusal;          // why the edit refused a value, told at the next tick
  std::u16string myLastRefusal;             // the refusal told last, until the text changes
  bool myButtonsBusy = false;               // the buttons show a transfer running
  bool myButtonsOnline = false;             // the buttons show the connection open
  // The "ObjectAccess" worker: it holds the transfer it works on itself.
  ModuleJob<TransferEnd> myTransfer;
};
