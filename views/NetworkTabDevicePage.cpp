// NetworkTabDevicePage: the device parameter page as the network tab's page. The tab keeps
// the selection and runs the change path; the page builds the grid and its handlers' flags
// are handed to the tab on every step.
#include "views/NetworkTabDevicePage.h"

#include "canopen/Application.h"
#include "gui/GOW_Form.h"
#include "views/DeviceParameterPage.h"
#include "views/NetworkTab.h"

namespace {

class NetworkTabDevicePage : public NetworkTabPage {
 public:
  explicit NetworkTabDevicePage(NetworkTab* tab)
      : myTab(tab), myPage(&tab->myApplication->myProject, &tab->myApplication->myConfigHost) {}
  ~NetworkTabDevicePage() override { myPage.Attach(nullptr); }

  // The grid still stands when the tab resets the page: its controls go first, so that an
  // edit still pending commits into the contexts it was made for.
  void Reset() override {
    if (myPage.myForm) myPage.myForm->RemoveAll(true);
    myPage.Attach(nullptr);
    myPage.ResetPageState();
  }
  void Build(GOW_Form* grid) override {
    PassFlags();
    // This build is the one the flags asked for (the PDO section's rows with the rest).
    myTab->myPageRebuildFlag = myTab->myPdoSectionRebuildFlag = false;
    myPage.Attach(grid);
    myPage.SetDisabledCobIdValue(myTab->myApplication->myVeluntSettings.myDisabledCobIdValue);
    myPage.mySelected.Clear();
    for (int32_t i = 0; i < myTab->mySelectedDevices.Count(); ++i) myPage.mySelected.Append(myTab->mySelectedDevices[i]);
    myPage.myCurrentDevice = myTab->myCurrentDevice;
    myPage.BuildDeviceParameterPage();
    ++myTab->myPageBuilds;
  }
  // The PDO rows are rows of the page's grid: the page is built again.
  void BuildPdoSection(GOW_Form* grid) override { Build(grid); }
  // The remembered COB-ID stays: the next node opens on the PDO that uses it (the consumer
  // of the TPDO looked at last opens on its listening RPDO).
  void ForgetChosenPdo() override { myPage.myPdo.myChosenIndex = -1; }
  void HandleButtons() override {
    myPage.HandleButtons();
    PassFlags();
  }
  std::u16string TakeRefusal() override {
    std::u16string why;
    why.swap(myPage.myRefusal);
    return why;
  }

 private:
  // What the handlers asked for becomes the tab's: its Update rebuilds and runs the change
  // path with the undo snapshot.
  void PassFlags() {
    if (myPage.myPageRebuildFlag || myPage.myPdoSectionRebuildFlag) myTab->myPageRebuildFlag = true;
    if (myPage.myModifiedFlag) myTab->myModifiedFlag = true;
    myPage.myPageRebuildFlag = myPage.myPdoSectionRebuildFlag = myPage.myModifiedFlag = false;
  }

  NetworkTab* myTab;
  DeviceParameterPage myPage;
};

}  // namespace

std::unique_ptr<NetworkTabPage> MakeNetworkTabDevicePage(NetworkTab* tab) {
  return std::make_unique<NetworkTabDevicePage>(tab);
}
