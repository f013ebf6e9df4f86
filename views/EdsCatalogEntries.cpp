#include "views/EdsCatalogEntries.h"

#include <cstdio>

#include "core/DYX_Localization.h"
#include "eds/EdsFile.h"
#include "eds/EdsReferenceData.h"

namespace {

std::u16string Ascii(const char* text) {
  std::u16string out;
  for (const char* c = text; c && *c; ++c) out += char16_t(uint8_t(*c));
  return out;
}

bool SameTextIgnoringCase(const char16_t* a, const char16_t* b) {
  a = a ? a : u"";
  b = b ? b : u"";
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

std::u16string Format(const char* key, std::initializer_list<std::u16string> args) {
  const char16_t* pointers[4] = {};
  int count = 0;
  for (const std::u16string& arg : args) pointers[count++] = arg.c_str();
  char16_t buffer[512];
  if (!DYX_GlobalLocalization || !DYX_GlobalLocalization->FormatText(key, pointers, count, buffer, 512)) {
    // Without the text table the label still shows what matters.
    std::u16string fallback;
    for (const std::u16string& arg : args) fallback += (fallback.empty() ? u"" : u" ") + arg;
    return fallback;
  }
  return buffer;
}

// The vendor folder of a description: the vendor table's name, else the description's own;
// a description without a visible name goes under its vendor id ("Vendor ID: 0x99"), or under
// the "not given" text when that is unknown too, never into a folder without a name.
std::u16string VendorFolderName(const EdsFile& eds, const char* tableName) {
  std::u16string name = tableName ? Ascii(tableName) : std::u16string(eds.myVendorName.Str());
  bool visible = false;
  for (char16_t c : name) visible = visible || c > u' ';
  if (visible) return name;
  uint32_t id = eds.myIdentity.myVendorId;
  if (id == 0xFFFFFFFFu) return DYX_GetText("LOC_NW_TOOLTIP_VENDOR_NA");
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", id);
  return Format("LOC_NW_TOOLTIP_VENDOR_ID", {Ascii(hex)});
}

}  // namespace

std::u16string CatalogVersionText(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%02u", value >> 16, value & 0xFFFF);
  return Ascii(text);
}

std::u16string CatalogProfileName(uint32_t profile) {
  if (profile == 0 || profile == 301 || profile == 302) return DYX_GetText("LOC_EDS_NO_PROFILE");
  if (const char16_t* name = GetCiaProfileName(profile); name && *name) return name;
  char number[16];
  std::snprintf(number, sizeof number, "%u", profile);
  return Format("LOC_EDS_UNKNOWN_PROFILE", {Ascii(number)});
}

std::vector<EdsCatalogEntry> BuildCatalogEntries(const EdsCatalogSource& source) {
  std::vector<EdsFile*> all;
  if (source.myRepository) all = *source.myRepository;
  size_t repositoryCount = all.size();
  if (source.myProject) all.insert(all.end(), source.myProject->begin(), source.myProject->end());

  std::vector<bool> longLabel(all.size(), false);
  std::vector<EdsCatalogEntry> entries;
  entries.reserve(all.size());
  for (size_t p = 0; p < all.size(); ++p) {
    const EdsFile* eds = all[p];
    const char* tableName = source.myVendorName ? source.myVendorName(eds->myIdentity.myVendorId) : nullptr;
    if (!longLabel[p]) {
      for (size_t q = p + 1; q < all.size(); ++q) {
        const EdsFile* other = all[q];
        bool twin = other->myIdentity.myVendorId == eds->myIdentity.myVendorId &&
                    (tableName || SameTextIgnoringCase(eds->myVendorName.Text(), other->myVendorName.Text())) &&
                    SameTextIgnoringCase(eds->myProductName.Text(), other->myProductName.Text()) &&
                    other->myFileVersion == eds->myFileVersion;
        if (!twin) continue;
        bool pInRepository = p < repositoryCount, qInRepository = q < repositoryCount;
        if (!pInRepository || qInRepository) {
          longLabel[p] = true;
          longLabel[q] = true;
        } else if (longLabel[p]) {
          longLabel[q] = true;
        }
      }
    }
    EdsCatalogEntry& entry = entries.emplace_back();
    entry.myEds = all[p];
    entry.myRepository = p < repositoryCount;
    entry.myPosition = uint32_t(entry.myRepository ? p : p - repositoryCount);
    entry.myLongLabel = longLabel[p];
    entry.myVendor = VendorFolderName(*eds, tableName);
    if (entry.myVendor.size() > 127) entry.myVendor.resize(127);
    if (!source.myHideProfiles) entry.myProfile = CatalogProfileName(eds->myDeviceProfile);
    std::u16string product = eds->myProductName.Str();
    std::u16string version = CatalogVersionText(eds->myFileVersion);
    std::u16string revision = CatalogVersionText(eds->myIdentity.myFirmwareRevision);
    entry.myLabel = entry.myLongLabel ? Format("LOC_EDS_EDS_TREE_ENTRY_NAME", {product, version, revision,
                                                                               eds->myCompressedText.myBaseName.Str()})
                                      : Format("LOC_EDS_EDS_TREE_ENTRY", {product, version, revision});
    entry.myValue = CatalogEntryValue(entry.myPosition, entry.myRepository);
  }
  return entries;
}
