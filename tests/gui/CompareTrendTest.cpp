// The Compare With File window and the camera info panel's trend, on the
// main window over the simulated camera: differences found through the menu,
// the file's values written back for chosen rows and for all, a refused
// write left in the table; the trend fed by the polling alone, its span and
// gaps, and its View menu switch.
#include "app/Tessel_5Dlg.h"
#include "base/Profile.h"
#include "controls/TrendPlot.h"
#include "sim/SimBank.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QSettings>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace tessel;

namespace {

class CompareTrendTest : public ::testing::Test {
protected:
    void SetUp() override {
        bank().Reset();
        bank().UseFakeClock();
        w = test::StartOnSimulatedPort(0, op);
        ASSERT_TRUE(w);
    }
    static sim::SimBank& bank() { return sim::SimBank::Process(); }
    // The table as (name, camera value, file value) rows.
    static std::vector<std::vector<std::string>> rows(CDlgCompareFile& d) {
        std::vector<std::vector<std::string>> out;
        for (int r = 0; r < d.Table().rowCount(); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < 3; ++c) row.push_back(d.Table().item(r, c)->text().toStdString());
            out.push_back(row);
        }
        return out;
    }
    uint32_t cameraRegister(uint16_t address) {
        return bank().Camera(0).Peek(address, bank().GetClock().Now());
    }

    test::TempDataHome home;
    test::ScriptedOperator op;
    std::unique_ptr<CTessel_5Dlg> w;
};

using Rows = std::vector<std::vector<std::string>>;

} // namespace

TEST_F(CompareTrendTest, CompareShowsTheDifferencesAndAppliesTheFilesValues) {
    const std::string rgs = home.Path() + "/approved.rgs";
    ASSERT_EQ(w->Link().SaveWorkspaceToFile(rgs), 0);
    w->Link().SetParamInt("TestMode", 5, true);
    w->Link().SetParamInt("Depth", 3, true);
    // A switch changed behind the program's back: its stored value still is the file's.
    const uint8_t blackLevelOff[] = {0x57, 0x01, 0x14, 0, 0, 0, 0};
    ASSERT_EQ(w->Link().SendRawCommand(blackLevelOff), 0);

    op.AnswerFile(rgs);
    w->OnCommand(cmd::CompareFile);
    ASSERT_NE(w->CompareWindow(), nullptr);
    CDlgCompareFile& d = *w->CompareWindow();
    EXPECT_EQ(rows(d), (Rows{{"Depth", "3 (14 bits)", "1 (10 bits)"},
                             {"EnableBlackLvl", "off", "on"},
                             {"TestMode", "5 (Vertical Ramp)", "0 (Off)"}}));
    EXPECT_EQ(d.StatusText(), "3 of the camera's values differ from approved.rgs.");

    d.Table().selectRow(1);
    d.Table().selectionModel()->select(d.Table().model()->index(2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    d.ApplySelected();
    EXPECT_EQ(rows(d), (Rows{{"Depth", "3 (14 bits)", "1 (10 bits)"}}));
    EXPECT_EQ(cameraRegister(0x012C), 0u);
    EXPECT_EQ(cameraRegister(0x0114), 1u);

    // A write the camera refuses keeps its row and is named.
    bank().PortFaults(0).readOnlyAddress = 0x0100;
    d.ApplyAll();
    EXPECT_EQ(rows(d).size(), 1u);
    EXPECT_NE(d.StatusText().indexOf("Not written: Depth."), -1) << d.StatusText().toStdString();
    bank().PortFaults(0).readOnlyAddress = -1;
    d.ApplyAll();
    EXPECT_TRUE(rows(d).empty());
    EXPECT_EQ(d.StatusText(), "The camera holds every value of approved.rgs.");
    EXPECT_EQ(cameraRegister(0x0100), 1u);

    // A file that cannot be read says so and shows nothing.
    op.AnswerFile(home.Path() + "/missing.rgs");
    w->OnCommand(cmd::CompareFile);
    ASSERT_NE(w->CompareWindow(), nullptr);
    EXPECT_EQ(w->CompareWindow()->Table().rowCount(), 0);
    EXPECT_NE(w->CompareWindow()->StatusText().indexOf("cannot read the register file"), -1);
}

TEST_F(CompareTrendTest, TrendTakesThePolledValuesWithoutTrafficOfItsOwn) {
    CTrendPlot& trend = w->CameraInfo()->Trend();
    const size_t temperatures = trend.GetSeries(CDlgCameraInfo::kTemperatureSeries).samples.size();
    const size_t rates = trend.GetSeries(CDlgCameraInfo::kFrameRateSeries).samples.size();
    const uint64_t before = w->Link().TransactionCount();
    w->OnTimer(kTimerTemperature);
    w->OnTimer(kTimerFrameTime);
    const uint64_t polled = w->Link().TransactionCount() - before;

    const auto& t = trend.GetSeries(CDlgCameraInfo::kTemperatureSeries).samples;
    const auto& f = trend.GetSeries(CDlgCameraInfo::kFrameRateSeries).samples;
    ASSERT_EQ(t.size(), temperatures + 1);
    ASSERT_EQ(f.size(), rates + 1);
    EXPECT_EQ(QString::number(t.back().value, 'f', 2), w->CameraInfo()->TemperatureText());
    EXPECT_EQ(QString::number(f.back().value, 'f', 3), w->CameraInfo()->FrameRateText());

    // The same ticks with the trend hidden cost the same traffic.
    w->OnCommand(cmd::ShowTrend);
    EXPECT_FALSE(w->CameraInfo()->TrendShown());
    const uint64_t hidden = w->Link().TransactionCount();
    w->OnTimer(kTimerTemperature);
    w->OnTimer(kTimerFrameTime);
    EXPECT_EQ(w->Link().TransactionCount() - hidden, polled);

    // A camera that stops answering leaves a gap.
    bank().PortFaults(0).silent = true;
    w->OnTimer(kTimerFrameTime);
    EXPECT_TRUE(std::isnan(f.back().value));
}

TEST_F(CompareTrendTest, TrendKeepsItsSpanAndTheViewMenuSwitchIsRemembered) {
    CTrendPlot plot(nullptr, 60'000);
    const int s = plot.AddSeries("TMP", "C", Qt::red);
    for (qint64 ms = 0; ms <= 180'000; ms += 1000) plot.AddSample(s, 30.0 + ms / 60'000.0, ms);
    const auto& samples = plot.GetSeries(s).samples;
    // One sample at or before the left edge starts the line; nothing older is kept.
    EXPECT_EQ(samples.front().ms, 120'000);
    EXPECT_EQ(samples.back().ms, 180'000);
    // A flat line gets a scale of its own height; gaps are kept once; non-numbers are gaps.
    CTrendPlot flat(nullptr, 60'000);
    const int g = flat.AddSeries("FPS", "fps", Qt::blue);
    flat.AddSample(g, 30.0, 0);
    flat.AddGap(g, 1);
    flat.AddGap(g, 2);
    flat.AddSample(g, NAN, 3);
    flat.AddSample(g, 30.0, 4);
    EXPECT_EQ(flat.GetSeries(g).samples.size(), 3u);
    const auto [low, high] = flat.ScaleRange(g);
    EXPECT_DOUBLE_EQ(high - low, 1.0);
    EXPECT_DOUBLE_EQ((high + low) / 2, 30.0);

    EXPECT_TRUE(w->CameraInfo()->TrendShown());
    w->OnCommand(cmd::ShowTrend);
    EXPECT_FALSE(w->CameraInfo()->TrendShown());
    EXPECT_EQ(Profile::GetInt(ini::LastConfig, "ShowTrend", 1), 0);
    w.reset();
    w = test::StartOnSimulatedPort(0, op);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->CameraInfo()->TrendShown());
}
