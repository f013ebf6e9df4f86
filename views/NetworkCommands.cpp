/*
 * Carries out the edits, exports and menu contents behind the network view's commands. An edit
 * changes the CanOpenConfig first and then goes through RunConfigChangePath, which lets the host
 * react and take an undo snapshot. Selecting nodes and exporting stay outside that path. The
 * selection is a flag on each node, which the duplicate, delete, move and export commands read and
 * the menus use to decide what they offer.
 */
#include "views/NetworkCommands.h"

#include <string>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/ConciseDcf.h"
#include "config/ConfigHost.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_TextFile.h"
#include "platform/PLT_Window.h"
#include "views/NetworkLayout.h"

namespace {

// Widens byte by byte, which is right for ASCII only; the callers here pass decimal digits.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The key's text with the arguments, or the fallback when the table lacks the key.
std::u16string FormatOr(const char* key, const char16_t* a, const char16_t* b, const std::u16string& fallback) {
  const char16_t* args[2] = {a, b};
  char16_t buffer[1024];
  if (DYX_GlobalLocalization && DYX_GlobalLocalization->FormatText(key, args, 2, buffer, 1024)) return buffer;
  return fallback;
}

}  // namespace

// Each step runs only if the one before succeeded, so a refused change pushes no snapshot. False
// does not roll back the edit made before the call.
bool RunConfigChangePath(ConfigHost* host, bool withSnapshot) {
  if (!host) return false;
  bool ok = host->OnConfigChanged(true) && host->AfterConfigChanged(true);
  if (ok && withSnapshot) ok = host->PushUndoSnapshot();
  return ok;
}

bool NetworkAddGroup(CanOpenConfig* config, ConfigHost* host) {
  auto* group = new (std::nothrow) ConfigGroup();
  if (!group) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  // The new group is numbered by count: with two groups present it gets 3.
  std::u16string number = Ascii(std::to_string(config->myGroups.Count() + 1));
  const char16_t* args[1] = {number.c_str()};
  char16_t name[32] = {};
  if (!DYX_GlobalLocalization || !DYX_GlobalLocalization->FormatText("LOC_NETWORK_GROUP", args, 1, name, 32))
    DYX_SetLastError(0);
  // The name buffer starts zeroed, so without a localization object the group is called by its
  // bare number. The error is cleared above because a missing text does not fail the command.
  group->myName.Assign(name[0] ? name : number.c_str());
  if (!config->myGroups.Append(group)) {
    // Until Append succeeds the group belongs to this function.
    delete group;
    return false;
  }
  return RunConfigChangePath(host);
}

bool NetworkDuplicateSelected(CanOpenConfig* config, ConfigHost* host) {
  DYX_GrowingArray<CanOpenDevice*, 16> selected;
  if (!config->GetSelectedNodes(&selected, false)) return false;
  bool any = false;
  // The call stands left of the || so that it runs for every selected node; the other way round,
  // the first success would skip the rest. One success is enough to go on.
  for (int32_t i = 0; i < selected.Count(); ++i) any = config->DuplicateNode(host, selected[i]) || any;
  return any && RunConfigChangePath(host);
}

bool NetworkDeleteSelected(CanOpenConfig* config, ConfigHost* host) {
  bool any = false;
  // Walks backwards so that a removal does not shift the indices still to come. With nodes 1 and 2
  // selected, deleting 2 leaves 1 in place; going forwards, deleting 1 would move the other into
  // its slot and it would be skipped.
  for (int32_t i = config->myNodes.Count() - 1; i >= 0; --i) {
    if (!config->myNodes[i]->mySelectedFlag) continue;
    config->DeleteNode(i, host);
    any = true;
  }
  if (!any) return false;
  config->RebuildProjectEdsFiles();
  return RunConfigChangePath(host);
}

// The pointer is only compared until it is found among the config's groups, so one that is not in
// the list ends in an error before DeleteGroup sees it.
bool NetworkDeleteGroup(CanOpenConfig* config, ConfigHost* host, ConfigGroup* group) {
  bool known = false;
  for (int32_t i = 0; i < config->myGroups.Count(); ++i) known = known || config->myGroups[i] == group;
  if (!known) {
    DYX_ReportError(RIV_LOC_ERR_NOT_FOUND);
    return false;
  }
  config->DeleteGroup(host, group);
  config->RebuildProjectEdsFiles();
  return RunConfigChangePath(host);
}

bool NetworkMoveSelectedTo(CanOpenConfig* config, ConfigHost* host, ConfigGroup* group) {
  if (!group) return false;
  bool any = false;
  for (int32_t i = 0; i < config->myNodes.Count(); ++i) {
    CanOpenDevice* device = config->myNodes[i];
    // Nodes already in the group do not count as a change, so a move that alters nothing returns
    // false and leaves no undo step.
    if (device->mySelectedFlag && device->myGroup != group) {
      device->myGroup = group;
      any = true;
    }
  }
  return any && RunConfigChangePath(host);
}

// Command 5 selects all nodes, 6 clears them and any other value inverts each one. The result
// tells whether a flag changed: 5 with everything already selected gives false.
bool NetworkSelect(CanOpenConfig* config, int command) {
  bool changed = false;
  for (int32_t i = 0; i < config->myNodes.Count(); ++i) {
    CanOpenDevice* device = config->myNodes[i];
    bool selected = command == 5 ? true : command == 6 ? false : !device->mySelectedFlag;
    changed = changed || selected != device->mySelectedFlag;
    device->mySelectedFlag = selected;
  }
  return changed;
}

bool NetworkCommitNodeId(CanOpenConfig* config, ConfigHost* host, CanOpenDevice* device, const char16_t* text) {
  // An id of 0 means the text was refused. Entering the present id again succeeds without running
  // the change path.
  uint32_t id = AcceptedNodeId(*config, *device, text);
  if (!id) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  if (id == device->myNodeId) return true;
  return config->ChangeNodeId(device, id) && RunConfigChangePath(host);
}

// A device under the drop takes precedence over a group: it gets the new description, or stays
// untouched if it already has it. Only without a device is a node added.
bool NetworkDropDescription(CanOpenConfig* config, ConfigHost* host, EdsFile* eds, CanOpenDevice* onDevice,
                            ConfigGroup* onGroup) {
  if (!eds) return false;
  if (onDevice) {
    if (onDevice->myEds == eds) return true;
    onDevice->SetEds(host, eds, config);
    config->RebuildProjectEdsFiles();
    return RunConfigChangePath(host);
  }
  CanOpenDevice* added = config->AddNode(host, eds, 0, onGroup);
  if (!added) return false;
  // The new node becomes the selection, so the refresh of the change path shows its page
  // (and the undo snapshot keeps it selected).
  for (int32_t i = 0; i < config->myNodes.Count(); ++i) config->myNodes[i]->mySelectedFlag = config->myNodes[i] == added;
  config->RebuildProjectEdsFiles();
  return RunConfigChangePath(host);
}

// The second flag matters only when defaults are excluded; otherwise everything is written
// whatever its value.
uint32_t ExportDcfOptions(bool excludeDefaults, bool resetToDefaults) {
  if (!excludeDefaults) return CONCISE_DCF_ALL;
  return resetToDefaults ? CONCISE_DCF_SKIP_DEFAULTS : CONCISE_DCF_SKIP_DEFAULTS | CONCISE_DCF_KEEP_COMM_DEFAULTS;
}

void ExportDcfPaths(const char16_t* folder, const CanOpenDevice& device, std::u16string* dcf, std::u16string* listing) {
  std::u16string id = Ascii(std::to_string(device.myNodeId));
  std::u16string name = device.myName.Text();
  std::u16string file = SafeFileComponent(FormatOr("LOC_EXPORTDCF_FILENAME", id.c_str(), name.c_str(), id + u"_" + name).c_str());
  // Trailing slashes go, but a lone "/" stays. If the text table lacks the keys, folder "out//"
  // and file part "5_Drive" give "out/5_Drive.dcf.bin" and "out/5_Drive.dcf.txt".
  std::u16string base = folder;
  while (base.size() > 1 && base.back() == u'/') base.pop_back();
  *dcf = FormatOr("LOC_EXPORTDCF_CONCISEDCF_SUFFIX", base.c_str(), file.c_str(), base + u"/" + file + u".dcf.bin");
  *listing = FormatOr("LOC_EXPORTDCF_CONCISETXTDCF_SUFFIX", base.c_str(), file.c_str(), base + u"/" + file + u".dcf.txt");
}

// A node that fails does not stop the others, but makes the result false. With nothing selected
// the folder is still created and the result is true.
bool NetworkExportDcf(CanOpenConfig* config, const char16_t* folder, uint32_t options,
                      std::vector<std::u16string>* written) {
  if (!DYX_CreateDirectories(nullptr, folder, false)) return false;
  bool allOk = true;
  ConciseDcfWriter writer;
  for (int32_t i = 0; i < config->myNodes.Count(); ++i) {
    CanOpenDevice* device = config->myNodes[i];
    if (!device->mySelectedFlag) continue;
    std::u16string dcfPath, listingPath;
    ExportDcfPaths(folder, *device, &dcfPath, &listingPath);
    DYX_BinaryStream stream;
    DYX_TextFile listing;
    bool ok = stream.Open(dcfPath.c_str(), DYX_STREAM_WRITE) &&
              listing.Open(listingPath.c_str(), DYX_TEXT_8BIT, DYX_TEXT_OPEN_WRITE) &&
              CanOpenDevice::WriteConciseDcf(device, &stream, &writer, &listing, options);
    // Nothing reaches the disk before both files are complete.
    ok = ok && listing.Close() && stream.Close();
    if (!ok) {
      // Saved before the discards, which could overwrite it, and set again after them; a failure
      // that left no error gets a general one.
      uint32_t error = DYX_GetLastError();
      stream.Discard();
      listing.Discard();
      DYX_SetLastError(error ? error : RIV_LOC_ERR_FAILED_TO_CREATE_FILE);
      allOk = false;
      continue;
    }
    if (written) written->push_back(dcfPath);
  }
  return allOk;
}

std::vector<NetworkMenuEntry> NetworkContextMenu(const CanOpenConfig& config, bool overGroupLine) {
  // allOutside starts true and thus also holds for an empty selection, which is why it is combined
  // with anySelected below. One selected node without a description, or with one from the
  // repository, turns it false.
  bool anySelected = false, allOutside = true;
  for (int32_t i = 0; i < config.myNodes.Count(); ++i) {
    const CanOpenDevice* device = config.myNodes[i];
    if (!device->mySelectedFlag) continue;
    anySelected = true;
    allOutside = allOutside && device->myEds && config.IsEdsOutsideRepository(device->myEds);
  }
  return {
      {2, "LOC_NWMENU_DUPLICATE", anySelected, false},
      {overGroupLine ? 4 : 3, "LOC_NWMENU_DELETE", overGroupLine || anySelected, true, VK_DELETE},
      {1, "LOC_NWMENU_ADD_GROUP", true, true},
      {8, "LOC_NWMENU_EXPORT_DCF", anySelected, true},
      {9, "LOC_NWMENU_ADD_TO_REPOSITORY", anySelected && allOutside, false},
  };
}

// These numbers are separate from the network menu's: 1 adds to the repository here but adds a
// group there. A node can be added up to 126 present ones, as CANopen node ids run from 1 to 127.
std::vector<NetworkMenuEntry> CatalogContextMenu(const CanOpenConfig& config, const EdsFile* eds) {
  if (!eds) return {};
  return {
      {0, "LOC_NWMENU_ADD_NODE", config.myNodes.Count() < 127, true},
      {1, "LOC_NWMENU_ADD_TO_REPOSITORY", config.IsEdsOutsideRepository(eds), false},
  };
}
