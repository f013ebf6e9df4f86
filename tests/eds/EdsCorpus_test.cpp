// The sample descriptions of the shared corpus: every file is read and validated without a
// fault, every finding lies inside its file, and each file is accepted or rejected for the
// error-class findings its content calls for.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "eds/EdsDocument.h"
#include "eds/EdsValidation.h"
#include "tests/eds/EdsTestSupport.h"

namespace {

struct CorpusCase {
  const char* file;
  bool accepted;
  std::set<uint32_t> errorCodes;  // distinct codes of the error-class findings
};

// Many samples are device configuration files written without [FileInfo]: the validation
// stops there with 37 and checks nothing else. Every sample was renamed with a prefix, so
// the FileName check warns (24) for all of them; warnings never reject.
const std::vector<CorpusCase> kCorpus = {
    // Markdown, not an EDS: its prose lines hold a blank before any "=" (19), and there
    // is no [FileInfo] (37).
    {"SOURCES.md", false, {19, 37}},
    // Version 4.0, all required keys, 0x1000/0x1001/0x1018 listed and described; its findings
    // are array data types (65) and sub 0 counts (68), warnings.
    {"canfestival_DS401_Slave_Gui.eds", true, {}},
    // VendorNumber and ProductNumber are empty, but their rule (0x10) only warns about a
    // missing key; 0x1018 gives the identity. ModificationTime=2:07AM is a format warning.
    {"canopennode_DS301_profile.eds", true, {}},
    // Objects only, with "# Category: ..." lines that have no "=" (19); no [FileInfo] (37).
    {"kacanopen_CiA_profile_301.eds", false, {19, 37}},
    // Granularity=0 makes the four PDO mappings static; each mapping's sub 0 default 0x0
    // uses 1 of SubNumber=9 entries, so each static mapping is bad: 81 as an error.
    {"kacanopen_CiA_profile_401.eds", false, {81}},
    {"kacanopen_CiA_profile_402.eds", false, {81}},
    {"kacanopen_CiA_profile_406.eds", false, {81}},
    // Complete 4.0 description; the vendor name differs from the vendor table (23, warning).
    {"kacanopen_example.eds", true, {}},
    // Complete description; sub 0 counts that differ from the last sub-index (68) and an
    // entry the object does not allow (41) only warn.
    {"kacanopen_MaxonMotor_epos2_347717.eds", true, {}},
    // Device configuration files without [FileInfo].
    {"lely_test_co-emcy.dcf", false, {37}},
    {"lely_test_co-gw_txt-master.dcf", false, {37}},
    {"lely_test_co-gw_txt-slave.dcf", false, {37}},
    {"lely_test_co-nmt-slave.dcf", false, {37}},
    {"lely_test_co-pdo-receive.dcf", false, {37}},
    {"lely_test_co-pdo-transmit.dcf", false, {37}},
    {"lely_test_co-sdev.dcf", false, {37}},
    {"lely_test_co-sdo-client.dcf", false, {37}},
    {"lely_test_co-sdo-server.dcf", false, {37}},
    {"lely_test_co-sync.dcf", false, {37}},
    {"lely_test_co-time.dcf", false, {37}},
    {"lely_test_coapp-fiber-master.dcf", false, {37}},
    {"lely_test_coapp-fiber-slave.dcf", false, {37}},
    {"lely_test_coapp-lss-master.dcf", false, {37}},
    {"lely_test_coapp-lss-slave.dcf", false, {37}},
    {"lely_tools_cocatd.dcf", false, {37}},
    {"lely_tools_coctl.dcf", false, {37}},
    // [MandatoryObjects] names only 0x1018: the mandatory 0x1000 and 0x1001 have no
    // section (54, an error for these two).
    {"pycanopen_datatypes.eds", false, {54}},
    // [OptionalObjects] lists 0x6505 (104=0x6505) without a section [6505] (37).
    {"pycanopen_e35.eds", false, {37}},
    // [FileInfo] lacks FileVersion and FileRevision (required, 40 as errors). 0x1018 with
    // sub 0 = 4 has no [1018sub3], 0x1003 (sub 0 is a minimum) has no [1003sub2] (37). The
    // PDO objects 0x1400.. are in no object list, so none counts for NrOfRXPDO=4 and
    // NrOfTXPDO=4 (74).
    {"pycanopen_sample.eds", false, {37, 40, 74}},
    {"ros2canopen_06bd0259_cia402_slave.eds", false, {37}},
    {"ros2canopen_0f3a3673_simple.eds", false, {37}},
    // EDSVersion=5 is not "%d.%d" (21, warning) and keeps the 4.0 rules; ProductNumber and
    // RevisionNumber are missing, warnings only.
    {"ros2canopen_2918eda0_cia402_slave.eds", true, {}},
    {"ros2canopen_3373b54f_cia402_slave.eds", false, {37}},
    {"ros2canopen_352e418f_simple.eds", false, {37}},
    {"ros2canopen_743f242e_simple_slave.eds", false, {37}},
    // Complete description; an unknown key (39) and sub 0 counts (68) only warn.
    {"roscanopen_ISD860.eds", true, {}},
    // EDSVersion=404 (21, warning), otherwise complete; vendor name warnings only.
    {"systec_IoX1_16DI_8DO.eds", true, {}},
    {"systec_IoX2_24DI.eds", true, {}},
    {"systec_IoX3_24DO.eds", true, {}},
    {"systec_IoX4_8AI.eds", true, {}},
    {"systec_IoX5_8RTD.eds", true, {}},
    {"systec_IoX6_8AO.eds", true, {}},
    {"systec_IoX7_8TC.eds", true, {}},
    // FileRevision=09: a leading 0 makes it octal and 9 is no octal digit (43).
    {"systec_phyPS409Y.eds", false, {43}},
};

std::string Codes(const std::set<uint32_t>& codes) {
  std::string out;
  for (uint32_t code : codes) out += std::to_string(code) + " ";
  return out;
}

class EdsCorpusTest : public EdsValidationFixture {};

TEST_F(EdsCorpusTest, TableCoversEveryFile) {
  ZEK_SKIP_WITHOUT_SAMPLE_EDS();
  std::vector<std::string> expected;
  for (const CorpusCase& c : kCorpus) expected.push_back(c.file);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SampleFolderNames(), expected);
}

TEST_F(EdsCorpusTest, EachFileIsAcceptedOrRejectedForItsErrors) {
  ZEK_SKIP_WITHOUT_SAMPLE_EDS();
  for (const CorpusCase& c : kCorpus) {
    SCOPED_TRACE(c.file);
    std::u16string path = Wide(SampleFolder() + "/" + c.file);
    // As an import loads it: every check, the profile databases included; kept when failed.
    EdsDocument* document = EdsDocument::LoadFromFile(path.c_str(), nullptr, true, EDS_CHECK_ALL, ValidateEds);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->Text(), nullptr) << "not read";
    std::set<uint32_t> errors;
    for (const EdsMessage& message : document->myMessages) {
      // A finding's place lies in its file: the cursor at the end at most.
      EXPECT_LE(message.myOffset, document->TextLength());
      if (message.Severity() == EDS_SEVERITY_ERROR) errors.insert(message.myCode);
    }
    EXPECT_EQ(document->myErrorCount == 0, c.accepted);
    EXPECT_EQ(Codes(errors), Codes(c.errorCodes));
    delete document;
  }
}

}  // namespace
