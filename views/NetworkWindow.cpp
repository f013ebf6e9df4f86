// NetworkWindow: creation, layout, painting, the mouse and the keys, in-place editing and
// the context commands. Tooltips and the device pictures' table are in NetworkWindowTips.cpp.
#include "views/NetworkWindow.h"

#include <algorithm>
#include <new>
#include <string>

#include "canopen/Application.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_DrawBitmap.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Menu.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Resources.h"
#include "platform/PLT_Window.h"
#include "views/NetworkCommands.h"
#include "views/ValueEntry.h"

namespace {

// The picture size assumed for a picture that failed to load.
constexpr int kDefaultBitmapSize = 48;
// Room kept around an edited item when the window scrolls it into view.
constexpr int kEditMargin = 20;
// An in-place edit reaches 3 pixels beyond its item; its frame is 2 pixels thick.
constexpr int kEditPad = 3;
constexpr int kEditFrame = 2;
// A problem's icon: 16 x 16, 2 pixels inside the picture's top left corner.
constexpr int kProblemIconSize = 16;

void Fill(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  if (!brush) return;
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// The few solid brushes of one paint, each made once.
class BrushSet {
 public:
  ~BrushSet() {
    for (int i = 0; i < myCount; ++i) DeleteObject(myBrushes[i]);
  }
  void Fill(HDC dc, const RECT& rect, COLORREF colour) {
    for (int i = 0; i < myCount; ++i) {
      if (myColours[i] == colour) {
        FillRect(dc, &rect, myBrushes[i]);
        return;
      }
    }
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush) return;
    FillRect(dc, &rect, brush);
    if (myCount == kSize) {
      DeleteObject(brush);
      return;
    }
    myColours[myCount] = colour;
    myBrushes[myCount++] = brush;
  }

 private:
  static constexpr int kSize = 8;
  COLORREF myColours[kSize] = {};
  HBRUSH myBrushes[kSize] = {};
  int myCount = 0;
};

RECT Grown(const NetworkItem& item, int dx, int dy, int scrollX, int scrollY) {
  return RECT{item.myLeft - dx - scrollX, item.myTop - dy - scrollY, item.myRight + dx - scrollX,
              item.myBottom + dy - scrollY};
}

// Whether an item, with the 10 pixels its frames may take around it, reaches into the
// visible part of the diagram.
bool InView(const NetworkItem& item, const RECT& view) {
  return item.myRight + 10 > view.left && item.myLeft - 10 < view.right && item.myBottom + 10 > view.top &&
         item.myTop - 10 < view.bottom;
}

bool IsTextItem(const NetworkItem& item) {
  return item.myType == NETWORK_ITEM_TEXT || item.myType == NETWORK_ITEM_CENTRED_TEXT;
}

}  // namespace

NetworkWindow::NetworkWindow() : GOW_ScrollableComponent(GOW_KIND_APPLICATION) {}

NetworkWindow::~NetworkWindow() {
  EndDragImage();
  // The edits are children: commit nothing into a project that may be going away.
  myEditTarget = kEditNone;
  delete myTextEdit;
  myTextEdit = nullptr;
  delete myCentredEdit;
  myCentredEdit = nullptr;
  for (HBITMAP& bitmap : myBitmaps) {
    if (bitmap) DeleteObject(bitmap);
    bitmap = nullptr;
  }
  if (myFont) myFont->Release();
  myFont = nullptr;
}

NetworkWindow* NetworkWindow::Create(GOW_Core* parent, NetworkWindowOwner* owner, int x, int y, int width,
                                     int height) {
  auto* window = new (std::nothrow) NetworkWindow();
  if (!window) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  window->myOwner = owner;
  const uint32_t style = GOW_STYLE_CLIENT_EDGE | GOW_STYLE_TOOLTIP | GOW_STYLE_HELP;
  if (!window->CreateScrollWindow(parent, GOW_CLASS_COMPONENT, x, y, width, height, style) ||
      !window->Attach(parent, x, y, width, height, style, nullptr)) {
    delete window;
    DYX_SetLastError(1);
    return nullptr;
  }
  window->myTipId = kHelpId;
  window->myFont = GOW_System::GetFont(0);
  window->LoadImages();
  window->Layout(true);
  window->Show(true);
  return window;
}

bool NetworkWindow::LoadImages() {
  bool all = true;
  for (int i = 0; i < kBitmapCount; ++i) {
    myBitmaps[i] = GOW_System::LoadAlphaBitmap(GOW_ALPHA_RESOURCE | GOW_ALPHA_PREMULTIPLY | GOW_ALPHA_TO_32BIT,
                                               MAKEINTRESOURCE(uintptr_t(kFirstBitmapResource + i)), 0);
    if (!myBitmaps[i] || !GOW_BitmapSize(myBitmaps[i], &myBitmapWidth[i], &myBitmapHeight[i])) {
      myBitmapWidth[i] = myBitmapHeight[i] = kDefaultBitmapSize;
      all = false;
    }
  }
  myErrorIcon = LoadIcon(nullptr, IDI_ERROR);
  myWarningIcon = LoadIcon(nullptr, IDI_WARNING);
  return all;
}

std::u16string ShownProjectName(const CanOpenConfig* project, const char16_t* fileName) {
  if (!project) return u"";
  const char16_t* name = project->myConfigName.Text();
  if (name[0]) return name;
  if (!fileName || !fileName[0]) return DYX_GetText(kUntitledProjectKey);
  std::u16string shown = DYX_FileNamePart(fileName);
  const size_t dot = shown.rfind(u'.');
  if (dot != std::u16string::npos && dot > 0) shown.resize(dot);
  return shown;
}

CanOpenConfig* NetworkWindow::Project() const {
  return myOwner && myOwner->myApplication ? &myOwner->myApplication->myProject : nullptr;
}

HBITMAP NetworkWindow::DeviceBitmap(const EdsIdentityData& identity) const {
  int index = DeviceBitmapIndex(identity);
  return myBitmaps[index] ? myBitmaps[index] : myBitmaps[0];
}

GOW_Edit* NetworkWindow::ActiveEdit() const {
  if (myEditedItem < 0 || myEditedItem >= int(myItems.size())) return nullptr;
  return myItems[size_t(myEditedItem)].myType == NETWORK_ITEM_CENTRED_TEXT ? myCentredEdit : myTextEdit;
}

// ---- Layout -------------------------------------------------------------------------------------------

void NetworkWindow::Layout(bool dropEdit) {
  CanOpenConfig* project = Project();
  if (dropEdit && !myOwnChangeRunning) HideEdit();
  myItems.clear();
  myLayoutNodes = project ? project->myNodes.Count() : 0;
  myLayoutGroups = project ? project->myGroups.Count() : 0;
  if (!project) {
    myHoveredItem = myPressedItem = -1;
    return;
  }
  const int h = myFont ? myFont->myHeight : 18;
  NetworkLayoutResult layout = LayoutNetwork(*project, h, [this](const CanOpenDevice& device) {
    int index = DeviceBitmapIndex(device.myIdentityData);
    return NetworkBitmapSize{myBitmapWidth[index], myBitmapHeight[index]};
  });
  if (layout.myTruncated) DYX_SetLastError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
  myItems = std::move(layout.myItems);
  myShownName = ShownName();
  myContentWidth = layout.myWidth;
  myContentHeight = layout.myHeight;
  myPressedItem = -1;
  myHoveredItem = myLastX >= 0 ? HitTestNetwork(myItems, myLastX, myLastY) : -1;
  // The edit stays on the item that shows the text it edits.
  if (myEditTarget != kEditNone) {
    myEditedItem = -1;
    for (size_t i = 0; i < myItems.size() && myEditedItem < 0; ++i) {
      const NetworkItem& item = myItems[i];
      bool same = false;
      switch (myEditTarget) {
        case kEditProjectName: same = item.myProjectName; break;
        case kEditGroupName: same = item.myType == NETWORK_ITEM_TEXT && !item.myDevice && item.myGroupIndex == myEditGroup; break;
        case kEditNodeId: same = item.myNodeIdText && item.myDevice->myNodeId == myEditNodeId; break;
        case kEditDeviceName:
          same = item.myType == NETWORK_ITEM_CENTRED_TEXT && item.myDevice->myNodeId == myEditNodeId;
          break;
        default: break;
      }
      if (same) myEditedItem = int(i);
    }
    if (myEditedItem < 0) HideEdit();
  }
  if (myWindow) {
    UpdateScrollBars();
    PlaceEdit();
    Invalidate();
  }
}

// ---- Painting -----------------------------------------------------------------------------------------

void NetworkWindow::Paint(HDC dc, const RECT*) {
  CanOpenConfig* project = Project();
  if (!project) return;
  Application* application = myOwner->myApplication;
  // The problem icons read the application's list: check again when it went stale.
  if (!application->myProblemListValid.load()) application->CheckConfigProblems(true);
  const DYX_GrowingArray<ConfigProblem, 128>& problems = application->myChecker.myProblems;
  int firstProblem[128];
  std::fill(std::begin(firstProblem), std::end(firstProblem), -1);
  for (int32_t i = 0; i < problems.Count(); ++i) {
    for (uint32_t node : {problems[i].myNode, problems[i].myOtherNode}) {
      if (node < 128 && firstProblem[node] < 0) firstProblem[node] = i;
    }
  }

  int saved = SaveDC(dc);
  BrushSet brushes;
  IntersectClipRect(dc, 0, 0, myViewportWidth, myViewportHeight);
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  const COLORREF selection = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF hot = GetSysColor(COLOR_HOTLIGHT);
  const int sx = myScrollX, sy = myScrollY;
  // Only what lies in the viewport is drawn: a network of 127 devices is mostly out of view.
  const RECT view{sx, sy, sx + myViewportWidth, sy + myViewportHeight};

  // Pass 1: which bus pieces the hovered item lights up.
  const NetworkItem* hovered = myHoveredItem >= 0 && myHoveredItem < int(myItems.size())
                                   ? &myItems[size_t(myHoveredItem)]
                                   : nullptr;
  auto lit = [&](const NetworkItem& item) {
    if (!hovered || (item.myType != NETWORK_ITEM_BUS && item.myType != NETWORK_ITEM_GROUP_LINE)) return false;
    if (hovered->myType == NETWORK_ITEM_BUS) return true;
    return hovered->myType == NETWORK_ITEM_GROUP_LINE && item.myType == NETWORK_ITEM_GROUP_LINE &&
           item.myGroup == hovered->myGroup;
  };

  // Pass 2: the frames of the hovered and the selected devices, under everything else.
  for (const NetworkItem& item : myItems) {
    if (item.myType != NETWORK_ITEM_DEVICE || !InView(item, view)) continue;
    if (item.myDevice->mySelectedFlag) brushes.Fill(dc, Grown(item, 9, 7, sx, sy), hot);
    else if (&item == hovered) brushes.Fill(dc, Grown(item, 7, 5, sx, sy), selection);
  }

  // Pass 3: texts, the bus and the group lines.
  if (myFont) SelectObject(dc, myFont->myFont);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(myEnabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  char16_t number[16];
  for (size_t i = 0; i < myItems.size(); ++i) {
    const NetworkItem& item = myItems[i];
    if (!InView(item, view)) continue;
    RECT r = Grown(item, 0, 0, sx, sy);
    switch (item.myType) {
      case NETWORK_ITEM_TEXT: {
        const char16_t* shown = nullptr;
        if (item.myProjectName) {
          brushes.Fill(dc, Grown(item, 10, 4, sx, sy), window);
          shown = myShownName.c_str();
        } else if (item.myNodeIdText) {
          DYX_FormatWide(number, 16, u"%d", int(item.myDevice->myNodeId));
          shown = number;
        } else if (item.myGroup) {
          shown = item.myGroup->myName.myText;
        }
        if (shown) DrawText(dc, shown, -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        break;
      }
      case NETWORK_ITEM_CENTRED_TEXT:
        DrawText(dc, item.myDevice->myName.myText, -1, &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        break;
      case NETWORK_ITEM_BUS:
      case NETWORK_ITEM_GROUP_LINE:
        // A lit piece shows the selection colour instead of the text colour.
        brushes.Fill(dc, r, lit(item) ? selection : text);
        break;
      default:
        break;
    }
  }

  // Pass 4: the devices: status frame, picture on the window colour, first problem's icon.
  for (const NetworkItem& item : myItems) {
    if (item.myType != NETWORK_ITEM_DEVICE || !InView(item, view)) continue;
    const CanOpenDevice& device = *item.myDevice;
    int32_t frame = DeviceFrameColour(device);
    brushes.Fill(dc, Grown(item, 4, 3, sx, sy), frame < 0 ? text : COLORREF(frame));
    RECT picture = Grown(item, 0, 0, sx, sy);
    brushes.Fill(dc, picture, window);
    GOW_DrawAlphaBitmap(dc, DeviceBitmap(device.myIdentityData), picture.left, picture.top,
                        item.myRight - item.myLeft, item.myBottom - item.myTop);
    int problem = device.myNodeId < 128 ? firstProblem[device.myNodeId] : -1;
    if (problem >= 0) {
      HICON icon = problems[problem].IsError() ? myErrorIcon : myWarningIcon;
      if (icon) DrawIconEx(dc, picture.left + 2, picture.top + 2, icon, kProblemIconSize, kProblemIconSize, 0, nullptr, DI_NORMAL);
    }
  }
  RestoreDC(dc, saved);
}

// ---- Selection ----------------------------------------------------------------------------------------

void NetworkWindow::SelectionChanged() {
  if (myOwner) myOwner->mySelectionChangedFlag = true;
  Invalidate();
}

void NetworkWindow::SetHovered(int item) {
  if (item == myHoveredItem) return;
  myHoveredItem = item;
  Invalidate();
}

int NetworkWindow::ItemAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= myViewportWidth || y >= myViewportHeight) return -1;
  return HitTestNetwork(myItems, DiagramX(x), DiagramY(y));
}

// ---- Mouse --------------------------------------------------------------------------------------------

void NetworkWindow::OnMouse(int x, int y, int type, uint32_t state) {
  switch (type) {
    case GOW_MOUSE_WHEEL:
      GOW_ScrollableComponent::OnMouse(x, y, type, state);
      return;
    case GOW_MOUSE_MOVE: {
      myLastX = DiagramX(x);
      myLastY = DiagramY(y);
      int item = ItemAt(x, y);
      if (!(state & GOW_MOUSE_STATE_LEFT) && myDragState != NETWORK_DRAG_NONE) {
        EndDragImage();
        myDragState = NETWORK_DRAG_NONE;
        if (GetCapture() == myWindow) ReleaseCapture();
      }
      if (myDragState == NETWORK_DRAG_DRAGGING) {
        POINT p{x, y};
        ClientToScreen(myWindow, &p);
        ImageList_DragMove(p.x, p.y);
      } else if (myDragState == NETWORK_DRAG_PRESSED && item != myPressedItem) {
        if (BeginDrag(x, y)) {
          myDragState = NETWORK_DRAG_DRAGGING;
        } else {
          myDragState = NETWORK_DRAG_NONE;
          if (GetCapture() == myWindow) ReleaseCapture();
        }
      }
      bool overText = item >= 0 && IsTextItem(myItems[size_t(item)]);
      SetCursor(LoadCursor(nullptr, overText ? IDC_IBEAM : IDC_ARROW));
      SetHovered(item);
      return;
    }
    case GOW_MOUSE_LEAVE:
      if (myDragState == NETWORK_DRAG_NONE) SetHovered(-1);
      return;
    case GOW_MOUSE_LEFT_DOWN:
    case GOW_MOUSE_RIGHT_DOWN:
    case GOW_MOUSE_LEFT_DOUBLE:
      myLastX = DiagramX(x);
      myLastY = DiagramY(y);
      PressItem(ItemAt(x, y), type != GOW_MOUSE_RIGHT_DOWN, state);
      return;
    case GOW_MOUSE_LEFT_UP:
      ReleaseLeft(x, y, state);
      return;
    case GOW_MOUSE_RIGHT_UP:
      ShowContextMenu(x, y);
      return;
    default:
      return;
  }
}

void NetworkWindow::PressItem(int index, bool left, uint32_t state) {
  CanOpenConfig* project = Project();
  if (!project) return;
  const bool control = (state & GOW_MOUSE_STATE_CONTROL) != 0;
  myPressedItem = index;
  if (index >= 0 && IsTextItem(myItems[size_t(index)])) {
    BeginEdit(index);
    return;
  }
  TakeFocus();
  // Control with the right button opens the menu on the selection as it is.
  if (!left && control) return;
  if (index < 0) {
    if (NetworkSelect(project, NETWORK_COMMAND_SELECT_NONE)) SelectionChanged();
    return;
  }
  const NetworkItem& item = myItems[size_t(index)];
  switch (item.myType) {
    case NETWORK_ITEM_BUS:
      NetworkSelect(project, control ? NETWORK_COMMAND_SELECT_INVERT : NETWORK_COMMAND_SELECT_ALL);
      SelectionChanged();
      return;
    case NETWORK_ITEM_GROUP_LINE:
      for (int32_t i = 0; i < project->myNodes.Count(); ++i) {
        CanOpenDevice* device = project->myNodes[i];
        bool inGroup = device->myGroup == item.myGroup;
        if (control) device->mySelectedFlag = inGroup ? !device->mySelectedFlag : device->mySelectedFlag;
        else device->mySelectedFlag = inGroup;
      }
      SelectionChanged();
      return;
    case NETWORK_ITEM_DEVICE: {
      CanOpenDevice* device = item.myDevice;
      if (!device->mySelectedFlag) {
        if (control) {
          device->mySelectedFlag = true;
          SelectionChanged();
          return;
        }
        NetworkSelect(project, NETWORK_COMMAND_SELECT_NONE);
        device->mySelectedFlag = true;
        SelectionChanged();
      }
      if (left) {
        myDragState = NETWORK_DRAG_PRESSED;
        SetCapture(myWindow);
      }
      return;
    }
    default:
      return;
  }
}

void NetworkWindow::ReleaseLeft(int x, int y, uint32_t state) {
  CanOpenConfig* project = Project();
  int index = ItemAt(x, y);
  int drag = myDragState;
  myDragState = NETWORK_DRAG_NONE;
  EndDragImage();
  if (GetCapture() == myWindow) ReleaseCapture();
  if (!project) return;
  if (drag == NETWORK_DRAG_PRESSED && index >= 0 && myItems[size_t(index)].myType == NETWORK_ITEM_DEVICE &&
      myItems[size_t(index)].myDevice->mySelectedFlag) {
    CanOpenDevice* device = myItems[size_t(index)].myDevice;
    if (state & GOW_MOUSE_STATE_CONTROL) {
      device->mySelectedFlag = false;
    } else {
      NetworkSelect(project, NETWORK_COMMAND_SELECT_NONE);
      device->mySelectedFlag = true;
    }
    SelectionChanged();
    return;
  }
  if (drag != NETWORK_DRAG_DRAGGING) return;
  ConfigGroup* target = index >= 0 ? DropGroup(myItems[size_t(index)]) : BandAt(DiagramX(x), DiagramY(y));
  if (!target) return;
  DYX_SetLastError(0);
  bool ok = NetworkMoveSelectedTo(project, &myOwner->myApplication->myConfigHost, target);
  // The devices moved even when the change path failed after them: the diagram follows.
  Layout(false);
  if (!ok) ShowLastError();
}

ConfigGroup* NetworkWindow::DropGroup(const NetworkItem& item) const {
  CanOpenConfig* project = Project();
  if (!project) return nullptr;
  if (item.myType == NETWORK_ITEM_BUS)
    return project->myGroups.Count() ? project->myGroups[project->myGroups.Count() - 1] : nullptr;
  if (item.myGroup) return item.myGroup;
  return item.myDevice ? item.myDevice->myGroup : nullptr;
}

ConfigGroup* NetworkWindow::BandAt(int x, int y) const {
  CanOpenConfig* project = Project();
  if (!project || !project->myGroups.Count()) return nullptr;
  // Group g's band runs from the top of its name (h + 33 + 145 g - h) to the next group's
  // name, right of the bus.
  int offset = y - 33;
  if (x < 18 || offset < 0) return nullptr;
  int g = offset / kNetworkBandPitch;
  return g < project->myGroups.Count() ? project->myGroups[g] : nullptr;
}

bool NetworkWindow::BeginDrag(int x, int y) {
  CanOpenConfig* project = Project();
  EndDragImage();
  std::vector<HBITMAP> pictures;
  int width = 0, height = 0;
  for (int32_t i = 0; project && i < project->myNodes.Count(); ++i) {
    const CanOpenDevice* device = project->myNodes[i];
    if (!device->mySelectedFlag) continue;
    HBITMAP picture = DeviceBitmap(device->myIdentityData);
    int w = 0, h = 0;
    if (!picture || !GOW_BitmapSize(picture, &w, &h)) continue;
    pictures.push_back(picture);
    width += (width ? 10 : 0) + w;
    height = std::max(height, h);
  }
  if (pictures.empty() || !myWindow) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  // The pictures on white, which the image list makes transparent.
  BITMAPINFO info;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP strip = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = strip ? CreateCompatibleDC(nullptr) : nullptr;
  HIMAGELIST list = nullptr;
  if (dc) {
    HGDIOBJ old = SelectObject(dc, strip);
    Fill(dc, RECT{0, 0, width, height}, RGB(255, 255, 255));
    int left = 0;
    for (HBITMAP picture : pictures) {
      int w = 0, h = 0;
      GOW_BitmapSize(picture, &w, &h);
      GOW_DrawAlphaBitmap(dc, picture, left, 0, w, h);
      left += w + 10;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    list = ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, 1, 1);
    if (list && ImageList_AddMasked(list, strip, RGB(255, 255, 255)) < 0) {
      ImageList_Destroy(list);
      list = nullptr;
    }
  }
  if (strip) DeleteObject(strip);
  POINT p{x, y};
  ClientToScreen(myWindow, &p);
  if (!list || !ImageList_BeginDrag(list, 0, std::min(width, 24), std::min(height, 24)) ||
      !ImageList_DragEnter(nullptr, p.x, p.y)) {
    if (list) {
      ImageList_EndDrag();
      ImageList_Destroy(list);
    }
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  myDragImages = list;
  return true;
}

void NetworkWindow::EndDragImage() {
  if (!myDragImages) return;
  ImageList_DragLeave(nullptr);
  ImageList_EndDrag();
  ImageList_Destroy(myDragImages);
  myDragImages = nullptr;
}

bool NetworkWindow::DropDescription(EdsFile* eds, int x, int y) {
  CanOpenConfig* project = Project();
  if (!project || !eds) return false;
  int index = ItemAt(x, y);
  CanOpenDevice* device = nullptr;
  ConfigGroup* group = nullptr;
  if (index >= 0) {
    const NetworkItem& item = myItems[size_t(index)];
    if (IsTextItem(item)) return true;
    if (item.myType == NETWORK_ITEM_DEVICE) device = item.myDevice;
    if (item.myType == NETWORK_ITEM_GROUP_LINE) group = item.myGroup;
  }
  DYX_SetLastError(0);
  bool ok = NetworkDropDescription(project, &myOwner->myApplication->myConfigHost, eds, device, group);
  Layout(false);
  if (!ok) ShowLastError();
  return ok;
}

// ---- Context menu and commands ------------------------------------------------------------------------

void NetworkWindow::ShowContextMenu(int x, int y) {
  CanOpenConfig* project = Project();
  if (!project || !myWindow) return;
  int index = ItemAt(x, y);
  bool overGroupLine = index >= 0 && myItems[size_t(index)].myType == NETWORK_ITEM_GROUP_LINE;
  myMenuGroup = overGroupLine ? myItems[size_t(index)].myGroup : nullptr;
  GOW_Menu* menu = GOW_Menu::Create(GOW_MENU_POPUP);
  // The dialog's window receives the choice.
  if (!menu || !myDialog || !myDialog->AttachMenu(menu)) {
    delete menu;
    ShowLastError();
    return;
  }
  bool built = true;
  for (const NetworkMenuEntry& entry : NetworkContextMenu(*project, overGroupLine)) {
    char16_t text[512];
    GOW_Menu::TextWithAccelerator(DYX_GetText(entry.myKey), 0, entry.myAccelerator, text, 512);
    built = built && menu->AddItem(text, entry.myId, 0, -1, entry.myEnabled ? 0u : uint32_t(GOW_MENU_DISABLED));
    if (entry.mySeparatorAfter) built = built && menu->AddSeparator(0);
  }
  POINT p{x, y};
  ClientToScreen(myWindow, &p);
  int chosen = built && menu->TrackPopup(p.x, p.y) ? menu->myChosenId : -1;
  delete menu;
  if (chosen > 0) OnCommand(chosen);
}

void NetworkWindow::ShowLastError() {
  if (myOwner && myOwner->myApplication) myOwner->myApplication->ShowError(0, nullptr, nullptr, 0);
}

bool NetworkWindow::OnCommand(int command) {
  CanOpenConfig* project = Project();
  if (!project) return false;
  ConfigHost* host = &myOwner->myApplication->myConfigHost;
  DYX_SetLastError(0);
  bool ok = false;
  switch (command) {
    case NETWORK_COMMAND_ADD_GROUP: ok = NetworkAddGroup(project, host); break;
    case NETWORK_COMMAND_DUPLICATE: ok = NetworkDuplicateSelected(project, host); break;
    case NETWORK_COMMAND_DELETE_DEVICES: ok = NetworkDeleteSelected(project, host); break;
    case NETWORK_COMMAND_DELETE_GROUP: {
      ConfigGroup* group = myMenuGroup;
      myMenuGroup = nullptr;
      ok = group && NetworkDeleteGroup(project, host, group);
      break;
    }
    case NETWORK_COMMAND_SELECT_ALL:
    case NETWORK_COMMAND_SELECT_NONE:
    case NETWORK_COMMAND_SELECT_INVERT:
      // Select all and none say so only when something changed; invert always does.
      if (NetworkSelect(project, command) || command == NETWORK_COMMAND_SELECT_INVERT) SelectionChanged();
      return true;
    case NETWORK_COMMAND_EXPORT_DCF: return ExportDcf();
    case NETWORK_COMMAND_ADD_TO_REPOSITORY: return AddToRepository();
    default:
      DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
      return false;
  }
  // The project may have changed even when the change path failed after the edit (a device
  // deleted, then no undo snapshot): the diagram never keeps items of devices that are gone.
  Layout(true);
  // An edit that changed nothing (nothing selected) has no error to show.
  if (!ok) ShowLastError();
  return ok;
}

bool NetworkWindow::ExportDcf() {
  Application* application = myOwner->myApplication;
  const VeluntSettings& settings = application->myVeluntSettings;
  std::vector<std::u16string> written;
  uint32_t options = ExportDcfOptions(settings.myExcludeDefaultFromDcf, settings.myResetToDefaultPriorToConfigDownload);
  bool ok = NetworkExportDcf(&application->myProject, settings.myExportPath.myText, options, &written);
  for (const std::u16string& path : written) {
    const char16_t* args[1] = {path.c_str()};
    char16_t line[1024];
    if (DYX_GlobalLocalization && DYX_GlobalLocalization->FormatText("LOC_EXPORTDCF_EXPORT_OK", args, 1, line, 1024))
      application->LogLine(line);
  }
  if (!ok) ShowLastError();
  return ok;
}

bool NetworkWindow::AddToRepository() {
  Application* application = myOwner->myApplication;
  CanOpenConfig& project = application->myProject;
  bool any = false, allOk = true;
  for (int32_t i = 0; i < project.myNodes.Count(); ++i) {
    CanOpenDevice* device = project.myNodes[i];
    // Devices sharing a description move it once.
    if (!device->mySelectedFlag || !device->myEds || !project.IsEdsOutsideRepository(device->myEds)) continue;
    DYX_SetLastError(0);
    if (project.AddEdsToRepository(device->myEds)) {
      any = true;
      continue;
    }
    allOk = false;
    ShowLastError();
  }
  if (any) RunConfigChangePath(&application->myConfigHost, false);
  return any && allOk;
}

// ---- Keys ---------------------------------------------------------------------------------------------

bool NetworkWindow::OnKey(const GOW_KeyEvent& event) {
  // A key typed into an open in-place edit is the edit's: Delete deletes a character there,
  // Ctrl+A selects its text and the keypad's signs are typed, never acting on the diagram.
  if (event.myComponent && event.myComponent != this) {
    // Enter ends the in-place edit it committed; only Tab moves it on to the next text (the
    // edit's own step to the next tab stop has opened that one meanwhile).
    bool ownEdit = event.myComponent == myTextEdit || event.myComponent == myCentredEdit;
    if (!ownEdit || !event.myDown || event.myVk != VK_RETURN) return false;
    HideEdit();
    TakeFocus();
    return true;
  }
  const bool control = (event.myModifiers & GOW_MODIFIER_CONTROL) != 0;
  const bool anyModifier = (event.myModifiers & (GOW_MODIFIER_CONTROL | GOW_MODIFIER_SHIFT)) != 0;
  int command = 0;
  if ((event.myVk == 'A' && control) || event.myVk == VK_ADD) command = NETWORK_COMMAND_SELECT_ALL;
  else if (event.myVk == VK_SUBTRACT) command = NETWORK_COMMAND_SELECT_NONE;
  else if (event.myVk == VK_MULTIPLY) command = NETWORK_COMMAND_SELECT_INVERT;
  if (command) {
    if (event.myDown) OnCommand(command);
    return true;
  }
  if (event.myVk == VK_DELETE) {
    if (event.myDown || anyModifier) return true;
    CanOpenConfig* project = Project();
    if (!project) return true;
    const NetworkItem* hovered = myHoveredItem >= 0 && myHoveredItem < int(myItems.size())
                                     ? &myItems[size_t(myHoveredItem)]
                                     : nullptr;
    bool anySelected = false;
    for (int32_t i = 0; i < project->myNodes.Count(); ++i) anySelected = anySelected || project->myNodes[i]->mySelectedFlag;
    if (hovered && hovered->myType == NETWORK_ITEM_GROUP_LINE && !anySelected) {
      myMenuGroup = hovered->myGroup;
      OnCommand(NETWORK_COMMAND_DELETE_GROUP);
    } else {
      OnCommand(NETWORK_COMMAND_DELETE_DEVICES);
    }
    return true;
  }
  return GOW_ScrollableComponent::OnKey(event);
}

// ---- In-place editing ---------------------------------------------------------------------------------

bool NetworkWindow::BeginEdit(int index) {
  CanOpenConfig* project = Project();
  if (!project || index < 0 || index >= int(myItems.size())) return false;
  // An edit in progress is committed first, to its own target.
  if (GOW_Edit* current = ActiveEdit(); current && current->myVisible) current->Commit();
  if (index >= int(myItems.size())) return false;
  const NetworkItem& item = myItems[size_t(index)];
  if (!IsTextItem(item)) return false;
  const bool centred = item.myType == NETWORK_ITEM_CENTRED_TEXT;
  GOW_Edit*& edit = centred ? myCentredEdit : myTextEdit;
  if (!edit) {
    // Framed, so that an open edit never looks like the label under it.
    uint32_t style = GOW_STYLE_NO_AUTO_ANCHORS | GOW_STYLE_HIDDEN | GOW_STYLE_CLIENT_EDGE |
                     (centred ? uint32_t(GOW_EDIT_ALIGN_CENTER) : 0u);
    edit = GOW_Edit::Create(style, GOW_EDIT_TEXT, this, 0, 0, 100, 0);
    if (!edit) return false;
    edit->myValidator = CommitEdit;
    edit->myValidatorData = this;
    edit->myRevert = RevertEdit;
    edit->myRevertData = this;
    edit->myRefused = RefusedEdit;
    edit->myRefusedData = this;
  }
  // Only one edit is shown at a time.
  GOW_Edit* other = centred ? myTextEdit : myCentredEdit;
  myEditTarget = kEditNone;
  if (other && other->myVisible) other->Show(false);

  char16_t number[16];
  const char16_t* text = u"";
  const std::u16string projectName = ShownName();
  std::u16string field;  // what a refusal calls the field
  if (item.myProjectName) {
    myEditTarget = kEditProjectName;
    text = projectName.c_str();
    field = DYX_GetText("LOC_NETWORK_FIELD_PROJECT_NAME");
  } else if (item.myNodeIdText) {
    myEditTarget = kEditNodeId;
    myEditNodeId = item.myDevice->myNodeId;
    DYX_FormatWide(number, 16, u"%d", int(myEditNodeId));
    text = number;
    field = DYX_TextLine("LOC_NETWORK_FIELD_NODE_ID", {number});
  } else if (centred) {
    myEditTarget = kEditDeviceName;
    myEditNodeId = item.myDevice->myNodeId;
    text = item.myDevice->myName.myText;
    DYX_FormatWide(number, 16, u"%d", int(myEditNodeId));
    field = DYX_TextLine("LOC_NETWORK_FIELD_DEVICE_NAME", {number});
  } else if (item.myGroup) {
    myEditTarget = kEditGroupName;
    myEditGroup = item.myGroupIndex;
    text = item.myGroup->myName.myText;
    field = DYX_TextLine("LOC_NETWORK_FIELD_GROUP_NAME", {text});
  } else {
    return false;
  }
  if (!edit->SetMaxLength(kEditLength) || !edit->SetText(text, true) || !edit->SetFieldName(field.c_str())) {
    myEditTarget = kEditNone;
    return false;
  }
  myEditedItem = index;
  myEditClosed = 0;
  RECT bounds = EditBounds(item, text);
  EnsureVisible(GOW_SCROLL_HORIZONTAL, bounds.left - kEditMargin, bounds.right + kEditMargin);
  EnsureVisible(GOW_SCROLL_VERTICAL, bounds.top - kEditMargin, bounds.bottom + kEditMargin);
  PlaceEdit();
  edit->myCaretPosition = GOW_EDIT_CARET_SELECT_ALL;
  edit->Show(true);
  edit->TakeFocus();
  return true;
}

RECT NetworkWindow::EditBounds(const NetworkItem& item, const char16_t* text) const {
  const int h = myFont ? myFont->myHeight : 18;
  const int itemWidth = item.myRight - item.myLeft;
  // The text as the item draws it: one line, or the name wrapped into the item's width.
  int textWidth = 0, textHeight = h;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc) {
    HGDIOBJ old = myFont ? SelectObject(dc, myFont->myFont) : nullptr;
    SIZE size{};
    int length = 0;
    while (text && text[length]) ++length;
    if (length && GetTextExtentPoint32(dc, text, length, &size)) textWidth = size.cx;
    if (item.myType == NETWORK_ITEM_CENTRED_TEXT && length) {
      RECT wrapped{0, 0, itemWidth, 0};
      DrawText(dc, text, length, &wrapped, DT_CALCRECT | DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
      textHeight = std::max(h, int(wrapped.bottom - wrapped.top));
    }
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
  }
  // The edit's margins: 3 pixels around the item; inside its frame the whole text and room
  // for a few more characters, so the text's start never scrolls out of view.
  const int charWidth = myFont ? myFont->myCharWidth : 8;
  int width = std::max({itemWidth + 2 * kEditPad, textWidth + 2 * (kEditFrame + kEditPad) + 2 * charWidth, 40});
  int left = item.myLeft - kEditPad;
  if (item.myType == NETWORK_ITEM_CENTRED_TEXT) left = (item.myLeft + item.myRight) / 2 - width / 2;
  // Over a wrapped name the edit is as tall as all its lines, so none shows under it.
  int height = std::max(h, textHeight) + 2 * kEditPad;
  // Within the visible part of the diagram.
  width = std::min(width, std::max(40, myViewportWidth));
  left = std::max(left, myScrollX);
  if (left + width > myScrollX + myViewportWidth) left = std::max(myScrollX, myScrollX + myViewportWidth - width);
  return RECT{left, item.myTop - kEditPad, left + width, item.myTop - kEditPad + height};
}

void NetworkWindow::PlaceEdit() {
  GOW_Edit* edit = ActiveEdit();
  if (!edit || myEditTarget == kEditNone) return;
  RECT bounds = EditBounds(myItems[size_t(myEditedItem)], edit->Text());
  edit->SetBounds(bounds.left - myScrollX, bounds.top - myScrollY, bounds.right - bounds.left,
                  bounds.bottom - bounds.top);
}

void NetworkWindow::HideEdit() {
  myEditTarget = kEditNone;
  myEditedItem = -1;
  myEditClosed = 0;
  for (GOW_Edit* edit : {myTextEdit, myCentredEdit}) {
    if (edit && edit->myVisible) edit->Show(false);
  }
}

bool NetworkWindow::CommitEdit(GOW_Edit* edit, void* data) {
  auto* window = static_cast<NetworkWindow*>(data);
  CanOpenConfig* project = window->Project();
  window->myEditClosed = 1;
  if (!project) return true;
  const char16_t* text = edit->Text();
  auto setName = [&](DYX_StaticString<32>& name) {
    if (name == text) return;
    name.Assign(text);
    if (window->myOwner) window->myOwner->myProjectChangedFlag = true;
    window->Invalidate();
  };
  switch (window->myEditTarget) {
    case kEditProjectName:
      // The name shown taken as it stands is no rename, and the word for an unnamed project
      // names it nothing (a project file reads that word as no name too).
      if (window->ShownName() == text) return true;
      if (DYX_WCompare(text, DYX_GetText(kUntitledProjectKey)) == 0) text = u"";
      setName(project->myConfigName);
      return true;
    case kEditGroupName:
      if (window->myEditGroup >= 0 && window->myEditGroup < project->myGroups.Count())
        setName(project->myGroups[window->myEditGroup]->myName);
      return true;
    case kEditDeviceName:
      if (CanOpenDevice* device = project->GetNode(window->myEditNodeId)) setName(device->myName);
      return true;
    case kEditNodeId: {
      CanOpenDevice* device = project->GetNode(window->myEditNodeId);
      if (!device) return true;
      std::u16string why;
      uint32_t id = AcceptedNodeId(*project, *device, text, &why);
      // 0, 128, "abc" and a used id are refused: the edit shows the old id again and the
      // program says why, in the info log now and in a message box at the tab's next step.
      if (!id) {
        window->RefuseEdit(edit, why);
        return false;
      }
      if (id == device->myNodeId) return true;
      window->myEditNodeId = id;
      // The edit follows its node to the new id through the relayout of the change path.
      window->myOwnChangeRunning = true;
      bool ok = NetworkCommitNodeId(project, &window->myOwner->myApplication->myConfigHost, device, text);
      window->myOwnChangeRunning = false;
      if (!ok) window->ShowLastError();
      window->myLayoutGroups = -1;  // laid out again at the next tick
      return true;
    }
    default:
      return true;
  }
}

void NetworkWindow::RefuseEdit(GOW_Edit* edit, const std::u16string& why) {
  // The edit stays open on the value it kept, selected for the keys typed next.
  myEditClosed = 0;
  edit->ShowKeptValue();
  if (!myOwner) return;
  if (myOwner->myApplication) myOwner->myApplication->LogLine(RefusalLogLine(why).c_str());
  myOwner->myRefusal = why;
}

void NetworkWindow::RevertEdit(GOW_Edit* edit, void* data) {
  // A refused edit whose focus went to a window not the program's (the refusal's message box,
  // another program) waits open for the user's return; Escape and a click elsewhere end it.
  if (edit->myShowsKeptValue && !GetFocus()) return;
  static_cast<NetworkWindow*>(data)->myEditClosed = 1;
}

void NetworkWindow::RefusedEdit(GOW_Edit* edit, int, void* data) {
  // A name or id longer than the edit holds is refused whole, said as the other refusals.
  static_cast<NetworkWindow*>(data)->RefuseEdit(edit, edit->myRefusal.Str());
}

int NetworkWindow::NextTextItem(int after) const {
  const int count = int(myItems.size());
  for (int step = 1; step <= count; ++step) {
    int i = (after + step) % count;
    if (IsTextItem(myItems[size_t(i)])) return i;
  }
  return -1;
}

int NetworkWindow::FindSameItem(const NetworkItem& wanted) const {
  for (size_t i = 0; i < myItems.size(); ++i) {
    const NetworkItem& item = myItems[i];
    if (item.myType == wanted.myType && item.myDevice == wanted.myDevice && item.myGroup == wanted.myGroup &&
        item.myNodeIdText == wanted.myNodeIdText && item.myProjectName == wanted.myProjectName)
      return int(i);
  }
  return -1;
}

GOW_Component* NetworkWindow::NextTabStop(GOW_Component* after) {
  GOW_Edit* edit = ActiveEdit();
  if (edit && edit->myVisible && after == edit) {
    int next = NextTextItem(myEditedItem);
    NetworkItem wanted = next >= 0 ? myItems[size_t(next)] : NetworkItem();
    edit->Commit();
    // The commit may have renumbered a node and laid the diagram out again: the next text is
    // found again by what it shows (a renumbered node moves along the band).
    next = next >= 0 ? FindSameItem(wanted) : -1;
    if (next >= 0 && BeginEdit(next)) return ActiveEdit();
    after = this;
  }
  return GOW_ScrollableComponent::NextTabStop(after);
}

// ---- Tick, position and scrolling ---------------------------------------------------------------------

void NetworkWindow::Tick() {
  if (myEditClosed) {
    myEditClosed = 0;
    HideEdit();
  }
  if (myTextEdit) myTextEdit->Tick();
  if (myCentredEdit) myCentredEdit->Tick();
  CanOpenConfig* project = Project();
  if (project && (project->myNodes.Count() != myLayoutNodes || project->myGroups.Count() != myLayoutGroups)) {
    Layout(false);
  }
  // A save under another file's name, an open, a language change or an undo may change the
  // name shown while the diagram stays as it is.
  std::u16string name = ShownName();
  if (name == myShownName) return;
  myShownName = std::move(name);
  Invalidate();
}

std::u16string NetworkWindow::ShownName() const {
  return myOwner && myOwner->myApplication ? ShownProjectName(Project(), myOwner->myApplication->myCurrentFileName)
                                           : std::u16string();
}

void NetworkWindow::UpdatePosition() {
  if (myWindow) SendMessage(myWindow, WM_SETREDRAW, FALSE, 0);
  GOW_ScrollableComponent::UpdatePosition();
  PlaceEdit();
  // The edits are this window's children: their windows move with it.
  for (GOW_Edit* edit : {myTextEdit, myCentredEdit}) {
    if (edit) edit->UpdatePosition();
  }
  if (myWindow) {
    SendMessage(myWindow, WM_SETREDRAW, TRUE, 0);
    Invalidate();
  }
}

void NetworkWindow::OnScrolled(uint32_t what) {
  GOW_ScrollableComponent::OnScrolled(what);
  PlaceEdit();
  Invalidate();
}
