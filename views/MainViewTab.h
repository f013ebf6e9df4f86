// MainViewTab: what the main view asks of the content of one of its tabs. The main view
// builds a tab's content only while the tab is shown, releases it when another tab takes
// over, routes the project refreshes and the per-tick work to the current tab, and leaves
// the saved layout values in the tab object, which lives as long as the view.
#pragma once

class GOW_Container;

class MainViewTab {
 public:
  virtual ~MainViewTab() = default;

  // Builds the content in the tab's page; false with the last error set (the main view
  // keeps the previous tab and logs why).
  virtual bool Create(GOW_Container* page) = 0;
  // Forgets the component pointers (the page deletes the components) and keeps the layout
  // values that are saved with the view.
  virtual void Release() = 0;
  // The project changed; full: rebuild everything, else only note that a refill is due.
  virtual void Refresh(bool full) = 0;
  // The tab's periodic work, each tick while it is current.
  virtual void Update() = 0;
  // The connection opened or closed.
  virtual void OnOnlineStateChanged() {}
  // The language changed: a tab that can give its content the new texts in place does so
  // and answers true; the main view makes any other tab's content again.
  virtual bool RefreshTexts() { return false; }
};
