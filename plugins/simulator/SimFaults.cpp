// SimFaults: matching waiting faults against a reply and counting their uses.
#include "SimFaults.h"

// Keeps waiting faults in the order they were added and hands out the first that fits a reply.
// Both take methods scan from the front, copy the fault's value and then let Use count it down, so
// of two equal matches the older is used up first.
bool SimFaults::Add(const SimFault& fault) {
  if (myFaults.size() >= kMaxFaults) return false;
  myFaults.push_back(fault);
  return true;
}

bool SimFaults::Matches(const SimFault& f, const SimFaultTarget& t) {
  switch (f.scope) {
    case SimFaultScope::Any: return true;
    case SimFaultScope::Command: return f.command == t.command;
    case SimFaultScope::Object:
      return t.hasObject && f.node == t.node && f.index == t.index && f.sub == t.sub;
  }
  return false;
}

void SimFaults::Use(size_t i) {
  if (myFaults[i].times == 0) return;  // applies until cleared
  // With times 2 the first use leaves 1 and the second erases the fault. Erasing shifts the
  // entries behind it, so callers copy the value first and stop scanning afterwards.
  if (--myFaults[i].times == 0) myFaults.erase(myFaults.begin() + static_cast<ptrdiff_t>(i));
}

bool SimFaults::Take(SimFaultKind kind, const SimFaultTarget& target, uint32_t* value) {
  for (size_t i = 0; i < myFaults.size(); ++i) {
    if (myFaults[i].kind != kind || !Matches(myFaults[i], target)) continue;
    *value = myFaults[i].value;
    Use(i);
    return true;
  }
  return false;
}

bool SimFaults::TakeRefusal(const SimFaultTarget& target, SimFaultKind* kind, uint32_t* value) {
  for (size_t i = 0; i < myFaults.size(); ++i) {
    SimFaultKind k = myFaults[i].kind;
    bool refusal = k == SimFaultKind::ModuleError || k == SimFaultKind::Abort ||
                   k == SimFaultKind::ShortError;
    if (!refusal || !Matches(myFaults[i], target)) continue;
    *kind = k;
    *value = myFaults[i].value;
    Use(i);
    return true;
  }
  return false;
}
