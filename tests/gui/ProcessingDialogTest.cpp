// The Processing dialog on the simulated camera through the main window: the
// lookup table, the enhancement mode and the profile that decides which
// transfer points a slider move or a drag of the curve writes, camera values
// shown on both sliders and the curve, refusals, colour cameras and the
// compact SDI layout.
#include "controls/DoubleSlider.h"
#include "controls/DrawButton.h"
#include "controls/LevelTool.h"
#include "dialogs/DlgImageEnhancement2.h"
#include "tests/gui/ExposureTriggerFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <cmath>
#include <map>

using namespace tessel;

namespace {

constexpr uint16_t kX1 = 0x0404, kX2 = 0x0408, kY1 = 0x040C, kY2 = 0x0410;

class ProcessingDialogTest : public test::DialogOnCamera {
protected:
    CDlgImageEnhancement2& dlg() { return dialog<CDlgImageEnhancement2>(DialogId::Dsp); }
    const CDlgImageEnhancement2::Ui& ui() { return dlg().Widgets(); }
    VuDoubleSlider* input() { return ui().input; }
    VuDoubleSlider* output() { return ui().output; }
    std::vector<test::WireWrite> pointWrites() const { return Writes({kX1, kX2, kY1, kY2}); }
    CDlgImageEnhancement2::Points camera4() {
        return {field("Thresh_X1"), field("Thresh_X2"), field("Thresh_Y1"), field("Thresh_Y2")};
    }
    // The operator picks a mode by its position in the list.
    void chooseMode(int mode) {
        ASSERT_GT(ui().mode->count(), mode);
        emit ui().mode->activated(mode);
    }
    static void key(VuDoubleSlider* slider, VuDoubleSlider::Thumb thumb, Qt::Key k) {
        slider->SetFocusedThumb(thumb);
        QTest::keyClick(slider, k);
    }
};

} // namespace

TEST_F(ProcessingDialogTest, ListsAndLookupTableWriteTheCamera) {
    start(0);
    EXPECT_EQ(ui().mode->count(), 7);
    EXPECT_EQ(ui().mode->itemText(5), "One Point Correction");
    EXPECT_TRUE(ui().mode->isEnabled());
    EXPECT_TRUE(ui().area->ModeButton(2)->isEnabled());
    ASSERT_NE(dlg().Button(), nullptr);
    EXPECT_EQ(dlg().Button()->StatusText(), "[Off]");
    ui().lutEnable->click();
    EXPECT_EQ(field("LUT_Enable"), 1);
    EXPECT_EQ(dlg().Button()->StatusText(), "[On]");
    emit ui().lut->activated(1);
    EXPECT_EQ(field("LUT"), 1);
    ui().lutEnable->click();
    EXPECT_EQ(field("LUT_Enable"), 0);
    EXPECT_EQ(dlg().Button()->StatusText(), "[Off]");
    chooseMode(4);
    EXPECT_EQ(field("Thresh"), 4);
    EXPECT_EQ(ui().levelTool->Mode(), 4);
    EXPECT_EQ(dlg().Button()->StatusText(), "[On]");
}

// Each mode writes only the transfer points its profile uses, whichever
// slider moved; the unused ones stay as the camera has them.
TEST_F(ProcessingDialogTest, SliderMovesWriteOnlyTheValuesTheModeUses) {
    start(0);
    const auto defaults = camera4(); // 1365, 2730, 1365, 2730
    const struct {
        int mode;
        bool horizontal, vertical;
        std::vector<uint16_t> written; // after a move of the X1 thumb
    } cases[] = {
        {1, true, false, {kX1}},      {2, true, false, {kX1, kX2}}, {3, true, false, {kX1, kX2}},
        {4, true, false, {kX1, kX2}}, {5, true, true, {kX1, kY1}},  {6, true, true, {kX1, kX2, kY1, kY2}},
    };
    for (const auto& c : cases) {
        chooseMode(c.mode);
        EXPECT_EQ(ui().input->isEnabled(), c.horizontal) << c.mode;
        EXPECT_EQ(ui().output->isEnabled(), c.vertical) << c.mode;
        EXPECT_EQ(input()->Locked(VuDoubleSlider::High), c.written.size() == 1 || c.mode == 5) << c.mode;
        Forget();
        const int64_t x1 = field("Thresh_X1");
        key(input(), VuDoubleSlider::Low, Qt::Key_Right);
        std::vector<uint16_t> written;
        for (const test::WireWrite& wr : pointWrites()) written.push_back(wr.address);
        EXPECT_EQ(written, c.written) << "mode " << c.mode;
        EXPECT_EQ(field("Thresh_X1"), x1 + 1) << c.mode;
        EXPECT_EQ(ui().levelTool->ValueOf(1).x(), x1 + 1) << c.mode;
    }
    EXPECT_EQ(field("Thresh_X2"), defaults.x2);
    EXPECT_EQ(field("Thresh_Y2"), defaults.y2);
    // In mode 1 the Y thumbs cannot move: nothing is written.
    chooseMode(1);
    Forget();
    key(output(), VuDoubleSlider::Low, Qt::Key_Up);
    EXPECT_TRUE(pointWrites().empty());
    // Disable: no slider, no curve, nothing to write.
    chooseMode(0);
    EXPECT_FALSE(ui().input->isEnabled());
    EXPECT_EQ(ui().levelTool->Face(), nullptr);
}

TEST_F(ProcessingDialogTest, VerticalSliderWritesTheOutputLevels) {
    start(0);
    chooseMode(6);
    Forget();
    key(output(), VuDoubleSlider::High, Qt::Key_Up); // up: a higher output level
    EXPECT_EQ(field("Thresh_Y2"), 2731);
    EXPECT_EQ(ui().levelTool->ValueOf(2).y(), 2731);
    EXPECT_EQ(dlg().TransferPoints(), camera4());
}

// A drag of the curve moves the points while the button is down and writes
// them when it is released; both sliders follow.
TEST_F(ProcessingDialogTest, DraggingTheCurveWritesWhenReleased) {
    start(0);
    VuSixStateLevelTool* tool = ui().levelTool;
    const int size = tool->width();
    ASSERT_GT(size, 0);
    const double scale = size / 4095.0;
    const struct {
        int mode;
        QPoint from, to;
        std::vector<uint16_t> written;
    } cases[] = {
        // Mode 1: the press takes point 1 wherever it is.
        {1, {size / 2, size / 2}, {size / 4, size / 5}, {kX1}},
        // Mode 2: a press nearer point 2 takes point 2.
        {2, {size * 3 / 4, size / 2}, {size * 9 / 10, size / 2}, {kX1, kX2}},
        // Mode 5: a press on point 1's square drags it, in both directions.
        {5, {}, {size / 2, size / 4}, {kX1, kY1}},
    };
    for (const auto& c : cases) {
        chooseMode(c.mode);
        const QPoint from = c.from.isNull() ? tool->Point(1) : c.from;
        Forget();
        QTest::mousePress(tool, Qt::LeftButton, {}, from);
        QTest::mouseMove(tool, c.to);
        EXPECT_TRUE(pointWrites().empty()) << "mode " << c.mode << ": written while dragging";
        QTest::mouseRelease(tool, Qt::LeftButton, {}, c.to);
        std::vector<uint16_t> written;
        for (const test::WireWrite& wr : pointWrites()) written.push_back(wr.address);
        EXPECT_EQ(written, c.written) << "mode " << c.mode;
        const auto cam = camera4();
        EXPECT_EQ(dlg().TransferPoints(), cam) << c.mode;
        EXPECT_NEAR(static_cast<double>(c.mode == 2 ? cam.x2 : cam.x1), c.to.x() / scale, 1.0) << c.mode;
        EXPECT_EQ(input()->LowValue(), cam.x1);
        EXPECT_EQ(input()->HighValue(), cam.x2);
        EXPECT_EQ(output()->LowValue(), cam.y1);
    }
    EXPECT_NEAR(static_cast<double>(field("Thresh_Y1")), (size - size / 4) / scale, 1.0);
}

TEST_F(ProcessingDialogTest, CameraValuesReachSlidersAndCurve) {
    start(0);
    expectShown({
        {"Thresh", 6, "Thresh", [&] { return ui().levelTool->Mode() == 6 && ui().output->isEnabled(); }},
        {"Thresh_X1", 100, "Thresh_X1", [&] { return input()->LowValue() == 100; }},
        {"Thresh_Y2", 4000, "Thresh_Y2",
         [&] { return output()->HighValue() == 4000 && ui().levelTool->ValueOf(2).y() == 4000; }},
        {"Thresh", 1, "Thresh", [&] { return ui().mode->currentIndex() == 1 && !ui().output->isEnabled(); }},
        {"LUT_Enable", 1, "LUT_ENABLE", [&] { return ui().lutEnable->isChecked(); }},
    });
}

// A mode the camera refuses leaves list, curve and sliders as they were; a
// refused point returns to the camera's value.
TEST_F(ProcessingDialogTest, RefusedWritesShowTheCameraValuesAgain) {
    start(0);
    chooseMode(2);
    camera().GetFaults().readOnlyAddress = 0x0400;
    chooseMode(6);
    EXPECT_EQ(field("Thresh"), 2);
    EXPECT_EQ(ui().mode->currentIndex(), 2);
    EXPECT_EQ(ui().levelTool->Mode(), 2);
    EXPECT_FALSE(ui().output->isEnabled());
    camera().GetFaults().readOnlyAddress = kX1;
    key(input(), VuDoubleSlider::Low, Qt::Key_Right);
    EXPECT_EQ(field("Thresh_X1"), 1365);
    EXPECT_EQ(input()->LowValue(), 1365);
    EXPECT_EQ(dlg().TransferPoints().x1, 1365);
}

TEST_F(ProcessingDialogTest, ColourCamerasHaveNoEnhancement) {
    for (int port : {1, 2}) {
        start(port);
        EXPECT_FALSE(ui().mode->isEnabled()) << port;
        EXPECT_FALSE(ui().input->isEnabled()) << port;
        EXPECT_TRUE(ui().lutEnable->isEnabled()) << port;
        EXPECT_FALSE(ui().area->ModeButton(2)->isEnabled()) << port;
        EXPECT_TRUE(ui().area->ModeButton(1)->isEnabled()) << port;
        EXPECT_EQ(dlg().Compact(), port == 2);
    }
}

TEST_F(ProcessingDialogTest, MainWindowCreatesItForEverySeries) {
    for (int port : {0, 2}) {
        start(port);
        ASSERT_NO_THROW(dlg()) << port;
        EXPECT_EQ(dlg().windowTitle(), "Processing - Image Enhancement");
        EXPECT_EQ(dlg().Compact(), port == 2) << port;
        EXPECT_EQ(ui().levelTool->width(), port == 2 ? 150 : 200);
    }
}

// The processing area's radios write the rectangle again, offsets to 0 first,
// then the state as the camera numbers it: 0 Off, 2 lookup table, 3 enhancement.
TEST_F(ProcessingDialogTest, ProcessingAreaRadiosWriteRectangleThenState) {
    start(0);
    CDlgArea* area = ui().area;
    EXPECT_EQ(area->title(), "Processing AOI");
    EXPECT_EQ(area->ModeButton(1)->text().remove('&'), "Lookup Table");
    const uint16_t x = address("Areas/Horizontal[8]/Offset"), width = address("Areas/Horizontal[8]/Size"),
                   y = address("Areas/Vertical[8]/Offset"), height = address("Areas/Vertical[8]/Size"),
                   state = address("Areas/AreasEnable[8]");
    cameraSets("Areas/Horizontal[8]/Offset", 10, "AOI_Area_X7");
    cameraSets("Areas/Horizontal[8]/Size", 100, "AOI_Area_Width7");
    cameraSets("Areas/Vertical[8]/Offset", 20, "AOI_Area_Y7");
    cameraSets("Areas/Vertical[8]/Size", 50, "AOI_Area_Height7");
    for (auto [position, stored] : {std::pair{1, 2}, {2, 3}, {0, 0}}) {
        Forget();
        area->ModeButton(position)->click();
        const std::vector<test::WireWrite> expected = {{x, 0},
                                                       {width, 100},
                                                       {x, 10},
                                                       {y, 0},
                                                       {height, 50},
                                                       {y, 20},
                                                       {state, static_cast<uint32_t>(stored)}};
        EXPECT_EQ(Writes({x, width, y, height, state}), expected) << position;
        EXPECT_EQ(field("Areas/AreasEnable[8]"), stored);
    }
    // The camera's state ticks its radio.
    for (auto [stored, position] : {std::pair{3, 2}, {2, 1}, {0, 0}}) {
        cameraSets("Areas/AreasEnable[8]", stored, "EnableAreas_7");
        EXPECT_TRUE(area->ModeButton(position)->isChecked()) << stored;
    }
}

TEST_F(ProcessingDialogTest, ProcessingAreaKeepsWithinTheMasterLimits) {
    start(0);
    CDlgArea::Limits l = ui().area->GetLimits();
    _KivStParam master;
    ASSERT_EQ(w->Link().GetParamData("AOI_Area_Width0", &master), 0);
    EXPECT_EQ(l.maxWidth, master.nMax);
    ASSERT_EQ(w->Link().GetParamData("AOI_Area_Height0", &master), 0);
    EXPECT_EQ(l.maxHeight, master.nMax);
    EXPECT_EQ(ui().area->Numbers().width->Maximum(), l.maxWidth);
}

// The curve works from the keyboard: an arrow key moves the focused point as
// a drag would and writes it at once.
TEST_F(ProcessingDialogTest, ArrowKeysOnTheCurveWriteThePoint) {
    start(0);
    chooseMode(5);
    VuSixStateLevelTool* tool = ui().levelTool;
    const QPoint before = tool->Point(1);
    Forget();
    QTest::keyClick(tool, Qt::Key_Up);
    EXPECT_EQ(tool->Point(1), before + QPoint(0, -1));
    std::vector<uint16_t> written;
    for (const test::WireWrite& wr : pointWrites()) written.push_back(wr.address);
    EXPECT_EQ(written, (std::vector<uint16_t>{kX1, kY1}));
    EXPECT_GT(field("Thresh_Y1"), 1365);
    EXPECT_EQ(output()->LowValue(), field("Thresh_Y1"));
}

// Each thumb lies level with the point it moves, on both layouts.
TEST_F(ProcessingDialogTest, ThumbsLieLevelWithTheirPoints) {
    for (int port : {0, 2}) {
        start(port);
        dlg().show();
        QApplication::processEvents();
        for (auto [name, value] : {std::pair{"Thresh_X1", 1100}, {"Thresh_X2", 2900}, {"Thresh_Y1", 800}})
            w->Link().SetParamInt(name, value, true);
        // Both points drawn (the colour SDI camera takes no mode to show them).
        VuSixStateLevelTool* tool = ui().levelTool;
        tool->SetMode(6);
        const auto& p = dlg().TransferPoints();
        ASSERT_EQ(p.x1, 1100);
        tool->SetValues(p.x1, p.x2, p.y1, p.y2);
        const auto onTool = [&](VuDoubleSlider* s, VuDoubleSlider::Thumb t) {
            return tool->mapFromGlobal(s->mapToGlobal(s->ThumbRect(t).center()));
        };
        EXPECT_NEAR(onTool(input(), VuDoubleSlider::Low).x(), tool->Point(1).x(), 1) << port;
        EXPECT_NEAR(onTool(input(), VuDoubleSlider::High).x(), tool->Point(2).x(), 1) << port;
        EXPECT_NEAR(onTool(output(), VuDoubleSlider::Low).y(), tool->Point(1).y(), 1) << port;
        dlg().hide();
    }
}

// Every labelled control is reached by its own Alt key, and the curve and the
// sliders are named for a screen reader.
TEST_F(ProcessingDialogTest, KeyboardAndNames) {
    start(0);
    std::map<QChar, QString> keys;
    const auto mnemonic = [&](const QString& text) {
        const qsizetype at = text.indexOf('&');
        if (at < 0 || at + 1 >= text.size()) return;
        const QChar key = text[at + 1].toLower();
        EXPECT_FALSE(keys.contains(key)) << text.toStdString() << " and " << keys[key].toStdString();
        keys[key] = text;
    };
    for (const QLabel* l : dlg().findChildren<QLabel*>()) mnemonic(l->text());
    for (const QAbstractButton* b : dlg().findChildren<QAbstractButton*>()) mnemonic(b->text());
    EXPECT_GE(keys.size(), 12u);
    for (QWidget* named : std::initializer_list<QWidget*>{ui().levelTool, input(), output()})
        EXPECT_FALSE(named->accessibleName().isEmpty()) << named->objectName().toStdString();
}
