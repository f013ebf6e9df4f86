// widget_gallery: a window with one of every toolkit widget (toolbar, labels, lists,
// combo boxes, buttons, check boxes, picture), for looking at the toolkit on a real
// desktop and taking screenshots of it. Driven by hand or by xdotool; closes with the
// window. Its images are drawn at start into a private temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/DYX_Format.h"
#include "core/DYX_Text.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_CheckBox.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_ComponentList.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_Menu.h"
#include "gui/GOW_Picture.h"
#include "gui/GOW_ProgressBar.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TextList.h"
#include "gui/GOW_Toolbar.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Progress.h"
#include "platform/PLT_Resources.h"
#include "platform/PLT_Window.h"
#include "tests/gui/BmpFile.h"
#include "tests/platform/ProgramLoop.h"
#include "tools/widget_gallery_forms.h"

namespace {

// ---- Images ---------------------------------------------------------------------------------

// A 32-bit top-down canvas written as a BMP file (rows stored bottom-up).
struct Canvas {
  int width;
  int height;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
  Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0) {}
  void Fill(int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = colour;
  }
  void Frame(int x0, int y0, int x1, int y1, uint32_t colour) {
    Fill(x0, y0, x1, y0 + 1, colour);
    Fill(x0, y1 - 1, x1, y1, colour);
    Fill(x0, y0, x0 + 1, y1, colour);
    Fill(x1 - 1, y0, x1, y1, colour);
  }
  bool Save(const std::string& path) const {
    return WriteBytes(path, BmpFileBytes(width, height, 32, BmpRows32(width, height, pixels)));
  }
};

struct Images {
  std::string folder;
  std::u16string Path(const char* name) const { return DYX_FromUtf8((folder + "/" + name).c_str()); }
};

// A toolbar icon of 16 x 16, two node status marks and a logo, for the widgets that take
// image files (the others use the program's resources).
bool DrawImages(Images* images) {
  std::string pattern = (std::filesystem::temp_directory_path() / "widget-gallery-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  images->folder = pattern;
  Canvas record(16, 16);  // record once
  record.Fill(4, 4, 12, 12, 0xFFD02020);
  record.Frame(4, 4, 12, 12, 0xFF801010);
  Canvas online(12, 12);  // a node present
  online.Fill(1, 1, 11, 11, 0xFF30B040);
  Canvas missing(12, 12);  // a node missing
  missing.Fill(1, 1, 11, 11, 0xFFC03020);
  Canvas logo(96, 40);
  logo.Fill(0, 0, 96, 40, 0xFF1E4E8C);
  logo.Fill(8, 8, 30, 32, 0xFFF0F0F0);
  logo.Fill(36, 14, 88, 18, 0xFFF0F0F0);
  logo.Fill(36, 22, 72, 26, 0xFFA0C0E0);
  return record.Save(images->folder + "/record.bmp") && online.Save(images->folder + "/online.bmp") &&
         missing.Save(images->folder + "/missing.bmp") && logo.Save(images->folder + "/logo.bmp");
}

// ---- The window -----------------------------------------------------------------------------------

LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE && gGuiSystem) GOW_Dialog::FitToParent(nullptr);
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void* ColumnData(int column) { return reinterpret_cast<void*>(intptr_t(column)); }

// Anchors a component's right edge to its parent's width less a margin.
void StretchRight(GOW_Component* c, GOW_Core* parent, int margin) {
  c->myRightAnchor = GOW_Anchor{&parent->myWidth, -margin};
}

GOW_Label* AddLabel(GOW_Core* parent, const char16_t* text, int x, int y, uint32_t style = 0) {
  return GOW_Label::Create(parent, text, x, y, 0, 0, style, 0, 0);
}

void FillTrace(GOW_TextList* list) {
  const char16_t* kinds[] = {u"PDO 1 Tx", u"Heartbeat", u"SDO upload 0x1018 sub 1", u"SYNC", u"PDO 2 Rx", u"NMT start"};
  for (int r = 0; r < 60; ++r) {
    GOW_TextListRow row;
    if (!list->AddRow(&row, 0)) return;
    list->SetCellTextFormat(row, 0, u"%d", r + 1);
    list->SetCellTextFormat(row, 1, u"%d.%03d", r * 137 / 1000, r * 137 % 1000);
    list->SetCellTextFormat(row, 2, u"0x%03X", 0x180 + (r * 37) % 0x200);
    list->SetCellTextFormat(row, 3, u"%02X %02X %02X %02X", r, (r * 7) & 0xFF, 0x2F, 0x10);
    list->SetCellText(row, 4, kinds[r % 6]);
    if (r % 6 == 2) list->SetCellColour(row, 4, 0x0064C8);
    if (r == 9) list->SetCellColour(row, 4, 0x0000FF);
  }
}

// The trace list with its context menu, shown where the right button is released.
class TraceList : public GOW_TextList {
 public:
  void OnMouse(int x, int y, int type, uint32_t state) override {
    if (type == GOW_MOUSE_RIGHT_UP) ShowContextMenu(x, y);
    GOW_TextList::OnMouse(x, y, type, state);
  }
  void ShowContextMenu(int x, int y) {
    GOW_Menu* menu = GOW_Menu::Create(GOW_MENU_POPUP);
    if (!menu) return;
    menu->AddItem(u"Copy line", 1, 0, -1, 0);
    menu->AddItem(u"Decode as SDO", 2, 0, -1, GOW_MENU_DISABLED);
    menu->AddSeparator(0);
    menu->AddItem(u"Show", 3, 0, -1, 0);
    menu->AddItem(u"Time column", 4, 1, -1, GOW_MENU_CHECK);
    menu->AddItem(u"Data as text", 5, 1, -1, GOW_MENU_CHECK);
    menu->CheckItem(4, true);
    menu->AddSeparator(0);
    menu->AddItem(u"Clear", 6, 0, -1, 0);
    myDialog->AttachMenu(menu);
    POINT p{x, y};
    ClientToScreen(myWindow, &p);
    menu->TrackPopup(p.x, p.y);
    delete menu;
  }
};

struct Gallery {
  GOW_Dialog* dialog = nullptr;
  GOW_Toolbar* toolbar = nullptr;
  GOW_TextList* trace = nullptr;
  GOW_Menu* bar = nullptr;
};

GOW_Menu* BuildMenuBar(HWND frame) {
  GOW_Menu* bar = GOW_Menu::Create(GOW_MENU_BAR);
  if (!bar) return nullptr;
  bar->AddBitmap(1, MAKEINTRESOURCE(903));
  bar->AddBitmap(2, MAKEINTRESOURCE(904));
  bar->AddBitmap(3, MAKEINTRESOURCE(905));
  struct Row {
    const char16_t* text;  // null: a separator
    int id, level, bitmap;
    uint32_t flags;
  };
  const Row rows[] = {
      {u"&File", 0, 0, -1, 0},
      {u"&New\tCtrl+N", 4096, 1, 1, 0},
      {u"&Open...\tCtrl+O", 4097, 1, 2, 0},
      {u"&Save\tCtrl+S", 4116, 1, 3, 0},
      {u"Recent files", 0, 1, -1, 0},
      {u"/home/eng/line3.kvt", 4099, 2, -1, 0},
      {u"/home/eng/test bench.kvt", 4100, 2, -1, 0},
      {nullptr, 0, 1, -1, 0},
      {u"E&xit", 4118, 1, -1, 0},
      {u"&Online", 0, 0, -1, 0},
      {u"&Connect", 4121, 1, -1, 0},
      {u"&Download", 4124, 1, -1, GOW_MENU_DISABLED},
      {u"&View", 0, 0, -1, 0},
      {u"Show &grid", 5001, 1, -1, GOW_MENU_CHECK},
      {u"&Help", 0, 0, -1, 0},
      {u"&About", 4129, 1, -1, 0},
  };
  for (const Row& r : rows) {
    if (!r.text) bar->AddSeparator(r.level);
    else bar->AddItem(r.text, r.id, r.level, r.bitmap, r.flags);
  }
  bar->CheckItem(5001, true);
  bar->SetAsMenuBar(frame);
  return bar;
}

bool Build(Gallery* g, HWND frame, const Images& images) {
  g->dialog = new GOW_Dialog();
  if (!g->dialog->InitWindow(frame)) return false;
  GOW_Dialog* d = g->dialog;
  const int line = gGuiSystem->myDefaultFont->myHeight;

  // Toolbar across the top.
  g->toolbar = GOW_Toolbar::Create(d);
  if (!g->toolbar) return false;
  g->toolbar->AddResourceButton(0, 4096, 903, u"New project");
  g->toolbar->AddResourceButton(0, 4097, 904, u"Open project");
  g->toolbar->AddResourceButton(0, 4116, 905, u"Save project");
  g->toolbar->AddResourceButton(GOW_TOOLBAR_CHECK, 1, 132, u"Record continuously");
  g->toolbar->AddResourceButton(GOW_TOOLBAR_DISABLED, 2, 133, u"Stop recording");
  // An image file, as the toolbar also takes them.
  g->toolbar->AddButton(3, images.Path("record.bmp").c_str(), u"Record once", 0);
  const int top = g->toolbar->myHeight + 10;

  // Left column: labels, combo boxes, check boxes, buttons.
  int y = top;
  AddLabel(d, u"Transmission:", 12, y + 4);
  int x = 130;
  GOW_ComboBox* transmission = GOW_ComboBox::Create(0, 200, d);
  transmission->Move(x, y);
  const char16_t* types[] = {u"synchronous, acyclic", u"synchronous, every SYNC", u"every 2nd SYNC",
                             u"manufacturer specific", u"device profile specific"};
  for (int i = 0; i < 5; ++i) transmission->AddItem(i, -1, types[i]);
  y += transmission->myHeight + 8;

  AddLabel(d, u"Node status:", 12, y + 4);
  GOW_ComboBox* nodes = GOW_ComboBox::Create(GOW_COMBO_SORT_NUMBER, 200, d);
  nodes->Move(x, y);
  nodes->AddImage(GOW_System::LoadAlphaBitmap(GOW_ALPHA_PREMULTIPLY | GOW_ALPHA_TO_32BIT, images.Path("online.bmp").c_str(), 0));
  nodes->AddImage(GOW_System::LoadAlphaBitmap(GOW_ALPHA_PREMULTIPLY | GOW_ALPHA_TO_32BIT, images.Path("missing.bmp").c_str(), 0));
  for (int id : {12, 3, 1, 127, 40}) {
    char16_t text[64];
    DYX_FormatWide(text, 64, u"%d \u00A4%d\u00A4 %ls", id, id == 40 ? 1 : 0, id == 40 ? u"missing" : u"present");
    nodes->AddItem(id, id == 40 ? 0x0000C0 : -1, text);
  }
  y += nodes->myHeight + 8;

  AddLabel(d, u"Baud rate:", 12, y + 4);
  GOW_ComboBox* disabled = GOW_ComboBox::Create(0, 200, d);
  disabled->Move(x, y);
  disabled->AddItem(0, -1, u"250 kbit/s");
  disabled->Enable(false);
  y += disabled->myHeight + 12;

  struct CheckRow {
    const char16_t* text;
    uint32_t style;
    int state;
    bool enabled;
  };
  const CheckRow checks[] = {{u"Store parameters after download", 0, GOW_CHECKED, true},
                             {u"Reset nodes first (mixed over the selection)", GOW_CHECK_THREE_STATE, GOW_MIXED, true},
                             {u"Node is optional", GOW_CHECK_DISPLAY_ONLY, GOW_UNCHECKED, true},
                             {u"Node is NMT slave (disabled)", 0, GOW_CHECKED, false},
                             {u"Remote requests allowed (disabled)", 0, GOW_UNCHECKED, false}};
  for (const CheckRow& c : checks) {
    GOW_CheckBox* box = GOW_CheckBox::Create(d, false, y, c.style);
    box->Move(10, y);
    box->SetState(c.state);
    box->Enable(c.enabled);
    AddLabel(d, c.text, 10 + box->myWidth + 4, y + (box->myHeight - line) / 2);
    y += box->myHeight + 6;
  }
  y += 6;
  GOW_Label* wrapped = GOW_Label::Create(
      d,
      u"The configuration is written to every node of the project, then stored in each node's "
      u"non-volatile memory. Nodes that do not answer are listed in the log below.",
      12, y, 318, 4 * line, GOW_LABEL_WORD_WRAP | GOW_LABEL_ALIGN_TOP, 0, 0);
  (void)wrapped;
  y += 4 * line + 8;
  GOW_Label::Create(d, u"Open the export folder", 12, y, 0, 0, GOW_LABEL_LINK, 0, 0);
  y += line + 12;
  GOW_Button* apply = GOW_Button::Create(d, u"Apply", 12, 100, 25, 0);
  apply->Move(12, y);
  GOW_Button* cancel = GOW_Button::Create(d, u"Cancel", 120, 100, 25, 0);
  cancel->Move(12 + apply->myWidth + 8, y);
  cancel->Enable(false);
  GOW_Button* remove = GOW_Button::Create(d, u"", 0, 22, 20, GOW_BUTTON_KEEP_SIZE);
  remove->SetImage(MAKEINTRESOURCE(111));
  remove->Move(12 + apply->myWidth + 8 + cancel->myWidth + 8, y + (apply->myHeight - 20) / 2);
  y += apply->myHeight + 12;
  GOW_ProgressBar* progress = new GOW_ProgressBar();
  progress->InitWindow(d, 12, y, 318, 16, 0);
  SendMessage(progress->myWindow, PBM_SETRANGE32, 0, 100);
  SendMessage(progress->myWindow, PBM_SETPOS, 60, 0);
  progress->myMaximum = 100;
  progress->myPosition = 60;
  y += 16 + 12;
  GOW_Picture* logo = new GOW_Picture();
  logo->InitWindow(d, MAKEINTRESOURCE(102), 12, y, 300, 60, GOW_PICTURE_RESOURCE | GOW_PICTURE_STRETCH);
  GOW_Picture* drawn = new GOW_Picture();
  drawn->InitWindow(d, images.Path("logo.bmp").c_str(), 12, y + 60 + 8, 0, 0, GOW_PICTURE_OWN_SIZE);

  // Right side: a property list of components, and the trace list filling the rest.
  const int right = 350;
  GOW_ComponentList* properties = GOW_ComponentList::Create(d, 2, top, 3 * (line + 12) + 8, GOW_STYLE_CLIENT_EDGE | GOW_STYLE_NO_AUTO_ANCHORS);
  properties->myLeftAnchor = GOW_Anchor{nullptr, 0};
  properties->myLeft = right;
  StretchRight(properties, d, 12);
  properties->SetColumnWidth(0, GOW_WIDTH_PERCENT, 45);
  properties->SetColumnWidth(1, GOW_WIDTH_PERCENT, 55);
  properties->SetColumnAlignment(1, 1);
  const char16_t* names[] = {u"Heartbeat time", u"Guard time", u"Emergency"};
  for (int i = 0; i < 3; ++i) {
    GOW_Label* name = GOW_Label::Create(properties, names[i], 4, 0, 0, line + 8, GOW_STYLE_NO_AUTO_ANCHORS, 4, 2);
    GOW_Component* control = nullptr;
    if (i < 2) {
      GOW_ComboBox* value = GOW_ComboBox::Create(0, 120, properties);
      value->AddItem(0, -1, i == 0 ? u"1000 ms" : u"off");
      value->AddItem(1, -1, u"500 ms");
      control = value;
    } else {
      GOW_CheckBox* box = GOW_CheckBox::Create(properties, true, 0, 0);
      box->myLeft = 2;
      control = box;
    }
    GOW_Component* row[2] = {name, control};
    properties->AddRow(row, 2);
  }

  g->trace = new TraceList();
  if (!g->trace->InitWindow(d, 5, 0, 0, 100, 100, GOW_STYLE_CLIENT_EDGE)) return false;
  g->trace->myLeftAnchor = GOW_Anchor{nullptr, 0};
  g->trace->myLeft = right;
  g->trace->myTopAnchor = GOW_Anchor{&properties->myBottom, 10};
  StretchRight(g->trace, d, 12);
  g->trace->myBottomAnchor = GOW_Anchor{&d->myHeight, -12};
  const struct {
    const char16_t* title;
    int mode, width, align;
    GOW_ListCompareFn compare;
  } columns[] = {
      {u"Line", GOW_WIDTH_PIXELS, 44, GOW_ALIGN_RIGHT, GOW_TextList::CompareRowsNumeric},
      {u"Time", GOW_WIDTH_PIXELS, 62, GOW_ALIGN_RIGHT, GOW_TextList::CompareRowsText},
      {u"CAN id", GOW_WIDTH_PIXELS, 56, GOW_ALIGN_CENTER, GOW_TextList::CompareRowsText},
      {u"Data", GOW_WIDTH_PERCENT, 45, GOW_ALIGN_LEFT, nullptr},
      {u"Content", GOW_WIDTH_PERCENT, 55, GOW_ALIGN_LEFT, GOW_TextList::CompareRowsText},
  };
  for (int i = 0; i < 5; ++i) {
    GOW_ListColumnSpec spec;
    spec.myTitle = columns[i].title;
    spec.myWidthMode = columns[i].mode;
    spec.myWidth = columns[i].width;
    spec.myAlignment = columns[i].align;
    spec.myCompare = columns[i].compare;
    spec.myCompareData = ColumnData(i);
    g->trace->SetColumn(spec, i);
  }
  FillTrace(g->trace);
  g->trace->SetSelection(false, 3, false);
  d->Show();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!PLT_Initialize(argc, argv) || !GOW_System::Initialize()) {
    std::fprintf(stderr, "widget_gallery: the window system or the toolkit did not start\n");
    return 1;
  }
  Images images;
  if (!DrawImages(&images)) {
    std::fprintf(stderr, "widget_gallery: cannot write its images\n");
    return 1;
  }
  WNDCLASSEX wc;
  wc.lpfnWndProc = FrameProc;
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  char16_t className[64];
  PLT_RegisterClassNumbered(wc, u"WidgetGallery", className, 64);
  HWND frame = CreateWindowEx(0, className, u"Widget gallery", WS_OVERLAPPEDWINDOW, 20, 20, 860, 600, nullptr, nullptr,
                              nullptr, nullptr);
  Gallery gallery;
  // --forms: the second window (tree, splitter, tab control, form and edit fields).
  const bool forms = argc > 1 && std::string(argv[argc - 1]) == "--forms";
  if (!forms) gallery.bar = BuildMenuBar(frame);
  ShowWindow(frame, SW_SHOW);
  if (forms ? !(gallery.dialog = BuildFormsGallery(frame)) : !Build(&gallery, frame, images)) {
    std::fprintf(stderr, "widget_gallery: the dialog could not be built\n");
    return 1;
  }
  int code = RunProgramLoop([] { GOW_System::ProcessInput(); });
  delete gallery.dialog;
  delete gallery.bar;
  GOW_System::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(images.folder, ignored);
  return code;
}
