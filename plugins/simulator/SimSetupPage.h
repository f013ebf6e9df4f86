// SimSetupPage: the simulator's settings page inside the host's set-up view: the network
// file and the times. Every change goes to the connection's settings at once.
#pragma once

class SimConnection;
class QWidget;
class SimSetupPageWidgets;

class SimSetupPage {
 public:
  // parent is the host's page widget (a QWidget*). Null without a Qt application or parent.
  static SimSetupPage* Create(void* parent, SimConnection& connection);
  ~SimSetupPage();
  SimSetupPage(const SimSetupPage&) = delete;
  SimSetupPage& operator=(const SimSetupPage&) = delete;

  // Fills the parent's whole area.
  void FitParent();

 private:
  explicit SimSetupPage(SimSetupPageWidgets* widgets) : myWidgets(widgets) {}
  SimSetupPageWidgets* myWidgets;
};
