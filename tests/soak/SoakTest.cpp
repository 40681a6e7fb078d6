// A short fault soak: every step of the session under every fault kind, each
// ending in bounded time with a true success or a reported failure, and no
// file left half-written. bench/fault_soak runs the long one.
#include "tests/soak/FaultSoak.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tessel::soak {
namespace {

TEST(fault_soak, ShortSoakEndsEveryStepCleanly) {
    test::TempDataHome home;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SoakOptions options;
    options.operations = 400;
    options.seed = 20261212;
    options.folder = folder.path().toStdString();
    const SoakReport report = RunSoak(options);
    const Tally total = report.Total();
    EXPECT_EQ(total.tried, options.operations);
    EXPECT_EQ(total.wrongSuccesses, 0u) << report.Table();
    EXPECT_EQ(total.halfWritten, 0u) << report.Table();
    EXPECT_EQ(total.overTime, 0u) << report.Table();
    EXPECT_EQ(total.endedCleanly, total.tried) << report.Table();
    // Every fault kind was tried, and the faults did make steps fail.
    for (size_t i = 0; i < kFaultKindCount; ++i)
        EXPECT_GT(report.byFault[i].tried, 0u) << FaultName(static_cast<FaultKind>(i));
    // Without a fault nearly every step succeeds (a sample value may still be
    // refused by a limit that depends on other settings).
    const Tally& none = report.byFault[static_cast<size_t>(FaultKind::None)];
    EXPECT_LT(none.failures * 20, none.tried) << report.Table();
    EXPECT_GT(report.byFault[static_cast<size_t>(FaultKind::Silence)].failures, 0u) << report.Table();
}

} // namespace
} // namespace tessel::soak
