// The findings of edscheck over the project's fixture descriptions, byte for byte as
// recorded in tests/eds/EdscheckGolden.txt: what the validation reports, where, and with
// which text, must not change unnoticed. A change that is meant is recorded by running the
// test once with ZEK_UPDATE_GOLDEN=1 and reviewing the difference of the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/core/NamedPipe.h"
#include "tests/eds/EdsTestSupport.h"

namespace {

const char kGolden[] = ZEK_SOURCE_DIR "/tests/eds/EdscheckGolden.txt";

// Objects with findings of every kind the object checks give.
const char kObjectSections[] =
    // An ARRAY whose entries differ in type, with a redundant entry behind sub 0's count.
    "[2000]\nParameterName=Mixed array\nObjectType=0x8\nSubNumber=3\n\n"
    "[2000sub0]\nParameterName=Highest sub-index\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\nDefaultValue=2\n\n"
    "[2000sub1]\nParameterName=First\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\nDefaultValue=0x1FF\n\n"
    "[2000sub2]\nParameterName=Second\nObjectType=0x7\nDataType=0x0006\nAccessType=rw\nDefaultValue=089\n\n"
    "[2000sub4]\nParameterName=Redundant\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\n\n"
    // A RECORD with a gap and no usable sub 0 default.
    "[2001]\nParameterName=Gappy record\nObjectType=0x9\nSubNumber=3\n\n"
    "[2001sub0]\nParameterName=Highest sub-index\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\n\n"
    "[2001sub1]\nParameterName=One\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\nDefaultValue=$NODEID+$NODEID\n\n"
    "[2001sub3]\nParameterName=Three\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\nDefaultValue=12 ; twelve\n\n"
    // Limits, defaults and types.
    "[2002]\nParameterName=Limits\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\nLowLimit=10\nHighLimit=5\n"
    "DefaultValue=300\nPDOMapping=1\n\n"
    "[2003]\nParameterName=Node relative\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\n"
    "DefaultValue=$NODEID+0x200\nHighLimit=0x1FE\n\n"
    "[2004]\nParameterName=No access\nObjectType=0x7\nDataType=0x0004\nDefaultValue=-0x80\n\n"
    "[2005]\nParameterName=Wrong domain\nObjectType=0x2\nDataType=0x0007\nAccessType=rw\n\n"
    "[2006]\nParameterName=Bad type\nObjectType=0x3\nDataType=0x0007\nAccessType=rw\n\n"
    "[2007]\nParameterName=Real\nObjectType=0x7\nDataType=0x0008\nAccessType=rw\nDefaultValue=1,5\n\n"
    "[2008]\nParameterName=Inputs\nObjectType=0x8\nDataType=0x0006\nAccessType=rw\nCompactSubObj=2\n\n"
    "[2008Name]\nNrOfEntries=2\n1=First input\n5=Fifth input\n\n"
    "[2009]\nParameterName=Repeated\nParameterName=Again\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\n"
    "AccessType=ro\n\n"
    "[2009]\nParameterName=Repeated section\n\n"
    // A signed limit written as a bit pattern: 0xFF of an INTEGER8 reads -1.
    "[200B]\nParameterName=Signed limits\nObjectType=0x7\nDataType=0x0002\nAccessType=rw\nDefaultValue=1\n"
    "LowLimit=0x00\nHighLimit=0xFF\n\n"
    "[A]\n"
    "Key without a section\n";

const std::vector<const char*> kObjectList = {"0x2000", "0x2001", "0x2002", "0x2003", "0x2004", "0x2005",
                                              "0x2006", "0x2007", "0x2008", "0x2009", "0x200A", "0x200B"};

// The descriptions edscheck reads, by file name.
std::vector<FixtureDescription> GoldenFixtures() {
  std::vector<FixtureDescription> fixtures = FixtureDescriptions();
  std::string rules = Eds({}, "[Extra]\nA=1\n\n[2100]\nParameterName=Unlisted\n\n[1027]\nParameterName=Modules\n\n");
  const Edit kRuleEdits[] = {
      {"EDSVersion=4.0", "EDSVersion=4.1"},
      {"FileVersion=1", "FileVersion=300"},
      {"FileName=sample.eds", "FileName=other.eds"},
      {"CreationDate=03-27-2008", "CreationDate=3-27-2008"},
      {"CreationTime=09:05AM", "CreationTime=9:05 am"},
      {"VendorNumber=0x12", "VendorNumber=0x13"},
      {"RevisionNumber=0x56\n", "RevisionNumber=0x56\nProductVersion=1\nColour=blue\nLMT_ProductName=ABCDEFGH\n"},
      {"LSS_Supported=1\n", "LSS_Supported=1\nDynamicChannelsSupported=1\n"},
      {"[MandatoryObjects]",
       "[StandardDataTypes]\n0x0017=1\n\n[Comments]\nLines=3\nLine1=a\nLine3=c\n\n[DummyUsage]\nDummy0009=1\n\n"
       "[MandatoryObjects]"},
      {"DefaultValue=0x00000191", "DefaultValue=0x00000190"},
  };
  fixtures.push_back({"rules", Apply(rules, kRuleEdits, std::size(kRuleEdits))});
  std::string objects = Eds(kObjectList, kObjectSections);
  objects.insert(objects.find("[2002]"), std::string(300, ';') + "\n");
  fixtures.push_back({"objects", objects});
  const Edit kPdoEdits[] = {
      {"DefaultValue=$NODEID+0x180", "DefaultValue=0x181"},
      {"DefaultValue=0x20010008", "DefaultValue=0x20010010"},
      {"CompactPDO=0x03\n", "CompactPDO=0x01\n"},
  };
  fixtures.push_back({"pdo", Apply(PdoEds(), kPdoEdits, std::size(kPdoEdits))});
  std::string version3 = Replace(FixtureDescriptions()[0].myText, "EDSVersion=4.0\n", "");
  fixtures.push_back({"version3", Replace(version3, "CreationDate=03-27-2008", "CreationDate=03-27-08")});
  std::string control = FixtureDescriptions()[0].myText;
  control.insert(control.find("[DeviceInfo]"), "Bad\x01line\n");
  fixtures.push_back({"control", control});
  fixtures.push_back({"empty", ""});
  return fixtures;
}

// Runs the program in folder with the arguments; its standard output, and the exit
// status in *status (-1 when it did not run).
std::string RunEdscheck(const std::string& folder, const std::vector<std::string>& arguments, int* status) {
  std::string outputPath = folder + "/output.txt";
  *status = -1;
  pid_t pid = fork();
  if (pid < 0) return "";
  if (pid == 0) {
    int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || chdir(folder.c_str()) != 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    std::vector<char*> argv;
    std::string program = ZEK_BIN_DIR "/edscheck";
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int wait = 0;
  if (waitpid(pid, &wait, 0) == pid && WIFEXITED(wait)) *status = WEXITSTATUS(wait);
  std::vector<uint8_t> bytes = ReadFileBytes(outputPath);
  return std::string(bytes.begin(), bytes.end());
}

// A named pipe given to edscheck is reported as a file that cannot be read, at once, and why:
// opening it for reading would wait for a writer forever. The files after it are still
// checked.
TEST(EdscheckGoldenTest, ANamedPipeIsAFileThatCannotBeRead) {
  TempFolder folder("eds_pipe_");
  ASSERT_FALSE(folder.Path().empty());
  ASSERT_TRUE(namedpipe::Make(folder.Path() + "/pipe.eds"));
  WriteFileIn(folder.Path(), "good.eds", FixtureDescriptions()[0].myText);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"pipe.eds", "good.eds"}, std::vector<std::string>{"--import", "repo", "pipe.eds"}}) {
    SCOPED_TRACE(arguments[0]);
    int status = 0;
    std::string output;
    EXPECT_FALSE(namedpipe::WaitedOnPipe(folder.Path() + "/pipe.eds",
                                         [&] { output = RunEdscheck(folder.Path(), arguments, &status); }))
        << "waited for a writer";
    EXPECT_EQ(status, 1);
    if (arguments[0] == "--import")
      EXPECT_NE(output.find("pipe.eds: not a regular file)"), std::string::npos) << output;
    else
      EXPECT_NE(output.find("good.eds"), std::string::npos) << output;
  }
}

// The exit status says whether every file passed, so that a script or a CI job can rely on
// it: 0 only when every file was accepted (compiled, imported or already there), 1 when one
// was refused, 2 for a command line that is wrong.
TEST(EdscheckGoldenTest, TheExitStatusFailsWhenAFileIsRefused) {
  TempFolder folder("eds_status_");
  ASSERT_FALSE(folder.Path().empty());
  WriteFileIn(folder.Path(), "good.eds", FixtureDescriptions()[0].myText);
  WriteFileIn(folder.Path(), "other.eds", FixtureDescriptions()[1].myText);
  WriteFileIn(folder.Path(), "rejected.eds", "[DeviceInfo]\nVendorName=x\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  const Case kCases[] = {
      {{"good.eds", "other.eds"}, 0},
      {{"rejected.eds"}, 1},
      {{"good.eds", "rejected.eds", "other.eds"}, 1},
      {{"good.eds", "missing.eds"}, 1},
      {{"--compile", "good.eds", "other.eds"}, 0},
      {{"--compile", "good.eds", "rejected.eds"}, 1},
      {{"--import", "repo", "good.eds"}, 0},
      {{"--import", "repo", "good.eds"}, 0},  // already there
      {{"--import", "repo", "other.eds", "rejected.eds"}, 1},
      {{"--unknown", "good.eds"}, 2},
      {{}, 2},
  };
  for (const Case& c : kCases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += argument + " ";
    SCOPED_TRACE(line);
    int status = -1;
    RunEdscheck(folder.Path(), c.arguments, &status);
    EXPECT_EQ(status, c.status);
  }
}

TEST(EdscheckGoldenTest, FindingsOverTheFixturesAreThoseRecorded) {
  TempFolder folder("eds_golden_");
  ASSERT_FALSE(folder.Path().empty());
  std::vector<std::string> names;
  for (const FixtureDescription& fixture : GoldenFixtures()) {
    names.push_back(fixture.myName + ".eds");
    WriteFileIn(folder.Path(), names.back(), fixture.myText);
  }
  // Several of the fixtures are rejected: the run fails.
  int status = 0;
  std::string output = "$ edscheck FILE...\n" + RunEdscheck(folder.Path(), names, &status);
  EXPECT_EQ(status, 1);
  std::vector<std::string> compile = names;
  compile.insert(compile.begin(), "--compile");
  output += "$ edscheck --compile FILE...\n" + RunEdscheck(folder.Path(), compile, &status);
  EXPECT_EQ(status, 1);

  const char* update = std::getenv("ZEK_UPDATE_GOLDEN");
  if (update && *update) {
    WriteFileBytes(kGolden, output);
    GTEST_SKIP() << "recorded " << kGolden;
  }
  std::vector<uint8_t> golden = ReadFileBytes(kGolden);
  std::string expected(golden.begin(), golden.end());
  // Line by line, so that a failure names the first line that differs.
  size_t line = 1, at = 0;
  while (at < output.size() && at < expected.size() && output[at] == expected[at]) {
    if (output[at] == '\n') ++line;
    ++at;
  }
  EXPECT_EQ(output, expected) << "first difference in line " << line << " of " << kGolden;
}

}  // namespace
