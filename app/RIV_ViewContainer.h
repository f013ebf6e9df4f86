// RIV_ViewContainer: the first level of the application chain: the application's views in
// one list sorted by their order numbers.
#pragma once

#include <cstdint>

class RIV_View;

class RIV_ViewContainer {
 public:
  RIV_ViewContainer() = default;
  virtual ~RIV_ViewContainer() = default;
  RIV_ViewContainer(const RIV_ViewContainer&) = delete;
  RIV_ViewContainer& operator=(const RIV_ViewContainer&) = delete;

  // Enables each view window exactly when its view's disabled count is 0.
  virtual void UpdateWindowsEnabled() = 0;

  // Inserts the view before the first view of a greater order: views of equal order keep
  // the order in which they were linked.
  void LinkView(RIV_View* view);
  // Takes the view out of the list; a view not in it changes nothing.
  void UnlinkView(RIV_View* view);

  RIV_View* myFirstView = nullptr;  // the view list, linked through RIV_View::myNext
};
