// The catalog's entries: vendor and profile folders, short and long labels of twins, item
// values, and the project's distinct descriptions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/CanOpenConfig.h"
#include "core/DYX_Localization.h"
#include "eds/EdsFile.h"
#include "views/EdsCatalogEntries.h"
#include "tests/views/TestTexts.h"

namespace {

// Owns a test's descriptions. The lists given to the catalog hold only the raw pointers from
// get(), so each EdsPointer must outlive the entries checked against it.
struct EdsDeleter {
  void operator()(EdsFile* eds) const { delete eds; }
};
using EdsPointer = std::unique_ptr<EdsFile, EdsDeleter>;

// Versions carry the major number in the upper 16 bits and the minor in the lower: 0x00010003
// shows as V1.03 in a label. The base name is the part that only a long label shows.
EdsPointer Eds(uint32_t vendor, const char16_t* vendorName, const char16_t* product, uint32_t version,
               uint32_t profile, const char16_t* baseName) {
  EdsPointer eds(new EdsFile());
  eds->myIdentity.myVendorId = vendor;
  // The same revision for every description, shown as "Rev. 1.02", so twins in these tests are
  // never told apart by it.
  eds->myIdentity.myFirmwareRevision = 0x00010002;
  eds->myVendorName.Assign(vendorName);
  eds->myProductName.Assign(product);
  eds->myFileVersion = version;
  eds->myDeviceProfile = profile;
  eds->myCompressedText.myBaseName.Assign(baseName);
  return eds;
}

// Knows vendor 0x10 alone. The null for any other id makes the catalog fall back on the
// description's own vendor name.
const char* VendorTable(uint32_t vendorId) { return vendorId == 0x10 ? "Table Vendor" : nullptr; }

}  // namespace

class EdsCatalogEntriesTest : public testing::Test {
 protected:
  // The expected labels and folders are English literals, so the texts must be loaded before any
  // entry is built; if that fails, the test body is skipped.
  void SetUp() override {
    ASSERT_TRUE(LoadEnglishTexts(ZEK_SOURCE_DIR));
  }
  void TearDown() override { FreeTestTexts(); }

  // Entries come back with the repository's first, in list order, then the project's, and the
  // tests index them that way. A null project gives repository entries only.
  std::vector<EdsCatalogEntry> Entries(const std::vector<EdsFile*>& repository, const std::vector<EdsFile*>* project,
                                       bool hideProfiles = false) {
    EdsCatalogSource source;
    source.myRepository = &repository;
    source.myProject = project;
    source.myVendorName = VendorTable;
    source.myHideProfiles = hideProfiles;
    return BuildCatalogEntries(source);
  }
};

TEST_F(EdsCatalogEntriesTest, TwinsOfOneProductAndVersionShowTheirFileNames) {
  EdsPointer a = Eds(0x10, u"x", u"Drive", 0x00010003, 402, u"drive_a");
  // Twin of the first although the product's case and the file's vendor name differ: the case is
  // ignored, and the table gives both the same vendor.
  EdsPointer b = Eds(0x10, u"y", u"DRIVE", 0x00010003, 402, u"drive_b");
  EdsPointer other = Eds(0x10, u"x", u"Valve", 0x00010003, 402, u"valve");
  EdsPointer newer = Eds(0x10, u"x", u"Drive", 0x00010004, 402, u"drive_c");
  std::vector<EdsCatalogEntry> entries = Entries({a.get(), b.get(), other.get(), newer.get()}, nullptr);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].myLabel, u"Drive (V1.03, Rev. 1.02, drive_a)");
  EXPECT_EQ(entries[1].myLabel, u"DRIVE (V1.03, Rev. 1.02, drive_b)");
  EXPECT_EQ(entries[2].myLabel, u"Valve (V1.03, Rev. 1.02)");
  EXPECT_EQ(entries[3].myLabel, u"Drive (V1.04, Rev. 1.02)");
  EXPECT_EQ(entries[0].myVendor, u"Table Vendor");  // the table's name wins over the file's
}

TEST_F(EdsCatalogEntriesTest, ProjectTwinsShowTheirFileNamesAndValuesTellTheLists) {
  EdsPointer stored = Eds(0x10, u"x", u"Drive", 0x00010003, 402, u"drive_a");
  EdsPointer outside = Eds(0x10, u"x", u"Drive", 0x00010003, 402, u"drive_new");
  EdsPointer alone = Eds(0x10, u"x", u"Drive", 0x00010009, 402, u"drive_9");
  // The project's order is the reverse of what the names suggest: entries[2] is drive_new and
  // entries[3] is drive_a.
  std::vector<EdsFile*> project = {outside.get(), stored.get()};
  std::vector<EdsCatalogEntry> entries = Entries({stored.get(), alone.get()}, &project);
  ASSERT_EQ(entries.size(), 4u);
  // A repository entry never takes the long label from a later project twin alone; two
  // project twins both do.
  EXPECT_FALSE(entries[0].myLongLabel);
  EXPECT_FALSE(entries[1].myLongLabel);
  // Both project entries would otherwise read "Drive (V1.03, Rev. 1.02)", so each needs its file
  // name.
  EXPECT_TRUE(entries[2].myLongLabel);
  EXPECT_TRUE(entries[3].myLongLabel);
  EXPECT_EQ(entries[0].myValue, CatalogEntryValue(0, true));
  // A value is the index in its own list times 8, plus 6 for the repository or 2 for the project:
  // index 0 here gives 0 * 8 + 6.
  EXPECT_EQ(entries[0].myValue, 6u);
  EXPECT_EQ(entries[3].myValue, 1u * 8 + 2);  // the project's second description
  EXPECT_FALSE(entries[3].myRepository);
}

TEST_F(EdsCatalogEntriesTest, VendorsWithoutTableEntryGroupByTheirOwnNameWithoutCase) {
  EdsPointer a = Eds(0x99, u"Maker", u"IO", 0x00010000, 401, u"a");
  EdsPointer b = Eds(0x99, u"Other maker", u"IO", 0x00010000, 401, u"b");
  // Matches the first in vendor and product once case is ignored, though another vendor's entry
  // stands between them.
  EdsPointer c = Eds(0x99, u"MAKER", u"io", 0x00010000, 401, u"c");
  std::vector<EdsCatalogEntry> entries = Entries({a.get(), b.get(), c.get()}, nullptr);
  EXPECT_EQ(entries[0].myVendor, u"Maker");
  EXPECT_EQ(entries[1].myVendor, u"Other maker");
  EXPECT_TRUE(entries[0].myLongLabel);  // twin of c, not of b
  EXPECT_FALSE(entries[1].myLongLabel);
  EXPECT_TRUE(entries[2].myLongLabel);
}

TEST_F(EdsCatalogEntriesTest, AVendorWithoutANameGetsAVisibleFolderName) {
  struct Case {
    uint32_t vendor;
    const char16_t* name;  // the description's own vendor name
    std::u16string folder;
  } cases[] = {{0x99, u"", u"Vendor ID: 0x99"},
               {0x99, u"   ", u"Vendor ID: 0x99"},
               {0xFFFFFFFFu, u"", u"Vendor: not given"},
               {0x10, u"", u"Table Vendor"},  // the table still names it
               {0x99, u"Maker", u"Maker"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vendor);
    EdsPointer eds = Eds(c.vendor, c.name, u"IO", 0x00010000, 401, u"io");
    EXPECT_EQ(Entries({eds.get()}, nullptr)[0].myVendor, c.folder);
  }
}

TEST_F(EdsCatalogEntriesTest, ProfileFoldersNameTheProfileOrAreLeftOut) {
  struct Case {
    uint32_t profile;
    std::u16string folder;
  } cases[] = {{0, u"No profile"}, {301, u"No profile"}, {302, u"No profile"}, {499, u"Profile 499"}};
  for (const Case& c : cases) EXPECT_EQ(CatalogProfileName(c.profile), c.folder) << c.profile;
  EXPECT_FALSE(CatalogProfileName(401).empty());
  // Profile 401 has a text of its own; the test checks only that it is neither empty nor the
  // numbered fallback.
  EXPECT_NE(CatalogProfileName(401), u"Profile 401");

  EdsPointer a = Eds(0x10, u"x", u"IO", 0x00010000, 401, u"a");
  EXPECT_TRUE(Entries({a.get()}, nullptr, true)[0].myProfile.empty());
  EXPECT_EQ(Entries({a.get()}, nullptr, false)[0].myProfile, CatalogProfileName(401));
}

TEST(EdsCatalogProjectTest, DistinctDescriptionsInNodeOrderWithoutEmptyNodes) {
  EdsPointer a = Eds(1, u"v", u"A", 0, 0, u"a");
  EdsPointer b = Eds(1, u"v", u"B", 0, 0, u"b");
  // Declared after the descriptions, so it is destroyed before them and its nodes never outlive
  // what they point to.
  CanOpenConfig config;
  // Nodes 1 to 4: the empty node 2 is skipped and node 4 repeats b, which leaves b, then a, in
  // order of first use.
  EdsFile* uses[] = {b.get(), nullptr, a.get(), b.get()};
  uint32_t id = 1;
  for (EdsFile* eds : uses) {
    auto* device = new CanOpenDevice();
    device->myEds = eds;
    device->myNodeId = id;
    ASSERT_TRUE(config.InsertNodeSorted(device, id++));
  }
  std::vector<EdsFile*> distinct = DistinctProjectDescriptions(config.myNodes);
  EXPECT_EQ(distinct, (std::vector<EdsFile*>{b.get(), a.get()}));
}
