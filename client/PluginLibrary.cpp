// PluginLibrary: the entry points a plug-in must have, and the library's end.
#include "client/PluginLibrary.h"

#include <utility>

bool TEM_ConnectionApi::HasRequired() const {
  return myInitConnection && myShutdownConnection && myOpenConnection && (mySendData || mySendDataAddr) &&
         myReceiveData && myCloseConnection && myShowConnectionConfig && myResizeConnectionConfig &&
         myHideConnectionConfig && myGetConnectionData && mySetConnectionData && myUpdateConnection;
}

// The executor gets myPath because path has already been moved from; myPath is declared, and so
// initialized, before myExecutor.
PluginLibrary::PluginLibrary(std::string path, void* module, const TEM_ConnectionApi& api,
                             std::function<void(void*)> unload, PluginEndingHook ending)
    : myPath(std::move(path)), myModule(module), myApi(api), myUnload(std::move(unload)),
      myExecutor(std::make_shared<PluginExecutor>(myPath, ending)) {}

PluginLibrary::~PluginLibrary() {
  // Shutdown must come first: unloading while a call still runs would remove the code under it. A
  // null module or empty unload function skips the unload.
  if (myExecutor->Shutdown() && myUnload && myModule) myUnload(myModule);
}
