// A person's look at the import view and the options view on a real display: a batch of
// descriptions from several vendors with one broken file, its finding shown in the text, and
// the options form; each stays open for ZEK_VIEWS_SCREEN_SECONDS seconds so that screenshots
// can be taken while the views are used. Skipped unless that variable is set.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/RIV_Language.h"
#include "gui/GOW_TextList.h"
#include "gui/GOW_Tree.h"
#include "tests/views/ToolViewFixture.h"
#include "views/EdsViewer.h"
#include "views/ImportEdsView.h"
#include "views/OptionsView.h"

namespace {

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

// A description of a vendor's product: its names, numbers and device type (profile in the
// low 16 bits).
std::string Device(const char* vendor, const char* vendorId, const char* product, const char* code,
                   const char* deviceType) {
  std::string text = ExportSlaveText();
  ReplaceAll(&text, "Fixture Works", vendor);
  ReplaceAll(&text, "VendorNumber=0x5A5A", std::string("VendorNumber=") + vendorId);
  ReplaceAll(&text, "Export Slave", product);
  ReplaceAll(&text, "ProductNumber=0x300", std::string("ProductNumber=") + code);
  ReplaceAll(&text, "DefaultValue=0x300", std::string("DefaultValue=") + code);
  ReplaceAll(&text, "DefaultValue=0x00000000", std::string("DefaultValue=") + deviceType);
  return text;
}

int Seconds() {
  const char* seconds = getenv("ZEK_VIEWS_SCREEN_SECONDS");
  return seconds ? atoi(seconds) : 0;
}

}  // namespace

class ToolViewsScreen : public ToolViewFixture {
 protected:
  void MakeViews() override {
    myImport = std::make_unique<ImportEdsView>(myApp.get());
    myApp->myRecorder.myOnRefreshCatalog = [this] { myImport->RefreshCatalog(); };
    myOptions = std::make_unique<OptionsView>(myApp.get());
  }
  void DestroyViews() override {
    myImport.reset();
    myOptions.reset();
  }
  // The views' ticks at the host's pace until the time is up or the view was closed.
  void Live(RIV_View* view) {
    DWORD end = GetTickCount() + DWORD(Seconds()) * 1000;
    while (GetTickCount() < end && view->IsOpen()) {
      Tick();
      Sleep(50);
    }
  }
  std::unique_ptr<ImportEdsView> myImport;
  std::unique_ptr<OptionsView> myOptions;
};

TEST_F(ToolViewsScreen, TheImportViewAfterABatchWithTheFailedFileSelected) {
  if (!Seconds()) GTEST_SKIP() << "set ZEK_VIEWS_SCREEN_SECONDS to look at the views on a display";
  WriteFile("vendor/drive_400.eds", Device("Northfield Drives", "0x00000A11", "ND400 Servo Drive", "0x400", "0x00020192"));
  WriteFile("vendor/drive_800.eds", Device("Northfield Drives", "0x00000A11", "ND800 Servo Drive", "0x800", "0x00020192"));
  WriteFile("vendor/io16.eds", Device("Alder I/O Systems", "0x00000B20", "AIO-16 Digital I/O", "0x16", "0x000F0191"));
  WriteFile("vendor/io8a.eds", Device("Alder I/O Systems", "0x00000B20", "AIO-8 Analog Input", "0x8A", "0x00040191"));
  WriteFile("vendor/encoder.eds", Device("Kestrel Sensors", "0x00000C33", "KS-ENC Multiturn Encoder", "0x51", "0x00010196"));
  std::string broken = Device("Kestrel Sensors", "0x00000C33", "KS-T Temperature Sensor", "0x52", "0x00000194");
  ReplaceAll(&broken, "DataType=0x0007\nAccessType=ro\nDefaultValue=0x00000194",
             "DataType=0x0099\nAccessType=ro\nDefaultValue=0x00000194");
  ReplaceAll(&broken, "Granularity=8", "Granularity=9");
  WriteFile("vendor/temperature.eds", broken);

  myImport->myViewX = 20;
  myImport->myViewY = 20;
  myImport->myViewWidth = 1200;
  myImport->myViewHeight = 800;
  myImport->myLogSplitterPos = 180;
  ASSERT_NE(myApp->OpenView(myImport.get()), nullptr);
  std::u16string folder = DYX_FromUtf8((myFolder + "/vendor").c_str());
  const char16_t* dropped[] = {folder.c_str()};
  ASSERT_TRUE(myImport->ImportDropped(dropped, 1));
  for (int i = 0; i < 2000 && myImport->IsImporting(); ++i) {
    Tick();
    Sleep(5);
  }
  Tick();
  Live(myImport.get());
}

TEST_F(ToolViewsScreen, TheOptionsView) {
  if (!Seconds()) GTEST_SKIP() << "set ZEK_VIEWS_SCREEN_SECONDS to look at the views on a display";
  // The languages beside the program, as the program lists them.
  gLanguageList = new RIV_LanguageList;
  RIV_Language::ScanLanguageFiles();
  myOptions->myViewX = 20;
  myOptions->myViewY = 20;
  ASSERT_NE(myApp->OpenView(myOptions.get()), nullptr);
  Live(myOptions.get());
  myApp->CloseView(myOptions->myId);
  delete gLanguageList;
  gLanguageList = nullptr;
}
