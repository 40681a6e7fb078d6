// The AOI dialog on the simulated camera through the main window: the areas
// the definition counts, the write order that keeps an area within its
// limits, the binning choices per model and window mode, preview drags the
// camera refuses, the size refresh after a binning change and the SDI series.
#include "controls/DrawButton.h"
#include "controls/SpinEdit.h"
#include "dialogs/DlgAOI_W_sl_2.h"
#include "dialogs/DlgExposure_W.h"
#include "sim/SimModels.h"
#include "tests/gui/ExposureTriggerFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

#include <string>

using namespace tessel;

namespace {

class AoiDialogTest : public test::DialogOnCamera {
protected:
    CDlgAOI_W_sl_2& dlg() { return dialog<CDlgAOI_W_sl_2>(DialogId::Aoi); }
    const CDlgAOI_W_sl_2::Ui& ui() { return dlg().Widgets(); }

    // The registers of area `index` (0: the master), as the definition numbers them from 1.
    struct Registers {
        uint16_t x, width, y, height, enable;
    };
    Registers registers(int index) {
        const std::string n = "[" + std::to_string(index + 1) + "]";
        return {address("Areas/Horizontal" + n + "/Offset"), address("Areas/Horizontal" + n + "/Size"),
                address("Areas/Vertical" + n + "/Offset"), address("Areas/Vertical" + n + "/Size"),
                address("Areas/AreasEnable" + n)};
    }
    std::vector<test::WireWrite> areaWrites(int index) {
        const Registers r = registers(index);
        return Writes({r.x, r.width, r.y, r.height, r.enable});
    }
    // The camera holds an area before the program starts.
    void cameraArea(int index, const AreaEdges& e, int enable) {
        const std::string n = "[" + std::to_string(index + 1) + "]";
        setField("Areas/Horizontal" + n + "/Offset", e.left);
        setField("Areas/Horizontal" + n + "/Size", e.Width());
        setField("Areas/Vertical" + n + "/Offset", e.top);
        setField("Areas/Vertical" + n + "/Size", e.Height());
        setField("Areas/AreasEnable" + n, enable);
    }
    AreaEdges cameraEdges(int index) {
        const std::string n = "[" + std::to_string(index + 1) + "]";
        const int x = static_cast<int>(field("Areas/Horizontal" + n + "/Offset"));
        const int y = static_cast<int>(field("Areas/Vertical" + n + "/Offset"));
        return {x, y, x + static_cast<int>(field("Areas/Horizontal" + n + "/Size")),
                y + static_cast<int>(field("Areas/Vertical" + n + "/Size"))};
    }
    // The operator drags in the preview, in its own pixels.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(ui().preview, Qt::LeftButton, {}, from);
        QTest::mouseMove(ui().preview, (from + to) / 2);
        QTest::mouseMove(ui().preview, to);
        QTest::mouseRelease(ui().preview, Qt::LeftButton, {}, to);
    }
};

using W = test::WireWrite;

} // namespace

TEST_F(AoiDialogTest, ShowsTheMasterAndTheNumberedAreasTheDefinitionCounts) {
    start(0);
    ASSERT_EQ(dlg().NumberedAreas(), 6); // AreasCnt 8 less the master and the processing area
    EXPECT_EQ(dlg().Area(0)->title(), "Master AOI");
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(dlg().Area(i)->title(), QString("AOI #%1").arg(i));
    EXPECT_EQ(ui().areaView->Areas().size(), 6u);
    EXPECT_EQ(ui().preview->AreaCount(), 7);
    EXPECT_EQ(dlg().Button()->StatusText(), "[Off]");
    // With the master off the numbered areas cannot be used and are drawn greyed.
    EXPECT_FALSE(dlg().Area(3)->ModeButton(1)->isEnabled());
    EXPECT_EQ(ui().preview->AreaStyle(4), CAOI_Preview::Inactive);

    dlg().Area(0)->ModeButton(1)->click(); // Enable
    EXPECT_EQ(field("Areas/AreasEnable[1]"), 1);
    EXPECT_EQ(dlg().Button()->StatusText(), "[On]");
    EXPECT_TRUE(dlg().Area(3)->ModeButton(1)->isEnabled());
    EXPECT_EQ(ui().preview->AreaStyle(1), CAOI_Preview::Active);
    EXPECT_EQ(ui().preview->AreaStyle(4), CAOI_Preview::Off);
    // A state the camera reports is shown.
    cameraSets("Areas/AreasEnable[4]", 2, "EnableAreas_3");
    EXPECT_EQ(dlg().Area(3)->Mode(), 2);
    EXPECT_EQ(ui().preview->AreaStyle(4), CAOI_Preview::Active);
}

TEST_F(AoiDialogTest, SwitchingAnAreaOnWritesItClippedIntoTheMasterOffsetsFirst) {
    const struct {
        const char* what;
        int masterEnable;
        int mode;
        std::vector<int> written; // X = 0, Width, X, Y = 0, Height, Y, state
    } cases[] = {
        {"master on: clipped to 200 x 100", 1, 1, {0, 50, 150, 0, 50, 50, 1}},
        {"master off: as it is", 0, 2, {0, 100, 150, 0, 80, 50, 2}},
    };
    for (const auto& c : cases) {
        SetUp();
        cameraArea(0, {0, 0, 200, 100}, c.masterEnable);
        cameraArea(2, {150, 50, 250, 130}, 0);
        start(0);
        Forget();
        QAbstractButton* radio = dlg().Area(2)->ModeButton(c.mode);
        radio->setEnabled(true); // with the master off only the order is of interest
        radio->click();
        const Registers r = registers(2);
        const std::vector<uint16_t> order = {r.x, r.width, r.x, r.y, r.height, r.y, r.enable};
        std::vector<W> expected;
        for (size_t i = 0; i < order.size(); ++i) expected.push_back({order[i], uint32_t(c.written[i])});
        EXPECT_EQ(areaWrites(2), expected) << c.what;
        const int* v = c.written.data();
        EXPECT_EQ(cameraEdges(2), (AreaEdges{v[2], v[5], v[2] + v[1], v[5] + v[4]})) << c.what;
        EXPECT_EQ(dlg().Area(2)->Edges(), cameraEdges(2)) << c.what;
        EXPECT_EQ(ui().preview->Area(3), cameraEdges(2)) << c.what;
    }
}

TEST_F(AoiDialogTest, BinningChoicesFollowTheModelAndTheWindowMode) {
    const struct {
        const char* model;
        bool center;
        std::vector<bool> enabled; // 1x, 2x, 3x, 4x, 8x
    } cases[] = {
        {"TKA-V0407M-2001", false, {true, true, true, true, true}},     // model index 0
        {"TKA-V0407M-2001", true, {true, true, false, false, false}},   // model index 0, centre
        {"TKA-V0417M-2001", true, {true, true, false, false, false}},   // model index 1, centre
        {"TKA-V0707M-2001", true, {true, true, true, true, true}},      // model index 2
        {"TKA-V0737M-2001", true, {false, false, false, false, false}}, // area feature 0: normal mode only
        {"TKA-V0737M-2001", false, {true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        SetUp();
        bank().SetModel(0, *sim::FindModel(c.model));
        start(0);
        if (c.center) ui().center->click();
        EXPECT_EQ(field("WindowMode"), c.center ? 1 : 0) << c.model;
        for (size_t k = 0; k < 5; ++k) {
            EXPECT_EQ(ui().horizontal[k]->isEnabled(), c.enabled[k]) << c.model << " " << k;
            EXPECT_EQ(ui().vertical[k]->isEnabled(), c.enabled[k]) << c.model << " " << k;
        }
    }
}

TEST_F(AoiDialogTest, RefusedWindowModeIsRestored) {
    start(0);
    camera().GetFaults().readOnlyAddress = address("WindowMode");
    ui().center->click();
    EXPECT_EQ(field("WindowMode"), 0);
    EXPECT_TRUE(ui().normal->isChecked());
    EXPECT_FALSE(ui().center->isChecked());
}

TEST_F(AoiDialogTest, AreaTheCameraRefusesIsRestored) {
    // The master is 300 x 300; area 6 (the topmost rectangle, 7) is included at 10, 10.
    cameraArea(0, {0, 0, 300, 300}, 1);
    cameraArea(6, {10, 10, 110, 110}, 1);
    start(0);
    const QPoint middle = ui().preview->PreviewRect(7).center();

    // Within the master: written offsets first.
    Forget();
    drag(middle, middle + QPoint(40, 0));
    const AreaEdges moved = cameraEdges(6);
    EXPECT_GT(moved.left, 100);
    EXPECT_EQ(moved.Width(), 100);
    const Registers r = registers(6);
    EXPECT_EQ(
        areaWrites(6),
        (std::vector<W>{
            {r.x, 0}, {r.width, 100}, {r.x, uint32_t(moved.left)}, {r.y, 0}, {r.height, 100}, {r.y, 10}}));
    EXPECT_EQ(dlg().Area(6)->Edges(), moved);
    EXPECT_TRUE(op.Texts().empty());

    // Beyond the master: the camera refuses, the area goes back where it was.
    const QPoint now = ui().preview->PreviewRect(7).center();
    drag(now, now + QPoint(120, 0));
    EXPECT_EQ(op.Count("Incorrect size Area#7"), 1u);
    EXPECT_EQ(cameraEdges(6), moved);
    EXPECT_EQ(dlg().Area(6)->Edges(), moved);
    EXPECT_EQ(ui().preview->Area(7), moved);

    // A typed width within the image that the camera refuses (beyond the master) is shown as before.
    type(dlg().Area(6)->Edits()[2], QString::number(300 - moved.left + 1));
    EXPECT_EQ(cameraEdges(6), moved);
    EXPECT_EQ(dlg().Area(6)->Edges(), moved);
    EXPECT_EQ(ui().preview->Area(7), moved);
}

TEST_F(AoiDialogTest, BinningShrinksTheLimitsAndTheSizeRefreshKeepsThem) {
    cameraArea(0, {0, 0, 640, 480}, 1);
    start(0);
    EXPECT_EQ(dlg().Area(0)->Edits()[3]->Maximum(), 480);
    ui().vertical[1]->click(); // 2x
    EXPECT_EQ(field("VerBin"), 1);
    // The master area was cut to the smaller image at once.
    EXPECT_EQ(field("Areas/Vertical[1]/Size"), 240);
    EXPECT_EQ(dlg().Area(0)->Edits()[3]->Maximum(), 240);
    EXPECT_EQ(dlg().Binning(), (std::pair{1, 2}));
    // The main window's refresh 100 ms later stores the image limits for the other dialogs.
    ASSERT_TRUE(QTest::qWaitFor([this] { return w->Link().GetImageLimits().curHeight != 0; }, 5000));
    const CCameraLink::ImageLimits& l = w->Link().GetImageLimits();
    EXPECT_EQ(l.maxWidth, 640u);
    EXPECT_EQ(l.maxHeight, 480u);
    EXPECT_EQ(l.curWidth, 640u);
    EXPECT_EQ(l.curHeight, 240u);
    // The Exposure dialog's measuring area, refreshed after them, stays within the smaller image.
    EXPECT_EQ(dialog<CDlgExposure_W>(DialogId::Exposure).Widgets().areaHeight->Maximum(), 240);
}

TEST_F(AoiDialogTest, SdiSeriesHasAFixedMasterAndNoBinning) {
    start(2);
    EXPECT_FALSE(ui().normal->isEnabled());
    EXPECT_FALSE(ui().center->isEnabled());
    for (QRadioButton* r : ui().horizontal) EXPECT_FALSE(r->isEnabled());
    for (QRadioButton* r : ui().vertical) EXPECT_FALSE(r->isEnabled());
    CDlgArea* master = dlg().Area(0);
    EXPECT_TRUE(master->ModeButton(1)->isChecked());
    EXPECT_FALSE(master->ModeButton(1)->isEnabled());
    for (VuSpinEdit* e : master->Edits()) EXPECT_FALSE(e->isEnabled());
    EXPECT_FALSE(dlg().Binning().has_value());
    ASSERT_GE(dlg().NumberedAreas(), 1);
    EXPECT_TRUE(dlg().Area(1)->ModeButton(1)->isEnabled());
    EXPECT_EQ(dlg().Button()->StatusText(), "[On]");
}
