// NetworkWindow: the device pictures' table and the tooltip of a device (online status,
// expected and actual identity, problems).
#include "views/NetworkWindow.h"

#include <initializer_list>
#include <string>

#include "canopen/Application.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/ConfigChecker.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "eds/EdsFile.h"
#include "eds/EdsIdentityData.h"
#include "eds/EdsReferenceData.h"

namespace {

// Revision value of a row that takes any revision.
constexpr uint32_t kAnyRevision = 0xFFFFFFFFu;
// The maker's own vendor id.
constexpr uint32_t kOwnVendor = 0x00005A4Bu;

struct BitmapRow {
  int myBitmap;
  uint32_t myVendorId;
  uint32_t myProductCode;
  uint32_t myRevision;
};

// The maker's devices and their pictures (0 default, 1 manager, 2 digital I/O, 3 analog
// I/O, 4 drive, 5 encoder, 6 sensor, 7 valve, 8 display, 9 gateway), first match wins.
constexpr BitmapRow kBitmapRows[13] = {
    {1, kOwnVendor, 0x01, kAnyRevision}, {2, kOwnVendor, 0x02, kAnyRevision}, {4, kOwnVendor, 0x03, kAnyRevision},
    {3, kOwnVendor, 0x04, kAnyRevision}, {5, kOwnVendor, 0x05, kAnyRevision}, {6, kOwnVendor, 0x06, kAnyRevision},
    {7, kOwnVendor, 0x07, kAnyRevision}, {8, kOwnVendor, 0x08, kAnyRevision}, {9, kOwnVendor, 0x09, kAnyRevision},
    // The second series: a manager with a display shows as a manager from revision 2.0 on.
    {8, kOwnVendor, 0x11, 0x00010000u},  {1, kOwnVendor, 0x11, kAnyRevision}, {2, kOwnVendor, 0x12, kAnyRevision},
    {9, kOwnVendor, 0x19, kAnyRevision},
};

// The key's text with the arguments; empty when the key is missing.
std::u16string Text(const char* key, std::initializer_list<const char16_t*> args = {}) {
  if (!DYX_GlobalLocalization) return {};
  const char16_t* list[4] = {};
  int32_t count = 0;
  for (const char16_t* arg : args) {
    if (count < 4) list[count++] = arg ? arg : u"";
  }
  char16_t buffer[1024];
  if (!DYX_GlobalLocalization->FormatText(key, list, count, buffer, 1024)) return {};
  return buffer;
}

std::u16string Hex(uint32_t value) {
  char16_t buffer[16];
  DYX_FormatWide(buffer, 16, u"%X", value);
  return buffer;
}

std::u16string Widened(const char* text) {
  std::u16string out;
  for (const char* c = text ? text : ""; *c; ++c) out += char16_t(static_cast<unsigned char>(*c));
  return out;
}

bool FieldKnown(const EdsIdentityData& identity, uint32_t field) {
  return EdsIdentityGetMatchFlag(identity.myMatchData.myMatchFlags, field) == 3;
}

}  // namespace

int NetworkWindow::DeviceBitmapIndex(const EdsIdentityData& identity) {
  for (const BitmapRow& row : kBitmapRows) {
    if (row.myVendorId != identity.myVendorId || row.myProductCode != identity.myProductCode) continue;
    if (row.myRevision == kAnyRevision || row.myRevision == identity.myFirmwareRevision) return row.myBitmap;
  }
  return 0;
}

void NetworkWindow::AppendIdentityText(std::u16string* text, const EdsIdentityData& identity, bool flagMode) {
  std::u16string lines;
  auto add = [&](const std::u16string& line) {
    if (!lines.empty()) lines += u'\n';
    lines += line;
  };
  auto counts = [&](uint32_t field, uint32_t value) {
    return flagMode ? FieldKnown(identity, field) : value != 0xFFFFFFFFu;
  };
  if (flagMode && FieldKnown(identity, 3) && identity.myModuleName.myText[0])
    add(Text("LOC_NW_TOOLTIP_DEVNAME", {Widened(identity.myModuleName.myText).c_str()}));
  if (counts(0, identity.myVendorId)) {
    const VendorIdEntry* vendor = gEdsReferenceData ? gEdsReferenceData->FindVendor(identity.myVendorId) : nullptr;
    std::u16string id = Hex(identity.myVendorId);
    if (vendor && vendor->myName) add(Text("LOC_NW_TOOLTIP_VENDOR_NAME", {Widened(vendor->myName).c_str(), id.c_str()}));
    else add(Text("LOC_NW_TOOLTIP_VENDOR_ID", {id.c_str()}));
  } else {
    add(Text("LOC_NW_TOOLTIP_VENDOR_NA"));
  }
  if (counts(1, identity.myProductCode)) add(Text("LOC_NW_TOOLTIP_PRODUCT_CODE", {Hex(identity.myProductCode).c_str()}));
  else add(Text("LOC_NW_TOOLTIP_PRODUCT_CODE_NA"));
  std::u16string revision;
  if (counts(2, identity.myFirmwareRevision)) {
    char16_t buffer[32];
    DYX_FormatWide(buffer, 32, u"%d.%02d", int(identity.myFirmwareRevision >> 16), int(identity.myFirmwareRevision & 0xFFFF));
    revision = buffer;
  } else {
    revision = Text("LOC_NW_TOOLTIP_SOFTWARE_REV_NA");
  }
  add(Text("LOC_NW_TOOLTIP_SOFTWARE_REV", {flagMode ? u" [1018]" : u"", revision.c_str()}));
  if (flagMode && FieldKnown(identity, 4) && identity.mySoftwareVer.myText[0])
    add(Text("LOC_NW_TOOLTIP_SOFTWARE_REV", {u" [100A]", Widened(identity.mySoftwareVer.myText).c_str()}));
  *text += lines;
}

std::u16string NetworkWindow::DeviceTooltip(const CanOpenDevice& device) const {
  std::u16string text;
  const char* status = nullptr;
  bool different = false;
  bool flagMode = false;
  if (device.myOnlineState == DEVICE_ONLINE_MISSING) {
    status = "LOC_NW_TOOLTIP_STATUS_MISSING";
  } else if (device.myOnlineState == DEVICE_ONLINE_FOUND) {
    if (device.MatchesOnlineIdentity(0)) {
      status = device.myEds ? "LOC_NW_TOOLTIP_STATUS_OK" : "LOC_NW_TOOLTIP_STATUS_NO_MATCHING_EDS";
      flagMode = !device.myEds;
    } else {
      status = device.MatchesOnlineIdentity(1) ? "LOC_NW_TOOLTIP_STATUS_MINOR_DIFFERS" : "LOC_NW_TOOLTIP_STATUS_DIFFERS";
      different = flagMode = true;
    }
  }
  if (status) {
    text = Text(status) + u"\n\n";
    if (different || device.myOnlineState == DEVICE_ONLINE_MISSING) text += Text("LOC_NW_TOOLTIP_HEADER_EDS_FILE") + u"\n";
  }
  AppendIdentityText(&text, device.myIdentityData, flagMode);
  if (different) {
    text += u"\n\n" + Text("LOC_NW_TOOLTIP_HEADER_ACTUAL") + u"\n";
    AppendIdentityText(&text, device.myOnlineIdentityData, flagMode);
  }

  Application* application = myOwner ? myOwner->myApplication : nullptr;
  if (!application) return text;
  if (!application->myProblemListValid.load()) application->CheckConfigProblems(true);
  const ConfigChecker& checker = application->myChecker;
  int shown = 0;
  bool rebuild = false;
  for (int32_t i = 0; i < checker.myProblems.Count() && shown < 10; ++i) {
    const ConfigProblem& problem = checker.myProblems[i];
    if (!problem.NamesNode(device.myNodeId)) continue;
    char16_t line[kProblemTextCapacity];
    if (!checker.GetProblemText(i, line)) continue;
    text += u"\n";
    text += line;
    ++shown;
    for (uint32_t code : {1u, 2u, 4u, 13u, 14u, 15u}) rebuild = rebuild || problem.myCode == code;
  }
  if (rebuild) text += u"\n\n" + Text("LOC_NW_TOOLTIP_PDO_REBUILD");
  return text;
}

uint32_t NetworkWindow::GetIdAt(int x, int y, uint32_t kind) {
  if (kind == GOW_TIP_HELP) return kHelpId;
  // No tip while devices are pressed or dragged: it would cover the drop targets.
  if (myDragState != NETWORK_DRAG_NONE) return 0;
  int index = ItemAt(x, y);
  if (index < 0 || myItems[size_t(index)].myType != NETWORK_ITEM_DEVICE) return 0;
  return myItems[size_t(index)].myDevice->myNodeId;
}

bool NetworkWindow::GetTooltipText(uint32_t id, char16_t* text) {
  CanOpenConfig* project = Project();
  const CanOpenDevice* device = project ? project->GetNode(id) : nullptr;
  if (!device) return false;
  std::u16string tip = DeviceTooltip(*device);
  size_t length = std::min<size_t>(tip.size(), 1023);
  tip.copy(text, length);
  text[length] = 0;
  return true;
}
