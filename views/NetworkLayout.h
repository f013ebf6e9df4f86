// The network diagram's geometry and rules, apart from drawing: the items of the diagram for
// a project (project name, bus, one band per group with its devices), the hit test, the
// frame colour of a device by its online state, the node-id text a user may commit, and
// the names of exported configuration files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CanOpenConfig;
class CanOpenDevice;
struct ConfigGroup;

enum NetworkItemType : int {
  NETWORK_ITEM_TEXT = 0,          // project name, group name or node-id text
  NETWORK_ITEM_CENTRED_TEXT = 1,  // a device's name under its picture
  NETWORK_ITEM_BUS = 2,
  NETWORK_ITEM_GROUP_LINE = 3,    // a group's line or a device's connector
  NETWORK_ITEM_DEVICE = 4,
};

struct NetworkItem {
  int myType = NETWORK_ITEM_TEXT;
  int myLeft = 0, myTop = 0, myRight = 0, myBottom = 0;  // diagram coordinates, before scrolling
  CanOpenDevice* myDevice = nullptr;  // centred text and device; a node-id text's device too
  ConfigGroup* myGroup = nullptr;     // group line, connector and group name
  int myGroupIndex = -1;              // group line, connector and group name
  bool myNodeIdText = false;          // a text item showing a node id
  bool myProjectName = false;
};

struct NetworkLayoutResult {
  std::vector<NetworkItem> myItems;
  int myWidth = 0;   // the scroll area: largest right and bottom edges plus 10
  int myHeight = 0;
  bool myTruncated = false;  // more than kMaxItems were needed; the first ones are kept
};

struct NetworkBitmapSize {
  int myWidth = 0;
  int myHeight = 0;
};

// The most items a diagram holds.
inline constexpr int kNetworkMaxItems = 1024;
// Vertical distance between two group bands and horizontal distance between two devices.
inline constexpr int kNetworkBandPitch = 145;
inline constexpr int kNetworkDevicePitch = 110;

// The items for the project with font height h; bitmapSize gives each device's picture size.
NetworkLayoutResult LayoutNetwork(const CanOpenConfig& config, int fontHeight,
                                  const std::function<NetworkBitmapSize(const CanOpenDevice&)>& bitmapSize);

// The first item containing the point, else the first whose rectangle grown by 10 on each
// side contains it; -1 none.
int HitTestNetwork(const std::vector<NetworkItem>& items, int x, int y);

// Frame colour of a device (0x00BBGGRR), or -1 for the window text colour: no online
// information; red missing or found with another identity; green found and matching with a
// description, blue found and matching without.
int32_t DeviceFrameColour(const CanOpenDevice& device);

// A committed node-id text: the id when it reads, as every typed number does (ParseNumberText:
// "0x0E" is 14), as a number 1 to 127 that no other device of the project uses, else 0
// (refused) with *why, when given, the line that says why: no number ("abc"), a leading 0
// ("014", with how to write it), outside 1..127 (0, 128, -1), or the node that uses the id.
uint32_t AcceptedNodeId(const CanOpenConfig& config, const CanOpenDevice& device, const char16_t* text,
                        std::u16string* why = nullptr);

// A device name made into one safe file name component: path separators, control
// characters and the names "." and ".." cannot survive, so an export stays in its folder.
std::u16string SafeFileComponent(const char16_t* name);
