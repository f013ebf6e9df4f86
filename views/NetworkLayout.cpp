/*
 * Turns a project into the flat list of rectangles that the network diagram consists of, and holds
 * the rules for hit testing, frame colours, typed node ids and export file names. The layout walks
 * the groups from top to bottom and scans the whole node list once for each. Item order matters
 * beyond the layout, because the hit test returns an index into that list and prefers the lower
 * one where items overlap. The items hold plain pointers to the project's groups and devices, so a
 * layout must not be used after those are gone.
 */
#include "views/NetworkLayout.h"

#include <algorithm>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_TypedNumber.h"
#include "eds/ValueText.h"
#include "views/NumberText.h"

namespace {

class ItemSink {
 public:
  explicit ItemSink(NetworkLayoutResult* result) : myResult(result) {}
  // Returns null once the list is full, so callers test the result before filling in more fields.
  // The pointer is good only until the next Add, which may reallocate the vector.
  NetworkItem* Add(int type, int left, int top, int right, int bottom) {
    if (int(myResult->myItems.size()) >= kNetworkMaxItems) {
      myResult->myTruncated = true;
      return nullptr;
    }
    NetworkItem& item = myResult->myItems.emplace_back();
    item.myType = type;
    item.myLeft = left;
    item.myTop = top;
    item.myRight = right;
    item.myBottom = bottom;
    return &item;
  }

 private:
  NetworkLayoutResult* myResult;
};

// Right and bottom edges are exclusive: the bus spans x 18 to 22, and x = 23 already belongs to a
// group line.
bool Contains(const NetworkItem& item, int x, int y, int grow) {
  return x >= item.myLeft - grow && x < item.myRight + grow && y >= item.myTop - grow && y < item.myBottom + grow;
}

}  // namespace

NetworkLayoutResult LayoutNetwork(const CanOpenConfig& config, int h,
                                  const std::function<NetworkBitmapSize(const CanOpenDevice&)>& bitmapSize) {
  NetworkLayoutResult result;
  result.myItems.reserve(64);
  ItemSink sink(&result);
  if (NetworkItem* name = sink.Add(NETWORK_ITEM_TEXT, 14, 6, 192, h + 6)) name->myProjectName = true;
  int groups = config.myGroups.Count();
  sink.Add(NETWORK_ITEM_BUS, 18, h + 10, 23, h + 10 + kNetworkBandPitch * groups + 30);
  for (int g = 0; g < groups; ++g) {
    ConfigGroup* group = config.myGroups[g];
    // With h = 16 the second band (g = 1) has d = 16 + 33 + 145 = 194, so its line covers y 199 to
    // 203.
    int d = h + 33 + kNetworkBandPitch * g;
    // The line's right end depends on the device count, so it is completed after the devices.
    size_t lineSlot = result.myItems.size();
    if (NetworkItem* line = sink.Add(NETWORK_ITEM_GROUP_LINE, 23, d + 5, 133, d + 10)) {
      line->myGroup = group;
      line->myGroupIndex = g;
    }
    if (NetworkItem* text = sink.Add(NETWORK_ITEM_TEXT, 31, d - h, 173, d)) {
      text->myGroup = group;
      text->myGroupIndex = g;
    }
    // Counts this group's devices only, so nodes of other groups in between leave no gap in the
    // row.
    int k = 0;
    for (int32_t n = 0; n < config.myNodes.Count(); ++n) {
      CanOpenDevice* device = config.myNodes[n];
      if (device->myGroup != group) continue;
      int x = 133 + kNetworkDevicePitch * k;
      NetworkBitmapSize size = bitmapSize(*device);
      if (NetworkItem* connector = sink.Add(NETWORK_ITEM_GROUP_LINE, x - 5, d + 10, x, d + 40)) {
        connector->myGroup = group;
        connector->myGroupIndex = g;
      }
      int left = x - size.myWidth / 2;
      if (NetworkItem* item = sink.Add(NETWORK_ITEM_DEVICE, left, d + 40, left + size.myWidth, d + 40 + size.myHeight))
        item->myDevice = device;
      if (NetworkItem* id = sink.Add(NETWORK_ITEM_TEXT, x + 6, d + 33 - h, x + 37, d + 33)) {
        id->myDevice = device;
        id->myNodeIdText = true;
      }
      int nameTop = d + 46 + size.myHeight;
      if (NetworkItem* name = sink.Add(NETWORK_ITEM_CENTRED_TEXT, x - 54, nameTop, x + 55, nameTop + 3 * h))
        name->myDevice = device;
      ++k;
    }
    // Ends the line at the last device's x: for k = 2 that is 23 + 220 = 243, equal to 133 + 110 *
    // 1. If the list was full when the line was due, lineSlot equals the size and there is nothing
    // to complete.
    if (lineSlot < result.myItems.size()) result.myItems[lineSlot].myRight = k ? 23 + kNetworkDevicePitch * k : 133;
  }
  for (const NetworkItem& item : result.myItems) {
    result.myWidth = std::max(result.myWidth, item.myRight);
    result.myHeight = std::max(result.myHeight, item.myBottom);
  }
  result.myWidth += 10;
  result.myHeight += 10;
  return result;
}

int HitTestNetwork(const std::vector<NetworkItem>& items, int x, int y) {
  // All exact rectangles are tried before any grown one, so an item merely near the point cannot
  // win over a later item that contains it.
  for (int grow : {0, 10})
    for (size_t i = 0; i < items.size(); ++i)
      if (Contains(items[i], x, y, grow)) return int(i);
  return -1;
}

int32_t DeviceFrameColour(const CanOpenDevice& device) {
  constexpr int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
  switch (device.myOnlineState) {
    case DEVICE_ONLINE_MISSING:
      return kRed;
    case DEVICE_ONLINE_FOUND:
      // Tested before the description, so a device with another identity is red even when it has
      // one.
      if (!device.MatchesOnlineIdentity(1)) return kRed;
      return device.myEds ? kGreen : kBlue;
    default:
      return -1;
  }
}

uint32_t AcceptedNodeId(const CanOpenConfig& config, const CanOpenDevice& device, const char16_t* text,
                        std::u16string* why) {
  std::u16string ignored;
  if (!why) why = &ignored;
  why->clear();
  if (!text) text = u"";
  char16_t own[16];
  DYX_FormatWide(own, 16, u"%d", int(device.myNodeId));
  if (IsBlankText(text)) {
    *why = DYX_TextLine("LOC_NETWORK_ERROR_NODE_ID_EMPTY", {own});
    return 0;
  }
  // The one reading of typed numbers: "0x0E" is 14 here as everywhere, "014" is refused.
  uint32_t value = 0;
  // Comes before the parse so that such a text gets its own message, with the decimal and
  // hexadecimal spellings to choose from.
  if (HasLeadingZero(text)) {
    DYX_NumberSpellings write(text);
    *why = DYX_TextLine("LOC_NETWORK_ERROR_NODE_ID_LEADING_ZERO", {text, own, write.myDecimal, write.myHexadecimal});
    return 0;
  }
  if (!ParseNumberText(text, &value)) {
    *why = DYX_TextLine(IsNumberForm(text) ? "LOC_NETWORK_ERROR_NODE_ID_RANGE" : "LOC_NETWORK_ERROR_NODE_ID_TEXT",
                        {text, own});
    return 0;
  }
  if (value < 1 || value > 127) {
    *why = DYX_TextLine("LOC_NETWORK_ERROR_NODE_ID_RANGE", {text, own});
    return 0;
  }
  // The device's own id is accepted before the lookup, which would otherwise find the device
  // itself and report the id as used.
  if (value == device.myNodeId) return value;
  int32_t slot = config.FindNodeSlot(value);
  if (slot < 0) return value;
  *why = DYX_TextLine("LOC_NETWORK_ERROR_NODE_ID_USED", {text, own, config.myNodes[slot]->myName.myText});
  return 0;
}

// Replacement is one character for one, so different names can give the same result: "a/b" and
// "a\b" both become "a_b". A null or empty name gives "_", and ".." gives "_..".
std::u16string SafeFileComponent(const char16_t* name) {
  std::u16string out;
  for (const char16_t* c = name ? name : u""; *c; ++c) out += (*c < 0x20 || *c == u'/' || *c == u'\\') ? u'_' : *c;
  if (out.empty() || out == u"." || out == u"..") out = u"_" + out;
  return out;
}
