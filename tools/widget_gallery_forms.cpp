// The gallery's second window (widget_gallery --forms): a tree of nodes and objects, a
// splitter, and a tab control whose pages hold a form with every row kind and the edit
// fields of each value kind with a path edit.
#include "tools/widget_gallery_forms.h"

#include <cstdlib>

#include "core/DYX_Format.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_Menu.h"
#include "gui/GOW_PathEdit.h"
#include "gui/GOW_Splitter.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TabControl.h"
#include "gui/GOW_Tree.h"

namespace {

// The variables the form's rows are bound to.
struct FormValues {
  char16_t name[64] = u"Temperature sensor";
  uint32_t nodeId = 3;
  uint32_t cobId = 0x183;
  int transmission = 1;
  uint8_t optional = 0;
  uint8_t store = 1;
  char16_t address[32] = u"192.168.0.7";
  char16_t path[GOW_PATH_EDIT_BUFFER] = {};
};

FormValues theValues;
// The source of the splitter's kept position: a fixed origin.
int theOrigin = 0;

const GOW_FormComboItem kTransmission[] = {
    {u"synchronous, acyclic", 0}, {u"synchronous, every SYNC", 1}, {u"event driven", 254}};

// The tree's context menu, filled for the item right-clicked.
bool FillTreeMenu(GOW_Tree*, GOW_Menu* menu, GOW_TreeItem* item, void*) {
  bool node = item->myRenameLength > 0;
  return menu->AddItem(node ? u"Rename node" : u"Show object", 1, 0, -1, 0) &&
         menu->AddItem(u"Copy", 2, 0, -1, 0) && menu->AddSeparator(0) &&
         menu->AddItem(u"Remove", 3, 0, -1, node ? 0u : uint32_t(GOW_MENU_DISABLED));
}

void FillTree(GOW_Tree* tree) {
  static const char16_t* const kNodes[] = {u"1 Manager", u"3 Temperature sensor", u"5 Drive", u"12 I/O module"};
  static const char16_t* const kObjects[] = {u"0x1000 Device type", u"0x1017 Producer heartbeat time",
                                             u"0x1400 Receive PDO 1 parameter", u"0x1800 Transmit PDO 1 parameter",
                                             u"0x6000 Read inputs"};
  for (int n = 0; n < 4; ++n) {
    GOW_TreeItem* node = tree->InsertItem(nullptr, kNodes[n], (n + 1) * 100, n == 1 ? uint32_t(GOW_TREE_INSERT_EXPANDED) : 0u);
    if (!node) continue;
    node->myRenameLength = 60;
    for (int k = 0; k < 5; ++k) tree->InsertItem(node, kObjects[k], (n + 1) * 100 + k + 1, 0);
  }
  tree->SelectByValue(202);
}

GOW_Form* BuildForm(GOW_Core* page) {
  GOW_Form* form = GOW_Form::Create(GOW_STYLE_CLIENT_EDGE, page);
  if (!form) return nullptr;
  form->myRightAnchor = GOW_Anchor{&page->myWidth, 0};
  form->myBottomAnchor = GOW_Anchor{&page->myHeight, 0};
  FormValues& v = theValues;
  form->AddTextRow(u"Device", u"Vendor", u"Example devices");
  form->AddEditRow(u"Name", v.name, 64, u"Device", 0, nullptr, nullptr, 0);
  form->AddNumberRow(u"Node-ID", &v.nodeId, 10, "1..127", 0, nullptr, nullptr, u"Device", 0, 0);
  form->AddCheckRow(u"Device", &v.optional, u"Optional device", 0, nullptr, nullptr, 0);
  form->AddNumberRow(u"COB-ID", &v.cobId, 16, "0x181..0x1FF", 0, nullptr, nullptr, u"Transmit PDO 1", 0, 0);
  form->AddComboRow(u"Transmission", &v.transmission, u"Transmit PDO 1", kTransmission, 3, 0, nullptr, nullptr, 0);
  form->AddCheckRow(u"Transmit PDO 1", &v.store, u"Store after download", 0, nullptr, nullptr, 0);
  form->AddTextRow(u"Heartbeat", u"Consumer", u"Node 1, 1500 ms");
  form->AddEditRow(u"Gateway", v.address, 32, u"Network", 0, nullptr, nullptr, 0);
  form->Refresh(false);
  return form;
}

void BuildEditsPage(GOW_Core* page) {
  struct Row {
    const char16_t* label;
    int kind;
    const char* range;
    const char16_t* text;
  };
  const Row kRows[] = {
      {u"Text:", GOW_EDIT_TEXT, nullptr, u"Heartbeat producer"},
      {u"Decimal 1..127:", GOW_EDIT_DECIMAL, "1..127", u"42"},
      {u"Hexadecimal:", GOW_EDIT_HEXADECIMAL, nullptr, u"0x10"},
      {u"Dotted quad:", GOW_EDIT_DOTTED_QUAD, nullptr, u"1.2.3.4"},
  };
  const int line = gGuiSystem->myDefaultFont->myHeight + 12;
  int y = 12;
  for (const Row& r : kRows) {
    GOW_Label::Create(page, r.label, 12, y + 3, 0, 0, 0, 0, 0);
    GOW_Edit* edit = GOW_Edit::CreateWithText(GOW_STYLE_CLIENT_EDGE, r.kind, page, 140, y, 200, 0, 60, r.text);
    if (edit && r.range) edit->SetRange(r.range, 0);
    y += line;
  }
  GOW_Label::Create(page, u"Export folder:", 12, y + 3, 0, 0, 0, 0, 0);
  GOW_PathEdit* path = GOW_PathEdit::Create(page, theValues.path, nullptr);
  if (path) {
    path->Move(140, y);
    path->Resize(300, path->myHeight);
  }
}

}  // namespace

GOW_Dialog* BuildFormsGallery(HWND frame) {
  const char* home = std::getenv("HOME");
  DYX_FormatWide(theValues.path, GOW_PATH_EDIT_BUFFER, u"%hs/", home ? home : "/tmp");
  auto* d = new GOW_Dialog();
  if (!d->InitWindow(frame)) {
    delete d;
    return nullptr;
  }
  GOW_Tree* tree = GOW_Tree::Create(d, 260);
  GOW_Splitter* bar = GOW_Splitter::Create(d, 264, 0, 4, 100, GOW_SPLITTER_VERTICAL, GOW_SPLITTER_KEEP_POSITION);
  GOW_TabControl* tabs = GOW_TabControl::Create(d);
  if (!tree || !bar || !tabs) {
    delete d;
    return nullptr;
  }
  tree->myLeft = 4;
  tree->myTop = 4;
  tree->myRightAnchor = GOW_Anchor{&bar->myLeft, 0};
  tree->myBottomAnchor = GOW_Anchor{&d->myHeight, -4};
  bar->myLeftAnchor = GOW_Anchor{&theOrigin, 264};
  bar->myBottomAnchor = GOW_Anchor{&d->myHeight, 0};
  bar->SetLimits(nullptr, 120, &d->myWidth, 300);
  tabs->myLeftAnchor = GOW_Anchor{&bar->myRight, 0};
  tabs->myTop = 4;
  tabs->myRightAnchor = GOW_Anchor{&d->myWidth, -4};
  tabs->myBottomAnchor = GOW_Anchor{&d->myHeight, -4};
  FillTree(tree);
  tree->EnableContextMenu(FillTreeMenu, nullptr);

  GOW_Container* parameters = GOW_Container::Create(tabs, 0, 10, 10, 0);
  GOW_Container* edits = GOW_Container::Create(tabs, 0, 10, 10, 0);
  GOW_Container* trace = GOW_Container::Create(tabs, 0, 10, 10, 0);
  if (!parameters || !edits || !trace) {
    delete d;
    return nullptr;
  }
  tabs->AddPage(u"Parameters", parameters);
  tabs->AddPage(u"Edit fields", edits);
  tabs->AddPage(u"Trace", trace);
  BuildForm(parameters);
  BuildEditsPage(edits);
  GOW_Label::Create(trace, u"No messages recorded.", 12, 12, 0, 0, 0, 0, 0);
  d->Show();
  return d;
}
