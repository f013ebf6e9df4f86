// DeviceParameterView: the grid controls of the device parameter page, made from the page's
// rows, the callbacks that pass their changes to the handlers, and the page's periodic work.
#include <algorithm>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/ConfigHost.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_CheckBox.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_ComponentList.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Scale.h"
#include "views/DeviceParameterPage.h"
#include "views/DevicePageObjects.h"
#include "views/NetworkCommands.h"
#include "views/ValueEntry.h"

namespace {

constexpr uint32_t kRowStyle = GOW_STYLE_TOOLTIP;
// An edit box beside another control in a row draws its sunken frame, as the form's own do.
constexpr uint32_t kRowEditStyle = kRowStyle | GOW_STYLE_CLIENT_EDGE;
// The identity row's edit starts this far right of its box; the consumer row's combo is
// this wide and its remove button this large (logical pixels, placed in the display's).
constexpr int kIdentityEditLeft = 27;
constexpr int kConsumerComboWidth = 45;
constexpr int kSmallButtonWidth = 20;
constexpr int kSmallButtonHeight = 22;
// The mapping line's three buttons: up, down, remove, in a column of their own at the
// right, so that every line's combo box ends at the same place (the line that adds an
// entry leaves the column empty).
constexpr const char16_t* kLineButtonTexts[3] = {u"\u25B2", u"\u25BC", u"\u2715"};
constexpr int kMappingButtonColumn = 3 * kSmallButtonWidth;

// A header line: both its texts in the bold font of the group titles.
void ShowAsHeader(GOW_Form* form, const char16_t* group, GOW_Label* value) {
  value->SetFont(GOW_COLOUR_DEFAULT, GOW_System::GetFont(GOW_FONT_BOLD));
  GOW_FormGroup* g = form->FindOrAddGroup(group, nullptr);
  auto* list = g ? static_cast<GOW_ComponentList*>(g->myList) : nullptr;
  if (!list || list->myKind != GOW_KIND_COMPONENT_LIST || !list->myRows.Count()) return;
  GOW_Component* name = list->myRows[list->myRows.Count() - 1]->myCells[0].myComponent;
  if (name && name->myKind == GOW_KIND_LABEL)
    static_cast<GOW_Label*>(name)->SetFont(GOW_COLOUR_DEFAULT, GOW_System::GetFont(GOW_FONT_BOLD));
}

// The characters an edit row takes: its own limit, or more when the program set a longer
// text (a value the description's type allows): what the program shows is never cut.
// The characters an edit row takes; a longer text is refused whole at its commit.
constexpr int kRowTextLimit = kPageNumberTextUnits - 1;

bool CheckVeto(GOW_CheckBox* box, void* data) {
  auto* b = static_cast<PageControlBinding*>(data);
  return b->myPage->Dispatch(*b, box->myState, 0, nullptr);
}

bool ComboChange(GOW_ComboBox* combo, void* data) {
  auto* b = static_cast<PageControlBinding*>(data);
  int key = 0;
  if (!combo->GetBoundKey(&key)) {
    DYX_ReportError(0x9000000Au);  // a combo without a selection
    return false;
  }
  return b->myPage->Dispatch(*b, 0, key, nullptr);
}

bool EditCommit(GOW_Edit* edit, void* data) {
  auto* b = static_cast<PageControlBinding*>(data);
  const char16_t* text = b->myVariable ? static_cast<const char16_t*>(b->myVariable) : edit->Text();
  if (b->myPage->Dispatch(*b, 0, 0, text)) return true;
  // The handler said why it refused the text; the field shows at once the value it keeps.
  edit->ShowKeptValue();
  return false;
}

// A text longer than the row takes: refused whole, said as the handlers' refusals are.
void EditRefused(GOW_Edit* edit, int, void* data) {
  auto* b = static_cast<PageControlBinding*>(data);
  b->myPage->Refuse(edit->myRefusal.Str());
  edit->ShowKeptValue();
}

// Every edit row: its text limit, its commit and its refusals, which call it by its label.
void SetUpEditRow(GOW_Edit* edit, PageControlBinding* binding, const char16_t* label) {
  edit->SetMaxLength(kRowTextLimit);
  edit->SetFieldLabel(label);
  edit->myValidator = EditCommit;
  edit->myValidatorData = binding;
  edit->myRefused = EditRefused;
  edit->myRefusedData = binding;
}

}  // namespace

PageControlBinding* DeviceParameterPage::Bind(uint8_t handler, void* context, void* variable) {
  myBindings.push_back({this, handler, context, variable});
  return &myBindings.back();
}

bool DeviceParameterPage::Dispatch(const PageControlBinding& b, int state, int key, const char16_t* text) {
  switch (b.myHandler) {
    case PAGE_HANDLER_DEVICE_TYPE: return OnDeviceTypeChanged(key);
    case PAGE_HANDLER_NUMERIC: return OnNumericValueChanged(static_cast<NumericObjectContext*>(b.myContext), text);
    case PAGE_HANDLER_CONSUMER: return OnHeartbeatConsumerChanged(static_cast<HeartbeatConsumerRow*>(b.myContext), key);
    case PAGE_HANDLER_CONSUMER_TIME:
      return OnHeartbeatConsumerTimeChanged(static_cast<HeartbeatConsumerRow*>(b.myContext), text);
    case PAGE_HANDLER_MASTER_GUARDING: return OnMasterGuardingChanged(static_cast<GuardingContext*>(b.myContext));
    case PAGE_HANDLER_SYNC_PRODUCER: return OnSyncProducerChanged(key);
    case PAGE_HANDLER_SYNC_COBID: return OnSyncCobIdChanged(static_cast<NumericObjectContext*>(b.myContext), text);
    case PAGE_HANDLER_NMT_STARTUP_BIT:
      return OnNmtStartupBitChanged(static_cast<NmtStartupContext*>(b.myContext), state);
    case PAGE_HANDLER_SLAVE_BIT: return OnSlaveAssignmentBitChanged(static_cast<SlaveBitContext*>(b.myContext), state);
    case PAGE_HANDLER_CONCISE_DCF: return OnConciseDcfFlagChanged(static_cast<ConciseDcfContext*>(b.myContext), state);
    case PAGE_HANDLER_IDENTITY: return OnIdentityCheckChanged(static_cast<IdentityContext*>(b.myContext), state);
    case PAGE_HANDLER_IDENTITY_VALUE:
      return OnIdentityValueChanged(static_cast<IdentityContext*>(b.myContext), text);
    case PAGE_HANDLER_PDO_CHOSEN: return OnPdoChosen(key);
    case PAGE_HANDLER_PDO_NUMBER: return OnPdoNumberEdited(static_cast<PdoNumberContext*>(b.myContext), text);
    case PAGE_HANDLER_PDO_TRANSMISSION: return OnPdoTransmissionTypeChosen(key);
    case PAGE_HANDLER_PDO_VALID: return OnPdoValidToggled(state);
    case PAGE_HANDLER_PDO_RTR: return OnPdoRtrToggled(state);
    case PAGE_HANDLER_PDO_COBID_LOCK: return OnPdoCobIdLockToggled(state);
    case PAGE_HANDLER_PDO_MAPPING_LOCK: return OnPdoMappingLockToggled(state);
    case PAGE_HANDLER_PDO_MAPPING_ENTRY: return OnPdoMappingEntryChosen(static_cast<PdoMappingLine*>(b.myContext), key);
    default: return false;
  }
}

void DeviceParameterPage::BuildView() {
  if (!myForm) return;
  myForm->RemoveAll(true);
  myBindings.clear();
  for (PageRow& row : myRows) MakeControl(&row);
  myForm->Refresh(true);
}

void DeviceParameterPage::MakeControl(PageRow* row) {
  const char16_t* group = row->myGroup.c_str();
  const char16_t* label = row->myLabelKey ? DYX_GetText(row->myLabelKey) : row->myLabel.c_str();
  GOW_Component* control = nullptr;
  switch (row->myKind) {
    case PAGE_ROW_CHECK: {
      uint32_t style = kRowStyle | (row->myCheckState == 2 ? uint32_t(GOW_CHECK_THREE_STATE) : 0u);
      GOW_CheckBox* box = myForm->AddCheckRow(group, static_cast<uint8_t*>(row->myVariable), label, style, CheckVeto,
                                              Bind(row->myHandler, row->myContext, nullptr), row->myTip);
      if (box && row->myCheckState == 2) box->SetState(GOW_MIXED);
      control = box;
      break;
    }
    case PAGE_ROW_EDIT: {
      auto* text = static_cast<char16_t*>(row->myVariable);
      PageControlBinding* binding = Bind(row->myHandler, row->myContext, text);
      GOW_Edit* edit = myForm->AddEditRow(label, text, kRowTextLimit + 1, group, kRowStyle,
                                          row->myHandler ? EditCommit : nullptr, binding, row->myTip);
      if (edit && row->myHandler) SetUpEditRow(edit, binding, label);
      control = edit;
      break;
    }
    case PAGE_ROW_COMBO: {
      std::vector<GOW_FormComboItem> items;
      for (const PageComboItem& item : row->myItems) items.push_back({item.myText.c_str(), item.myKey});
      control = myForm->AddComboRow(label, static_cast<int*>(row->myVariable), group, items.data(), int(items.size()),
                                    kRowStyle, ComboChange, Bind(row->myHandler, row->myContext, nullptr), row->myTip);
      break;
    }
    case PAGE_ROW_TEXT: {
      GOW_Label* caption = myForm->AddTextRow(group, label, row->myValueKey ? DYX_GetText(row->myValueKey) : u"");
      if (caption && row->myValueKey) ShowAsHeader(myForm, group, caption);
      control = caption;
      break;
    }
    default: {
      // Rows of several controls: a container in the group's list.
      GOW_FormGroup* g = myForm->FindOrAddGroup(group, nullptr);
      if (!g) return;
      GOW_Font* font = GOW_System::GetFont(0);
      int height = (font ? font->myHeight : 18) + 6;
      if (font) font->Release();
      const int buttonWidth = PLT_Scaled(kSmallButtonWidth), buttonHeight = PLT_Scaled(kSmallButtonHeight);
      const int consumerComboWidth = PLT_Scaled(kConsumerComboWidth);
      if (height < buttonHeight) height = buttonHeight;
      GOW_Container* box = GOW_Container::Create(g->myList, 0, 100, height, GOW_STYLE_HIDDEN);
      if (!box) return;
      if (row->myKind == PAGE_ROW_IDENTITY) {
        GOW_CheckBox* check = GOW_CheckBox::Create(box, false, 0, kRowStyle | (row->myCheckState == 2 ? uint32_t(GOW_CHECK_THREE_STATE) : 0u));
        GOW_Edit* edit =
            GOW_Edit::Create(kRowEditStyle, GOW_EDIT_TEXT, box, PLT_Scaled(kIdentityEditLeft), 0, 60, 0);
        if (check) {
          check->myBoundBool = static_cast<uint8_t*>(row->myVariable);
          check->SetState(row->myCheckState);
          check->myVeto = CheckVeto;
          check->myVetoData = Bind(row->myHandler, row->myContext, nullptr);
          check->SetTipId(kRowStyle, row->myTip);
          check->Enable(row->myEnabled);
        }
        if (edit) {
          edit->myRightAnchor = GOW_Anchor{&box->myWidth, 0};
          edit->BindText(kRowTextLimit + 1, row->myText2);
          SetUpEditRow(edit, Bind(row->mySecondHandler, row->myContext, row->myText2), label);
          edit->SetTipId(kRowStyle, row->myTip);
          edit->Enable(row->mySecondEnabled);
          static_cast<IdentityContext*>(row->myContext)->myEdit = edit;
        }
      } else if (row->myKind == PAGE_ROW_CONSUMER || row->myKind == PAGE_ROW_MAPPING) {
        bool consumer = row->myKind == PAGE_ROW_CONSUMER;
        auto* c = static_cast<HeartbeatConsumerRow*>(row->myVariable);
        auto* line = static_cast<PdoMappingLine*>(row->myVariable);
        int buttons = consumer ? 1 : (row->myKind == PAGE_ROW_MAPPING && line->myKey ? 3 : 0);
        int comboWidth = consumer ? consumerComboWidth : 100;
        GOW_ComboBox* combo = GOW_ComboBox::Create(kRowStyle, comboWidth, box);
        if (combo) {
          for (const PageComboItem& item : row->myItems) combo->AddItem(item.myKey, GOW_COLOUR_DEFAULT, item.myText.c_str());
          combo->myBoundKey = consumer ? &c->myComboKey : &line->myKey;
          {
            DYX_QuietScope quiet;
            combo->SelectByKey(*combo->myBoundKey);
          }
          combo->myChangeCallback = ComboChange;
          combo->myChangeData = Bind(row->myHandler, row->myContext, nullptr);
          combo->SetTipId(kRowStyle, row->myTip);
          if (!consumer) combo->myRightAnchor = GOW_Anchor{&box->myWidth, -PLT_Scaled(kMappingButtonColumn)};
        }
        if (consumer) {
          GOW_Edit* edit = GOW_Edit::Create(kRowEditStyle, GOW_EDIT_TEXT, box, consumerComboWidth + 2, 0, 40, 0);
          if (edit) {
            edit->myRightAnchor = GOW_Anchor{&box->myWidth, -(buttonWidth + 2)};
            edit->BindText(kRowTextLimit + 1, c->myTimeText);
            SetUpEditRow(edit, Bind(row->mySecondHandler, row->myContext, c->myTimeText), label);
            edit->SetTipId(kRowStyle, row->myTip);
          }
        }
        for (int k = 0; k < buttons; ++k) {
          const char16_t* text = consumer ? kLineButtonTexts[2] : kLineButtonTexts[k];
          GOW_Button* button = GOW_Button::Create(box, text, 0, buttonWidth, buttonHeight, 0);
          if (!button) continue;
          int fromRight = buttonWidth * (buttons - k);
          button->myLeftAnchor = GOW_Anchor{&box->myWidth, -fromRight};
          button->myRightAnchor = GOW_Anchor{&box->myWidth, -fromRight + buttonWidth};
          if (consumer) {
            button->SetTipId(kRowStyle, 3509);
            c->myRemoveButton = button;
          } else {
            line->myButtons[k] = button;
            // Up is offered from the second line on, down up to the last but one.
            bool enabled = row->myEnabled && (k == 2 || (k == 0 ? (row->myCheckState & 1) : (row->myCheckState & 2)));
            button->Enable(enabled);
          }
        }
        if (!row->myEnabled) box->Enable(false);
      }
      box->UpdatePosition();
      if (!myForm->AddRow(label, row->myVariable, row->myTip, group, kRowStyle, box)) {
        delete box;
        return;
      }
      return;
    }
  }
  if (control && !row->myEnabled) control->Enable(false);
}

void DeviceParameterPage::Update() {
  if (!myPageRebuildFlag) HandleButtons();
  if (myPageRebuildFlag || myPdoSectionRebuildFlag) BuildDeviceParameterPage();
  if (myModifiedFlag) {
    myModifiedFlag = false;
    uint32_t builds = myBuildCount;
    RunConfigChangePath(myHost, true);
    // The network tab reloads the page when the project changed; a host without one gets
    // the page rebuilt here, so it never shows values the project no longer holds.
    if (myBuildCount == builds) BuildDeviceParameterPage();
  }
}

void DeviceParameterPage::HandleButtons() {
  if (myCurrentDevice) {
    // A consumer row's remove button: the selected producers leave that consumer's list.
    for (int r = 0; r < myConsumerRowCount; ++r) {
      HeartbeatConsumerRow& row = myConsumerRows[r];
      if (!row.myRemoveButton || !row.myRemoveButton->myClicked) continue;
      CanOpenDevice* consumer = nullptr;
      {
        DYX_QuietScope quiet;
        consumer = IsValidNodeId(row.myConsumerId) ? myConfig->GetNode(row.myConsumerId) : nullptr;
      }
      myPageRebuildFlag = true;
      if (consumer) {
        std::vector<uint32_t> producers;
        for (int32_t i = 0; i < mySelected.Count(); ++i) producers.push_back(mySelected[i]->myNodeId);
        if (CanOpenDevice::RemoveHeartbeatConsumers(consumer, producers.data(), uint32_t(producers.size())))
          myModifiedFlag = true;
      }
      break;
    }
    // A mapping line's button; only the first clicked one of a tick counts.
    bool done = false;
    for (int k = 0; k < myPdo.myLineCount && !done && !myPageRebuildFlag; ++k)
      for (int b = 0; b < 3 && !done; ++b) {
        GOW_Button* button = myPdo.myLines[k].myButtons[b];
        if (!button || !button->myClicked) continue;
        OnPdoMappingButton(&myPdo.myLines[k], b);
        done = true;
      }
  }
}
