// NetworkTabDevicePage: the device parameter page (DeviceParameterPage) as the network tab's
// page: built for the tab's selection into its grid, its handlers' flags handed to the tab.
#pragma once

#include <memory>

class NetworkTab;
class NetworkTabPage;

// The page for the tab; the tab owns it (NetworkTab::myPage).
std::unique_ptr<NetworkTabPage> MakeNetworkTabDevicePage(NetworkTab* tab);
