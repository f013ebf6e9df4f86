// The edits the network window and the catalog make to the project, each followed by the
// project's change path: the configuration-changed and after-change operations of the host
// and, when both succeed, an undo snapshot. Deletes also rebuild the project's list of
// descriptions, so the problem list, the undo history and a later download never see a
// project that changed without them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CanOpenConfig;
class CanOpenDevice;
class ConfigHost;
class EdsFile;
struct ConfigGroup;

// The change path after a model change. withSnapshot false only refreshes (moving a
// description into the repository changes nothing that undo restores).
bool RunConfigChangePath(ConfigHost* host, bool withSnapshot = true);

// A new group "Group n" (n = groups + 1) at the end.
bool NetworkAddGroup(CanOpenConfig* config, ConfigHost* host);
// Each selected device duplicated at the lowest free id; false when none could be.
bool NetworkDuplicateSelected(CanOpenConfig* config, ConfigHost* host);
// Each selected device deleted; false when nothing was selected.
bool NetworkDeleteSelected(CanOpenConfig* config, ConfigHost* host);
// The group and its devices deleted.
bool NetworkDeleteGroup(CanOpenConfig* config, ConfigHost* host, ConfigGroup* group);
// Every selected device whose group differs moves into the group; false when none moved.
bool NetworkMoveSelectedTo(CanOpenConfig* config, ConfigHost* host, ConfigGroup* group);
// Selection commands: 5 all, 6 none, 7 invert. True when any device's flag changed.
bool NetworkSelect(CanOpenConfig* config, int command);
// A committed node-id text: renumbers the device when the id is free and in range.
bool NetworkCommitNodeId(CanOpenConfig* config, ConfigHost* host, CanOpenDevice* device, const char16_t* text);
// A description dropped from the catalog: on a device it becomes the device's description
// (nothing when it has it already); on a group, the bus or empty space (group null: the
// last group) a node with the lowest free id is added, and it alone is selected.
bool NetworkDropDescription(CanOpenConfig* config, ConfigHost* host, EdsFile* eds, CanOpenDevice* onDevice,
                            ConfigGroup* onGroup);
// The concise DCF options of the export: 0 unless defaults are left out, then 1 when the
// devices are reset to their defaults before a download, else 3.
uint32_t ExportDcfOptions(bool excludeDefaults, bool resetToDefaults);
// Writes each selected device's concise DCF and its text listing into the folder (made when
// missing). The file name is one path component made from the node id and the device name,
// so no name can lead outside the folder. A device whose files cannot be written is skipped,
// and no partly written file replaces a good one. The concise DCF paths written go into
// written; false when any device failed (the last error tells why).
bool NetworkExportDcf(CanOpenConfig* config, const char16_t* folder, uint32_t options,
                      std::vector<std::u16string>* written);
// The two export paths of a device: folder/<id>_<name>.dcf.bin and folder/<id>_<name>.dcf.txt
// (from the texts of "LOC_EXPORTDCF_*").
void ExportDcfPaths(const char16_t* folder, const CanOpenDevice& device, std::u16string* dcf, std::u16string* listing);

// One entry of a context menu: its command id, text key and whether it is enabled.
struct NetworkMenuEntry {
  int myId = 0;
  const char* myKey = nullptr;
  bool myEnabled = false;
  bool mySeparatorAfter = false;
  int myAccelerator = 0;  // the key that does the same in the window, shown beside the item; 0 none
};
// The network window's context menu in its order: duplicate, delete (id 4 over a group
// line, else 3), add group, export, add to repository.
std::vector<NetworkMenuEntry> NetworkContextMenu(const CanOpenConfig& config, bool overGroupLine);
// The catalog's context menu for a description: add node (not with 127 nodes), then add to
// repository (only for one of the project's outside descriptions).
std::vector<NetworkMenuEntry> CatalogContextMenu(const CanOpenConfig& config, const EdsFile* eds);
