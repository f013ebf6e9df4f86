// A person's look at the viewer and its message list: a broken description shown with its
// findings, live for ZEK_VIEWS_SCREEN_SECONDS seconds so that a screenshot can be taken on a
// real display while rows are clicked. Skipped unless that variable is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/EdsDocument.h"
#include "eds/EdsMessage.h"
#include "gui/GOW_TextList.h"
#include "platform/PLT_Loop.h"
#include "tests/gui/GuiTestProbe.h"
#include "tests/views/TestTexts.h"
#include "views/EdsMessageRows.h"
#include "views/EdsViewer.h"

namespace {

// The returned pointer belongs to the string behind data, so it holds only until the next call
// with that string. A code 7 that has no text, with the detail x, gives "Error 7 (x)".
const char16_t* KeyText(uint32_t code, const char16_t* detail, void* data) {
  auto* buffer = static_cast<std::u16string*>(data);
  const char* key = EdsMessageTextKey(code);
  *buffer = key ? DYX_GetText(key) : u"";
  // Reached for a code without a key and for a key whose text comes back empty.
  if (buffer->empty()) *buffer = u"Error " + DYX_FromUtf8(std::to_string(code).c_str());
  if (detail) *buffer += u" (" + std::u16string(detail) + u")";
  return buffer->c_str();
}

}  // namespace

using ImportMessagesScreen = GuiFixture;

TEST_F(ImportMessagesScreen, ABrokenDescriptionWithItsFindingsStaysOpenForALook) {
  const char* seconds = getenv("ZEK_VIEWS_SCREEN_SECONDS");
  if (!seconds) GTEST_SKIP() << "set ZEK_VIEWS_SCREEN_SECONDS to look at the viewer on a display";
  ASSERT_TRUE(DYX_Localization::Create());
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(ZEK_SOURCE_DIR "/data/Languages/English.loc"));
  PointTextHandlesAtTables();
  SetWindowPos(myFrame, nullptr, 0, 0, 900, 640, SWP_NOZORDER);
  PumpMessages();

  // The revision x2 is no number, the date starts with 13 and 45, and object 0x1001 is listed
  // without a section of its own. The literal is split after \xB0 because the C behind it is a hex
  // digit and would join the escape.
  std::string text = "[FileInfo]\r\nFileName=broken.eds\r\nFileVersion=1\r\nFileRevision=x2\r\n"
                     "Description=Temp 20\xB0" "C sensor\r\nCreationDate=13-45-2020\r\n\r\n"
                     "[DeviceInfo]\r\nVendorName=Fixture Devices\r\nProductNumber=0x34\r\n"
                     "Granularity=9\r\nBaudRate_250=1\r\nNrOfRXPDO=1\r\nNrOfTXPDO=1\r\n\r\n"
                     "[MandatoryObjects]\r\nSupportedObjects=2\r\n1=0x1000\r\n2=0x1001\r\n\r\n"
                     "[1000]\r\nParameterName=Device type\r\nObjectType=0x7\r\nDataType=0x0007\r\n"
                     "AccessType=ro\r\nDefaultValue=0x191\r\nPDOMapping=0\r\n";
  // Takes the text from 27 to 67 lines, so that there is something to scroll.
  for (int i = 0; i < 40; ++i) text += "; filler line " + std::to_string(i) + "\r\n";
  std::string folder = (std::filesystem::temp_directory_path() / "views-screen-XXXXXX").string();
  // mkdtemp replaces the six X in place, so folder holds the real path from here on.
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  // The unnamed stream closes at the end of this statement, so the file is complete before
  // LoadFile reads it.
  std::ofstream(folder + "/broken.eds", std::ios::binary) << text;

  EdsViewer* viewer = EdsViewer::Create(myDialog, nullptr, 4, 4, 870, 380);
  ASSERT_NE(viewer, nullptr);
  GOW_TextList* list = GOW_TextList::Create(myDialog, 3, 870, 190, GOW_STYLE_CLIENT_EDGE);
  ASSERT_NE(list, nullptr);
  list->Move(4, 390);
  list->SetColumnTitle(0, u"Line");
  list->SetColumnWidth(0, GOW_WIDTH_PIXELS, 50);
  list->SetColumnTitle(1, u"Severity");
  list->SetColumnWidth(1, GOW_WIDTH_PIXELS, 80);
  list->SetColumnTitle(2, u"Information");
  list->SetColumnWidth(2, GOW_WIDTH_PERCENT, 100);
  SetEdsMessageCompares(list);
  EXPECT_TRUE(viewer->LoadFile(DYX_FromUtf8((folder + "/broken.eds").c_str()).c_str()));
  std::u16string buffer;
  ASSERT_TRUE(ShowEdsMessages(list, viewer->Document(), KeyText, &buffer));
  Start();

  // The periodic update of the view: a picked row scrolls the text to its line.
  DWORD end = GetTickCount() + DWORD(atoi(seconds)) * 1000;
  // A variable that atoi reads as 0 ends the loop before its first pass.
  while (GetTickCount() < end) {
    Tick();
    if (list->mySelectionChanged && list->mySelectedRow >= 0) {
      // The line comes from the picked row's first cell, not from the row's index. The cell counts
      // from 1 and GoToLine from 0, so a cell showing 4 calls GoToLine(3).
      int line = atoi(DYX_ToUtf8(list->CellText(list->mySelectedRow, 0)).c_str());
      viewer->GoToLine(line - 1);
    }
    viewer->StepScroll();
    Sleep(50);
  }
  // With an error code remove_all reports a failed removal there instead of throwing, so leftovers
  // don't fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  FreeTestTexts();
}
