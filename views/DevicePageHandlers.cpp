// DevicePageHandlers: what the device parameter page's controls do. Each handler checks the
// value, writes it to every selected device (or to the managers' entries of every selected
// node), keeps the other nodes' heartbeat consumers and the managers' guarding in step, and
// sets the page's flags: modified (change path and undo snapshot on the next tick) and
// rebuild. A refused value returns false, changes nothing and says why (Refuse); a store one
// device refuses is logged for that device and the others are still written. Whatever was changed before a
// handler stops is recorded, so no change ever misses its undo snapshot.
#include "views/DeviceParameterPage.h"

#include <algorithm>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "config/ConfigHost.h"
#include "config/HeartbeatRules.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_TypedNumber.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsObjectInfo.h"
#include "gui/GOW_Edit.h"
#include "views/DevicePageObjects.h"
#include "views/NumberText.h"
#include "views/ValueEntry.h"

namespace {

// Returns null for an id outside the valid range before the project is asked at all, so each
// caller has to test the result before using it.
CanOpenDevice* FindNode(CanOpenConfig* config, uint32_t nodeId) {
  if (!IsValidNodeId(nodeId)) return nullptr;
  DYX_QuietScope quiet;
  return config->GetNode(nodeId);
}

// The selected devices' node ids, the producer list of the heartbeat operations.
std::vector<uint32_t> SelectedIds(const DYX_GrowingArray<CanOpenDevice*, 16>& selected) {
  // Keeps the order of the selection and does not filter invalid ids. An empty selection gives an
  // empty list, which callers that need a producer must test for.
  std::vector<uint32_t> ids;
  for (int32_t i = 0; i < selected.Count(); ++i) ids.push_back(selected[i]->myNodeId);
  return ids;
}

// The line of a number that would not fit where it goes: refused, never cut to fit.
std::u16string TooLargeLine(const char16_t* value, uint32_t index) {
  // Sixteen units are enough: a 32-bit index prints as at most eight hex digits plus the
  // terminator.
  char16_t object[16];
  DYX_FormatWide(object, 16, u"%X", index);
  return DYX_TextLine("LOC_PARAMETER_ERROR_VALUE_TOO_LARGE", {value, object});
}

// How a revision text reads.
enum class RevisionReading { kRead, kNoRevision, kTooLarge, kLeadingZero };

// The revision text "major.minor": exactly one dot; zeros that lead the minor part are
// skipped ("1.05" is 1 and 5, as the page writes it). The major part is a typed number like
// any other: "010.05" is refused for its leading 0, never the octal 8. Each part must fit 16
// bits: 1.70000 is refused, not wrapped.
RevisionReading ParseRevision(const char16_t* text, uint32_t* value) {
  // Returns how the text reads and fills value only with kRead; on any other result the caller's
  // variable stays unset and must not be used.
  const char16_t* dot = nullptr;
  for (const char16_t* p = text; *p; ++p) {
    if (*p != u'.') continue;
    if (dot) return RevisionReading::kNoRevision;
    dot = p;
  }
  // Both parts must have at least one character: "5", ".5" and "5." all end here. After this test
  // the major text and the minor pointer are never empty.
  if (!dot || dot == text || !dot[1]) return RevisionReading::kNoRevision;
  std::u16string major(text, dot);
  // The loop below stops at the last character, so "1.00" leaves "0" as the minor part and not an
  // empty text.
  const char16_t* minor = dot + 1;
  while (minor[0] == u'0' && minor[1]) ++minor;
  // Tested before the numbers are parsed, so that "010.05" gets the line about its leading 0, with
  // the corrected spelling, rather than a general refusal.
  if (HasLeadingZero(major.c_str())) return RevisionReading::kLeadingZero;
  uint32_t a, b;
  if (!ParseNumberText(major.c_str(), &a) || !ParseNumberText(minor, &b)) return RevisionReading::kNoRevision;
  // Each part gets 16 bits of the result: 1.05 becomes (1 << 16) | 5 = 0x00010005. Without this
  // test a minor part of 0x10000 would spill into the major part.
  if (a > 0xFFFF || b > 0xFFFF) return RevisionReading::kTooLarge;
  *value = (a << 16) | b;
  return RevisionReading::kRead;
}

// The line of a revision whose major part has a leading 0, with the text to write instead:
// "08.01" is to be written 8.01.
std::u16string RevisionLeadingZeroLine(const char16_t* text) {
  // The loop below has no end-of-text test. The text must contain a dot, which holds because this
  // is called only after ParseRevision returned kLeadingZero, a result it gives only once it has
  // found one.
  const char16_t* dot = text;
  while (*dot != u'.') ++dot;
  DYX_NumberSpellings write(std::u16string(text, dot).c_str());
  // The pointer still stands on the dot, so the dot and the minor part are appended just as they
  // were typed: "8" and ".01" make "8.01".
  std::u16string instead = std::u16string(write.myDecimal) + dot;
  return DYX_TextLine("LOC_PARAMETER_ERROR_REVISION_LEADING_ZERO", {text, instead.c_str()});
}

}  // namespace

// Changes the type of the selected devices and brings their NMT startup object and slave
// assignments in line with it. The manager limit is tested before the first write, so that refusal
// leaves all devices as they were. An unknown key returns false without a message.
bool DeviceParameterPage::OnDeviceTypeChanged(int key) {
  if (key != CanOpenDeviceSlave && key != CanOpenDeviceManager) return false;
  if (key == CanOpenDeviceManager) {
    // The page's tables hold 16 managers: a change that would make more is refused.
    DYX_GrowingArray<CanOpenDevice*, 16> managers;
    myConfig->GetManagerNodes(&managers);
    // Counts only devices that would become managers, since those that already are one are in the
    // list above. With 15 managers, selecting one of them and two slaves gives 15 + 2 = 17, which
    // is refused.
    int added = 0;
    for (int32_t i = 0; i < mySelected.Count(); ++i)
      if (!mySelected[i]->IsManager()) ++added;
    if (managers.Count() + added > kMaxPageManagers)
      return Refuse(DYX_TextLine("LOC_PARAMETER_ERROR_TOO_MANY_MANAGERS", {DecimalText(kMaxPageManagers).c_str()}));
  }
  bool changed = false;
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    CanOpenDevice* device = mySelected[i];
    // A device that already has the type is skipped, so its startup value and assignments are not
    // reset or extended by choosing the same type again.
    if (int(device->myDeviceType) == key) continue;
    device->myDeviceType = CanOpenDeviceType(key);
    device->myDownloadNmtStartupConfigFlag = true;
    changed = true;
    // A device turned into a slave gives up its manager role: its startup object becomes 0 and its
    // assignment entries for node ids 1 to kLastNodeId are reset.
    if (key == CanOpenDeviceSlave) {
      if (device->HasObject(kNmtStartupObject, 0) && !PageStoreU32(device, kNmtStartupObject, 0, 0))
        ReportStoreFailure(0u, device->myNodeId, kNmtStartupObject, 0);
      if (device->HasObject(kSlaveAssignmentObject, 0))
        for (uint32_t k = 1; k <= kLastNodeId; ++k) device->ResetValue(kSlaveAssignmentObject, k);
      continue;
    }
    // Only bit 0 is added; the startup bits that were already set stay as they are.
    uint32_t startup = device->GetValueU32(kNmtStartupObject, 0) | 1u;
    if (device->HasObject(kNmtStartupObject, 0) && !PageStoreU32(device, kNmtStartupObject, 0, startup))
      ReportStoreFailure(startup, device->myNodeId, kNmtStartupObject, 0);
    // A single new manager takes every other slave of the project as its NMT slave.
    if (mySelected.Count() != 1 || !device->HasObject(kSlaveAssignmentObject, 0)) continue;
    for (int32_t n = 0; n < myConfig->myNodes.Count(); ++n) {
      CanOpenDevice* node = myConfig->myNodes[n];
      // Leaves out the new manager itself, the other managers, and nodes whose id cannot serve as
      // a sub-index of the assignment object.
      if (node == device || node->IsManager() || !IsValidNodeId(node->myNodeId)) continue;
      if (!device->HasObject(kSlaveAssignmentObject, node->myNodeId)) continue;
      // Setting bit 0 by OR keeps the guard time and retry factor that share this entry.
      uint32_t entry = device->GetValueU32(kSlaveAssignmentObject, node->myNodeId) | 1u;
      if (!device->SetValueU32(kSlaveAssignmentObject, node->myNodeId, entry))
        ReportStoreFailure(entry, device->myNodeId, kSlaveAssignmentObject, node->myNodeId);
    }
  }
  // Choosing the type that all selected devices already have is accepted, but sets no flag and so
  // causes no undo snapshot.
  if (!changed) return true;
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  return true;
}

std::u16string DeviceParameterPage::CobIdUsedLine(const char16_t* text) {
  return DYX_TextLine("LOC_PARAMETER_ERROR_COBID_USED", {text});
}

std::u16string DeviceParameterPage::HexStoreFailureLine(uint32_t value, uint32_t nodeId, uint32_t index,
                                                       uint32_t subIndex) {
  // The longest text is "0x" with eight digits and the terminator, 11 units.
  char16_t text[16];
  DYX_FormatWide(text, 16, u"0x%X", value);
  return StoreFailureLine(text, nodeId, index, subIndex);
}

// Always returns false, so that a handler can log the reason, keep it in myRefusal and leave in
// one statement. Without a host the line is not logged, but myRefusal is still set.
bool DeviceParameterPage::Refuse(const std::u16string& why) {
  if (myHost) myHost->Log(RefusalLogLine(why).c_str());
  myRefusal = why;
  return false;
}

// Gives the messages a node to name; 0 when nothing is selected.
uint32_t DeviceParameterPage::FirstSelectedNode() const {
  return mySelected.Count() ? mySelected[0]->myNodeId : 0;
}

// Stores one number in the same object of all selected devices. The range, guard time and
// heartbeat checks all come before the first write, because a refusal must leave nothing half
// changed.
bool DeviceParameterPage::OnNumericValueChanged(NumericObjectContext* context, const char16_t* text) {
  // An emptied field keeps the old value and says so; it is never 0.
  uint32_t value;
  std::u16string why;
  if (!CheckEnteredNumber(text, context->myLowLimit, context->myHighLimit, false, context->myIndex,
                          context->mySubIndex, &value, &why))
    return Refuse(why);
  DYX_GrowingArray<CanOpenDevice*, 16> managers;
  GetPageManagers(&managers);
  // A guard time of 0 skips the comparison with the managers; only a nonzero time has to exceed
  // theirs.
  if (context->myIndex == kGuardTimeObject && value != 0) {
    // A slave's guard time must lie above every manager's guard time for it.
    for (int32_t m = 0; m < managers.Count(); ++m)
      for (int32_t i = 0; i < mySelected.Count(); ++i) {
        int64_t guard, retry, access;
        GetSlaveGuarding(managers[m]->myNodeId, mySelected[i]->myNodeId, &guard, &retry, &access);
        // Equal is not enough: under a manager's 500, a value of 500 is refused and 501 passes.
        // The comparison is done in signed 64 bits, so a negative guard could not turn into a huge
        // one.
        if (guard >= int64_t(value))
          return Refuse(DYX_TextLine("LOC_PARAMETER_ERROR_GUARD_TIME",
                                 {text, DecimalText(uint64_t(guard)).c_str(), DecimalText(managers[m]->myNodeId).c_str(),
                                  DecimalText(mySelected[i]->myNodeId).c_str()}));
      }
  }
  if (context->myIndex == kProducerHeartbeatObject) {
    // The consumers of the page's producers wait longer than they send (HeartbeatRules).
    std::vector<uint32_t> consumers;
    for (const HeartbeatConsumer& consumer : myConsumers) consumers.push_back(consumer.myNodeId);
    // The plan is worked out for all consumers before any is written, so both refusals below leave
    // the consumer entries untouched.
    ConsumerRaisePlan plan =
        PlanConsumerTimeRaises(myConfig, consumers, SelectedIds(mySelected), value, context->myHighLimit);
    if (plan.myRefusal == ConsumerRaiseRefusal::MissingConsumer)
      return Refuse(StoreFailureLine(text, plan.myMissingNodeId, kConsumerHeartbeatObject, 0));
    if (plan.myRefusal == ConsumerRaiseRefusal::TooLarge) return Refuse(TooLargeLine(text, kConsumerHeartbeatObject));
    // The consumers are raised before the producers get their new time. The flags are set per
    // raise, so these changes are recorded together with the value itself.
    for (const ConsumerTimeRaise& raise : plan.myRaises) {
      if (!raise.myNode->SetValueU32(kConsumerHeartbeatObject, raise.mySubIndex, raise.myEntry))
        ReportStoreFailure(raise.myEntry, raise.myNode->myNodeId, kConsumerHeartbeatObject, raise.mySubIndex);
      myModifiedFlag = true;
      myPageRebuildFlag = true;
    }
  }
  for (int32_t i = 0; i < mySelected.Count(); ++i)
    if (!PageStoreU32(mySelected[i], context->myIndex, context->mySubIndex, value))
      ReportStoreFailure(text, mySelected[i]->myNodeId, context->myIndex, context->mySubIndex);
  // Must come before the modified flag is set below: ApplyHeartbeatGuardingRule asks for a page
  // rebuild only if that flag was still clear when it started.
  if (context->myIndex == kProducerHeartbeatObject && value != 0) ApplyHeartbeatGuardingRule();
  myModifiedFlag = true;
  return true;
}

// Moves the selected producers from the row's old consumer to the node given by key, in two steps:
// remove, then add with the row's time. The removal is not taken back if the second step does not
// happen.
bool DeviceParameterPage::OnHeartbeatConsumerChanged(HeartbeatConsumerRow* row, int key) {
  std::vector<uint32_t> producers = SelectedIds(mySelected);
  if (producers.empty()) return false;
  if (CanOpenDevice* old = FindNode(myConfig, row->myConsumerId)) {
    // The flags are set here and not at the end, because the two exits below return false although
    // the project has already changed.
    if (CanOpenDevice::RemoveHeartbeatConsumers(old, producers.data(), uint32_t(producers.size()))) {
      // Recorded even when the new consumer below fails.
      myModifiedFlag = true;
      myPageRebuildFlag = true;
    }
  }
  // The sign is tested before the cast, since a negative key would become a large unsigned id.
  // With a key of 0 or less the removal above is the whole change.
  CanOpenDevice* consumer = key > 0 ? FindNode(myConfig, uint32_t(key)) : nullptr;
  if (!consumer) return false;
  if (!CanOpenDevice::AddHeartbeatConsumers(consumer, producers.data(), uint32_t(producers.size()), row->myTime))
    return Refuse(StoreFailureLine(DecimalText(row->myTime).c_str(), consumer->myNodeId, kConsumerHeartbeatObject, 0));
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  return true;
}

// Gives the row's consumer a new waiting time for all selected producers. The time is compared
// with each producer before anything is written; 0 skips that comparison.
bool DeviceParameterPage::OnHeartbeatConsumerTimeChanged(HeartbeatConsumerRow* row, const char16_t* text) {
  uint32_t value;
  std::u16string why;
  if (!CheckEnteredNumber(text, 0, 0xFFFF, false, kConsumerHeartbeatObject, kValueEntryNoSubIndex, &value, &why))
    return Refuse(why);
  // A consumer must wait longer than its producers send.
  if (value != 0)
    for (int32_t i = 0; i < mySelected.Count(); ++i) {
      uint32_t producerTime = mySelected[i]->GetValueU32(kProducerHeartbeatObject, 0);
      // The time must be strictly greater: for a producer sending every 1000, 1000 is refused and
      // 1001 is accepted.
      if (value <= producerTime)
        return Refuse(DYX_TextLine("LOC_PARAMETER_ERROR_CONSUMER_TIME",
                               {text, DecimalText(producerTime).c_str(), DecimalText(mySelected[i]->myNodeId).c_str()}));
    }
  CanOpenDevice* consumer = FindNode(myConfig, row->myConsumerId);
  if (!consumer) return Refuse(StoreFailureLine(text, row->myConsumerId, kConsumerHeartbeatObject, 0));
  std::vector<uint32_t> producers = SelectedIds(mySelected);
  if (!CanOpenDevice::AddHeartbeatConsumers(consumer, producers.data(), uint32_t(producers.size()), value)) {
    myModifiedFlag = true;  // the entries that were written stay recorded
    return Refuse(StoreFailureLine(text, consumer->myNodeId, kConsumerHeartbeatObject, 0));
  }
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  return true;
}

// Writes guard time and retry factor into one manager's entries for the selected nodes, then lifts
// the nodes' own guard times where they no longer lie above the manager's.
bool DeviceParameterPage::OnMasterGuardingChanged(GuardingContext* context) {
  CanOpenDevice* manager = FindNode(myConfig, context->myManagerId);
  if (!manager) return false;
  // Guard time is 16 bits and retry factor 8 bits of the entry: 70000 is refused, not wrapped.
  uint32_t guard, retry;
  std::u16string why;
  // Both texts are checked before the write, so a bad retry factor does not leave a new guard time
  // behind. The second check runs only if the first passes, so the message belongs to the first
  // bad field.
  if (!CheckEnteredNumber(context->myGuardTimeText, 0, kMaxGuardTime, false, kSlaveAssignmentObject,
                          FirstSelectedNode(), &guard, &why) ||
      !CheckEnteredNumber(context->myRetryFactorText, 0, kMaxRetryFactor, false, kSlaveAssignmentObject,
                          FirstSelectedNode(), &retry, &why))
    return Refuse(why);
  std::vector<uint32_t> ids = SelectedIds(mySelected);
  if (!CanOpenDevice::SetSlaveGuarding(manager, guard, ids.data(), uint32_t(ids.size()), retry))
    return Refuse(StoreFailureLine(context->myGuardTimeText, manager->myNodeId, kSlaveAssignmentObject,
                                   FirstSelectedNode()));
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  // A slave's own guard time follows: 1000 or less under a manager's 1000 becomes 1100.
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    CanOpenDevice* device = mySelected[i];
    EdsObjectInfo info;
    // Devices without a guard time object, or with one that cannot be written, keep what they
    // have; this is not reported as a failure.
    if (!PageObjectInfo(device, kGuardTimeObject, 0, &info) || !PageIsWritable(info.myAccessType)) continue;
    uint32_t own = device->GetValueU32(kGuardTimeObject, 0);
    // An own time of 0 stays 0, and one already above the manager's is left alone. With a new
    // manager time of 0 this skips all devices.
    if (own == 0 || own > guard) continue;
    uint32_t low, high;
    PageObjectLimits(info, &low, &high);
    // Adds a tenth in whole numbers, then cuts the result to the object's high limit and to 16
    // bits: 60000 would give 66000 and is stored as 65535 at most. The product fits easily in 32
    // bits.
    uint32_t raised = std::min<uint32_t>(guard * 11 / 10, std::min<uint32_t>(high, 0xFFFF));
    if (!device->SetTypedValue(0, raised, info.myDataType, kGuardTimeObject))
      ReportStoreFailure(raised, device->myNodeId, kGuardTimeObject, 0);
  }
  return true;
}

// Switches SYNC sending on or off through bit 30 of the SYNC COB-ID entry, leaving the identifier
// itself unchanged.
bool DeviceParameterPage::OnSyncProducerChanged(int key) {
  // The empty item of differing devices is no choice: it must not switch them all off.
  if (key != 0 && key != 1) return false;
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    CanOpenDevice* device = mySelected[i];
    // The mask clears bits 30 and 31, then key supplies bit 30: an entry of 0x80 becomes
    // 0x40000080 with key 1, and goes back to 0x80 with key 0.
    uint32_t value = (device->GetValueU32(kSyncCobIdObject, 0) & 0x3FFFFFFFu) | (uint32_t(key & 1) << 30);
    if (!PageStoreU32(device, kSyncCobIdObject, 0, value))
      ReportStoreFailure(value, device->myNodeId, kSyncCobIdObject, 0);
  }
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  return true;
}

// Replaces the identifier in the SYNC entry of all selected devices and keeps each device's own
// upper bits, so producers and non-producers can be edited together.
bool DeviceParameterPage::OnSyncCobIdChanged(NumericObjectContext* context, const char16_t* text) {
  uint32_t value;
  std::u16string why;
  if (!CheckEnteredNumber(text, 0, kCobIdMask29, true, kSyncCobIdObject, 0, &value, &why)) return Refuse(why);
  // Taken by anything but SYNC producers and RPDOs (0x22): refused.
  if (myConfig->IsCobIdUsed(value, 0x22)) return Refuse(CobIdUsedLine(text));
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    CanOpenDevice* device = mySelected[i];
    // Bits 29 to 31 come from the device and the lower 29 from the input: 0x40000080 with a new
    // 0x100 becomes 0x40000100. The range check above guarantees that the two parts do not
    // overlap.
    uint32_t entry = (device->GetValueU32(kSyncCobIdObject, 0) & 0xE0000000u) | value;
    if (!CanOpenDevice::SetSyncCobId(context->myLowLimit, context->myHighLimit, device, entry))
      ReportStoreFailure(text, device->myNodeId, kSyncCobIdObject, 0);
  }
  myModifiedFlag = true;
  return true;
}

// State is 1 for on, 0 for off and 2 for undecided. A mask of 0 does not mean an object bit but
// the device's download flag for the NMT startup configuration.
bool DeviceParameterPage::OnNmtStartupBitChanged(NmtStartupContext* context, int state) {
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    CanOpenDevice* device = mySelected[i];
    uint32_t v = device->GetValueU32(kNmtStartupObject, 0);
    uint32_t stored = v;
    if (context->myMask == 0) {
      // An undecided box leaves each device's own flag as it is, so differing devices are not made
      // equal by accident.
      if (state == 2) continue;
      device->myDownloadNmtStartupConfigFlag = state == 1;
      // Switching the download off changes only the flag and keeps the object's value. Switching
      // it on also sets bit 0 of the object.
      if (state != 1) continue;
      stored = v | 1u;
    } else if (state == 1) {
      stored = v | context->myMask;
    } else if (state == 0) {
      // Only the masked bit goes: 0x0C with mask 0x04 becomes 0x08.
      stored = v & ~context->myMask;
    }
    if (!PageStoreU32(device, kNmtStartupObject, 0, stored))
      ReportStoreFailure(stored, device->myNodeId, kNmtStartupObject, 0);
  }
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  return true;
}

// The counterpart of OnNmtStartupBitChanged for one manager: the bits lie in the manager's
// assignment entries, one for each selected node, and the selected devices themselves are not
// written by the loop.
bool DeviceParameterPage::OnSlaveAssignmentBitChanged(SlaveBitContext* context, int state) {
  CanOpenDevice* manager = FindNode(myConfig, context->myManagerId);
  if (!manager) return false;
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    uint32_t node = mySelected[i]->myNodeId;
    // The node id is both the sub-index of the entry and the index into the manager's download
    // flags, so an invalid id must not get past this line.
    if (!IsValidNodeId(node)) continue;
    uint32_t v = manager->GetValueU32(kSlaveAssignmentObject, node);
    uint32_t stored = v;
    if (context->myMask == 0) {
      if (state == 2) continue;
      manager->myDownloadSlaveAssigmentFlags[node] = state == 1;
      if (state != 1) continue;
      stored = v | 1u;
    } else if (state == 1) {
      stored = v | context->myMask;
    } else if (state == 0) {
      stored = v & ~context->myMask;
    }
    if (!manager->SetValueU32(kSlaveAssignmentObject, node, stored))
      ReportStoreFailure(stored, manager->myNodeId, kSlaveAssignmentObject, node);
  }
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  // Taking a node away from the manager (bit 0 cleared) runs the heartbeat and guarding rule
  // again, after the entries have their new values. The rebuild flag is already set here, so the
  // rule need not set it.
  if (context->myMask == 1 && state == 0) ApplyHeartbeatGuardingRule();
  return true;
}

// With a manager id the flags for the selected nodes are set in that manager. With id 0 each
// selected manager sets the flag for itself, and selected slaves are passed over.
bool DeviceParameterPage::OnConciseDcfFlagChanged(ConciseDcfContext* context, int state) {
  CanOpenDevice* manager = nullptr;
  if (context->myManagerId) {
    manager = FindNode(myConfig, context->myManagerId);
    if (!manager) return false;
  }
  if (state == 2) return true;
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    CanOpenDevice* device = mySelected[i];
    // The id indexes the flag array in both branches below, so it has to be valid first.
    if (!IsValidNodeId(device->myNodeId)) continue;
    if (manager) manager->myDownloadConciseDcfFlags[device->myNodeId] = state == 1;
    else if (device->IsManager()) device->myDownloadConciseDcfFlags[device->myNodeId] = state == 1;
  }
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  return true;
}

// Switches a manager's check of one identity value on or off for the selected nodes. On copies the
// node's own value into the manager's entry; off writes 0 there.
bool DeviceParameterPage::OnIdentityCheckChanged(IdentityContext* context, int state) {
  CanOpenDevice* manager = FindNode(myConfig, context->myManagerId);
  if (!manager) return false;
  if (state == 2) return true;
  // Maps the manager's object to the node's: 0x1F84 gives 0, read from 0x1000, and 0x1F85 to
  // 0x1F87 give 1 to 3, used as the sub-index of 0x1018. An index below 0x1F84 would wrap around.
  uint32_t g = context->myIndex - 0x1F84;
  if (state == 1 && context->myEdit) context->myEdit->Enable(true);
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    CanOpenDevice* node = mySelected[i];
    if (!IsValidNodeId(node->myNodeId)) continue;
    // On: the node's own configured identity becomes what the manager expects of it.
    uint32_t value = state == 1 ? (g == 0 ? node->GetValueU32(0x1000, 0) : node->GetValueU32(0x1018, g)) : 0;
    // A node the manager refuses is logged and skipped; it does not set the modified flag, and the
    // remaining nodes are still written.
    if (!manager->SetValueU32(context->myIndex, node->myNodeId, value)) {
      ReportStoreFailure(value, manager->myNodeId, context->myIndex, node->myNodeId);
      continue;
    }
    if (state == 0 || value != 0) myModifiedFlag = true;
  }
  myPageRebuildFlag = true;
  return true;
}

// Stores one typed expected value in the manager's entry for each selected node. The text is fully
// checked first; only the revision object is read as "major.minor", the others as plain numbers.
bool DeviceParameterPage::OnIdentityValueChanged(IdentityContext* context, const char16_t* text) {
  uint32_t first = FirstSelectedNode();
  if (IsBlankText(text)) return Refuse(EmptyValueLine(context->myIndex, first));
  CanOpenDevice* manager = FindNode(myConfig, context->myManagerId);
  if (!manager) return false;
  uint32_t value;
  std::u16string why;
  if (context->myIndex == kRevisionCheckObject) {
    RevisionReading reading = ParseRevision(text, &value);
    if (reading == RevisionReading::kLeadingZero) return Refuse(RevisionLeadingZeroLine(text));
    if (reading == RevisionReading::kTooLarge) return Refuse(TooLargeLine(text, context->myIndex));
    if (reading == RevisionReading::kNoRevision) return Refuse(DYX_TextLine("LOC_PARAMETER_ERROR_REVISION", {text}));
    // The limits apply to the packed number, not to the two parts: 1.5 is compared as 0x00010005.
    if (value < context->myLowLimit || value > context->myHighLimit)
      return Refuse(OutOfRangeValueLine(text, context->myLowLimit, context->myHighLimit, true, context->myIndex, first));
  } else if (!CheckEnteredNumber(text, context->myLowLimit, context->myHighLimit, true, context->myIndex, first,
                                 &value, &why)) {
    return Refuse(why);
  }
  for (int32_t i = 0; i < mySelected.Count(); ++i) {
    uint32_t node = mySelected[i]->myNodeId;
    if (!IsValidNodeId(node)) continue;
    if (!manager->SetValueU32(context->myIndex, node, value))
      ReportStoreFailure(text, manager->myNodeId, context->myIndex, node);
  }
  myModifiedFlag = true;
  myPageRebuildFlag = true;
  return true;
}

// Clears the masked bits of one object and returns true only if a set bit was really cleared and
// stored. An absent or read-only object, or bits that are already clear, return false without a
// message here.
bool DeviceParameterPage::ClearObjectBits(uint32_t mask, CanOpenDevice* device, uint32_t subIndex, uint32_t index) {
  EdsObjectInfo info;
  {
    // The quiet scope covers only the lookup, because a device without this object is an ordinary
    // case. It ends with the block, before the errors that do matter.
    DYX_QuietScope quiet;
    if (!PageObjectInfo(device, index, int32_t(subIndex), &info)) return false;
  }
  if (!PageIsWritable(info.myAccessType)) return false;
  // The value is read and written back as 32 bits, so a wider type would lose its upper part.
  if (DataTypeBitSize(info.myDataType) > 32) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  uint32_t value = device->GetValueU32(index, subIndex);
  // Leaving here when no masked bit is set avoids a needless write and keeps the modified flag
  // clear when nothing changes.
  if (!(value & mask)) return false;
  if (!device->SetTypedValue(subIndex, value & ~mask, info.myDataType, index)) {
    ReportStoreFailure(value & ~mask, device->myNodeId, index, subIndex);
    return false;
  }
  myModifiedFlag = true;
  return true;
}

void DeviceParameterPage::ApplyHeartbeatGuardingRule() {
  // Must be read before the loop, because ClearObjectBits sets the modified flag itself.
  bool wasModified = myModifiedFlag;
  // Gathered with |=, which does not short-circuit, so the remaining clears still run after the
  // first one that succeeds.
  bool changed = false;
  DYX_GrowingArray<CanOpenDevice*, 16> managers;
  GetPageManagers(&managers);
  // Heartbeat replaces guarding (HeartbeatRules).
  for (const GuardingClear& clear : HeartbeatGuardingClears(mySelected, managers))
    changed |= ClearObjectBits(clear.myMask, clear.myDevice, clear.mySubIndex, clear.myIndex);
  // Asks for a rebuild only when the clears were the first change. If the modified flag was
  // already set, the rebuild is left to the code that set it.
  if (changed && !wasModified) myPageRebuildFlag = true;
}
