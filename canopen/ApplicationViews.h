// ApplicationViews: what the application asks of its views: the main view's info log and
// current tab, the object access view's tree, the import view's catalog, the network
// window, and the progress view the online operations report to. The views implement it
// (each call does nothing while its view is closed); tests use a fake that records calls.
#pragma once

#include <cstdint>

class ApplicationViews {
 public:
  virtual ~ApplicationViews() = default;

  // Appends one line to the info log; any thread. The text is shown as it stands (never
  // used as a format).
  virtual void AddLogMessage(const char16_t* line) = 0;
  // The main view's current tab catches up with the project (full: rebuild everything).
  virtual void RefreshCurrentTab(bool full) = 0;
  // The object access view, when open, refills its tree.
  virtual void RefillObjectAccessTree() = 0;
  // The import view's catalog of descriptions is rebuilt.
  virtual void RefreshCatalog() = 0;
  // The connection opened or closed: the network tab repaints its network window, the object
  // dictionary tab flags its panel for a refresh.
  virtual void OnOnlineStateChanged() = 0;
  // The node status changed: the network window lays itself out again and repaints.
  virtual void RepaintNetwork() = 0;
  // The progress view's line and percent; done ends the operation's run. Any thread.
  virtual void SetProgress(const char16_t* text, int32_t percent, bool done) = 0;
};
