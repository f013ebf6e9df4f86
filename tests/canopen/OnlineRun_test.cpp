// OnlineRun: a run keeps how an exchange failed as a value, in the codes and detail the error
// texts show, and leaves the calling thread's last error alone.
#include <gtest/gtest.h>

#include <string>

#include "core/DYX_Error.h"
#include "eds/ValueText.h"
#include "config/CanOpenDevice.h"
#include "canopen/ApplicationErrorTable.h"
#include "canopen/OnlineRun.h"
#include "canopen/SdoAbortCode.h"

namespace {

TEST(OnlineRunTest, AFailureIsKeptAsAValueAndTheThreadsLastErrorStays) {
  struct Case {
    const char* myWhat;
    ModuleResult myResult;
    uint32_t myCode;
    std::u16string myDetail;
    bool myCancel;
    bool myRefusal;
  };
  const Case kCases[] = {
      {"not connected", ModuleResult::Of(ModuleOutcome::NotConnected), RIV_LOC_ERR_NOT_CONNECTED, u"", false, false},
      {"no answer", ModuleResult::Of(ModuleOutcome::NoAnswer, RIV_LOC_ERR_COMM_TIMEOUT), RIV_LOC_ERR_COMM_TIMEOUT, u"",
       false, false},
      {"malformed", ModuleResult::Of(ModuleOutcome::Malformed), APP_ERR_INVALID_HARDWARE_RESPONSE, u"", false, false},
      {"module error", ModuleResult::Of(ModuleOutcome::ModuleError, 6), 103, u"", false, false},
      {"refused by the node", ModuleResult::Of(ModuleOutcome::NodeAbort, 0x06020000),
       SdoAbortCodeToError(0x06020000), u"06020000", false, true},
      {"the SDO time-out", ModuleResult::Of(ModuleOutcome::NodeAbort, 0x05040000), SdoAbortCodeToError(0x05040000),
       u"05040000", false, false},
      {"cancelled", ModuleResult::Of(ModuleOutcome::Cancelled), RIV_LOC_ERR_USER_ABORT, u"", true, false},
      {"wrong size", ModuleResult::Of(ModuleOutcome::WrongSize), CONFIG_ERR_DATA_MISMATCH, u"", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    DYX_SetLastError(0x4242, u"the caller's own");
    OnlineRun run(nullptr, ModuleClient(nullptr));
    EXPECT_FALSE(run.Fail(c.myResult));
    EXPECT_EQ(run.Failure().Code(), c.myCode);
    EXPECT_EQ(std::u16string(run.Failure().Taken().myText), c.myDetail);
    EXPECT_EQ(run.FailedOnCancel(), c.myCancel);
    EXPECT_EQ(run.FailedOnRefusal(), c.myRefusal);
    EXPECT_EQ(DYX_GetLastError(), 0x4242u);
    EXPECT_EQ(std::u16string(DYX_GetLastErrorText().Text()), u"the caller's own");
  }
  // A failure that is no exchange replaces the exchange's, and is no cancel or refusal.
  OnlineRun run(nullptr, ModuleClient(nullptr));
  run.Fail(ModuleResult::Of(ModuleOutcome::NodeAbort, 0x06020000));
  run.Fail(uint32_t(CONFIG_ERR_DATA_MISMATCH));
  EXPECT_EQ(run.Failure().Code(), uint32_t(CONFIG_ERR_DATA_MISMATCH));
  EXPECT_FALSE(run.FailedOnRefusal());
  // A run without its connection has lost it: every step ends as "not connected".
  EXPECT_TRUE(run.ConnectionLost());
  EXPECT_TRUE(run.IsCancelled());
  EXPECT_EQ(run.Failure().Code(), uint32_t(RIV_LOC_ERR_NOT_CONNECTED));
  EXPECT_EQ(DYX_GetLastError(), 0x4242u);
}

}  // namespace
