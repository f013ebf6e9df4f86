// The entries of the description catalog, apart from the tree that shows them: for each
// description its vendor folder, its profile folder, its label (short, or long with the file
// name when a twin of the same vendor, product and version would read the same) and the
// value its tree item carries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class EdsFile;

// Item values: bits 0-1 kind (3 root, 1 folder, 2 entry), bit 2 repository, bits 3-18 the
// folder number or the entry's position, bits 19 and up a profile folder's child position.
inline constexpr uint32_t kCatalogRepositoryRoot = 7;
inline constexpr uint32_t kCatalogProjectRoot = 3;

inline constexpr uint32_t CatalogEntryValue(uint32_t position, bool repository) {
  return ((position << 1) | (repository ? 1u : 0u)) << 2 | 2u;
}

struct EdsCatalogEntry {
  EdsFile* myEds = nullptr;
  bool myRepository = false;  // else one of the project's descriptions
  uint32_t myPosition = 0;    // within its own list
  bool myLongLabel = false;
  std::u16string myVendor;    // the vendor folder's name
  std::u16string myProfile;   // the profile folder's name; empty when profiles are hidden
  std::u16string myLabel;
  uint32_t myValue = 0;
};

struct EdsCatalogSource {
  const std::vector<EdsFile*>* myRepository = nullptr;
  const std::vector<EdsFile*>* myProject = nullptr;  // distinct, node order; null in the repository flavour
  // The vendor table's name of an id, or null when the table has none.
  std::function<const char*(uint32_t vendorId)> myVendorName;
  bool myHideProfiles = false;
};

// The entries in the order the catalog inserts them: the repository's, then the project's.
std::vector<EdsCatalogEntry> BuildCatalogEntries(const EdsCatalogSource& source);

// The folder name of a profile: profiles 0, 301 and 302 share the "no profile" folder; a
// number without a name gets the "unknown profile" text with the number.
std::u16string CatalogProfileName(uint32_t profile);

// "12.03" of the upper and lower 16 bits.
std::u16string CatalogVersionText(uint32_t value);

// The distinct descriptions of the nodes, in node order (null ones left out), at most 128.
template <typename Nodes>
std::vector<EdsFile*> DistinctProjectDescriptions(const Nodes& nodes) {
  std::vector<EdsFile*> found;
  for (int32_t i = 0; i < nodes.Count() && found.size() < 128; ++i) {
    EdsFile* eds = nodes[i]->myEds;
    bool seen = !eds;
    for (EdsFile* known : found) seen = seen || known == eds;
    if (!seen) found.push_back(eds);
  }
  return found;
}
