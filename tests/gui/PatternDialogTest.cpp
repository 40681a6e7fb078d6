// The Test Image dialog on the simulated camera through the main window: the
// test mode list by id, the superimposed mode's enabling, the measuring lines
// (edits, double sliders, ranges and their corrections, distances), the
// preview, the overlays of the SDI series, Ping and the button's status.
#include "controls/DoubleSlider.h"
#include "controls/SpinEdit.h"
#include "dialogs/DlgPattern.h"
#include "dialogs/PatternPreview.h"
#include "tests/gui/ExposureTriggerFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace tessel;

namespace {

constexpr const char* kColumn1 = "PreProcessRegs/Lines/Horizontal/Line1st";
constexpr const char* kColumn2 = "PreProcessRegs/Lines/Horizontal/Line2nd";
constexpr const char* kRow1 = "PreProcessRegs/Lines/Vertical/Line1st";
constexpr const char* kRow2 = "PreProcessRegs/Lines/Vertical/Line2nd";
constexpr const char* kMode = "PreProcessRegs/Test/TestMode";

class PatternDialogTest : public test::DialogOnCamera {
protected:
    void SetUp() override {
        DialogOnCamera::SetUp();
        start(0);
    }
    CDlgPattern& dlg() { return dialog<CDlgPattern>(DialogId::Test); }
    const CDlgPattern::Ui& ui() { return dlg().Widgets(); }
    void superimpose(bool lines = true, bool crosshair = true) {
        choose(ui().testMode, "Superimposed");
        if (ui().lines->isChecked() != lines) ui().lines->click();
        if (ui().crosshair->isChecked() != crosshair) ui().crosshair->click();
        Forget();
    }
    QString status() { return w->Button(1006)->StatusText(); }
};

} // namespace

TEST_F(PatternDialogTest, TestModeEntriesWriteTheirValuesAndTheButtonSaysOffOrOn) {
    EXPECT_EQ(ui().testMode->count(), 10);
    EXPECT_EQ(status(), "[Off]");
    for (int i : {3, 9, 0, 8}) {
        emit ui().testMode->activated(i);
        EXPECT_EQ(field(kMode), i);
        EXPECT_EQ(status(), i == 0 ? "[Off]" : "[On]");
    }
    cameraSets(kMode, 5, "TestMode");
    EXPECT_EQ(ui().testMode->currentText(), "Vertical Ramp");
    EXPECT_EQ(ui().preview->CurrentPattern(), CPatternPreview::Pattern::VerticalRamp);
}

TEST_F(PatternDialogTest, OnlyTheSuperimposedEntryEnablesTheMarks) {
    superimpose();
    const QWidget* lineWidgets[] = {ui().x.first,  ui().x.second, ui().x.slider,  ui().y.first,
                                    ui().y.second, ui().y.slider, ui().x.distance};
    for (int entry = 0; entry < ui().testMode->count(); ++entry) {
        emit ui().testMode->activated(entry);
        const bool on = entry == kSuperimposedEntry;
        SCOPED_TRACE(entry);
        EXPECT_TRUE(ui().lines->isChecked()); // the checks stay set
        EXPECT_EQ(ui().crosshair->isEnabled(), on);
        EXPECT_EQ(ui().brightness.edit->isEnabled(), on);
        EXPECT_EQ(ui().lines->isEnabled(), on);
        EXPECT_EQ(ui().scale->isEnabled(), on);
        for (const QWidget* wdg : lineWidgets) EXPECT_EQ(wdg->isEnabled(), on);
        EXPECT_EQ(ui().preview->Crosshair(), on);
        EXPECT_EQ(ui().preview->ColumnMarkers().has_value(), on);
    }
    // Within the mode each mark follows its own check, the scale edit its box.
    ui().lines->click();
    EXPECT_EQ(field("PreProcessRegs/Test/HV_Lines/Lines"), 0);
    EXPECT_FALSE(ui().x.first->isEnabled());
    EXPECT_FALSE(ui().preview->RowMarkers().has_value());
    EXPECT_TRUE(ui().preview->Crosshair());
    ui().crosshair->click();
    EXPECT_EQ(field("PreProcessRegs/XHair"), 0);
    EXPECT_FALSE(ui().preview->Crosshair());
    EXPECT_FALSE(ui().scaleEdit->isEnabled());
    ui().scale->click();
    EXPECT_TRUE(ui().scaleEdit->isEnabled());
}

// A definition whose test mode ids are not the list positions: the entry's id
// is written, the value read selects the entry with that id, and the tenth
// entry stays the superimposed one.
TEST_F(PatternDialogTest, EntriesOfAnotherDefinitionWriteTheirIds) {
    QTemporaryDir folder;
    QFile builtIn(":/camdef/CamDef170.xml");
    ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly));
    QString doc = QString::fromUtf8(builtIn.readAll());
    const int ids[] = {0, 3, 5, 6, 7, 8, 10, 11, 12, 14};
    const char* names[] = {"Off",
                           "Black",
                           "Gray",
                           "White",
                           "Horizontal Ramp",
                           "Vertical Ramp",
                           "Diagonal Ramp",
                           "Moving Diagonal Ramp",
                           "Checkerboard",
                           "Superimposed"};
    for (int i = 0; i < 10; ++i)
        doc.replace(QString("<val id=\"%1\">%2</val>").arg(i).arg(names[i]),
                    QString("<val id=\"%1\">%2</val>").arg(ids[i]).arg(names[i]));
    QFile file(folder.filePath("CamDef.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(doc.toUtf8());
    file.close();
    ASSERT_EQ(bank().Apply("camdef 0 = " + folder.filePath("CamDef.xml").toStdString()), std::nullopt);
    definitionFolder = folder.path().toStdString();
    start(0);

    choose(ui().testMode, "Superimposed");
    EXPECT_EQ(field(kMode), 14);
    EXPECT_TRUE(ui().lines->isEnabled());
    choose(ui().testMode, "Gray");
    EXPECT_EQ(field(kMode), 5);
    EXPECT_FALSE(ui().lines->isEnabled());
    cameraSets(kMode, 12, "TestMode");
    EXPECT_EQ(ui().testMode->currentText(), "Checkerboard");
}

TEST_F(PatternDialogTest, TypedLinesKeepTheFirstBeforeTheSecond) {
    superimpose();
    EXPECT_EQ(field(kColumn1), 120);
    EXPECT_EQ(field(kColumn2), 360);
    const struct {
        VuSpinEdit* edit;
        const char* typed;
        const char* path;
        int64_t stored; // in the camera afterwards
        const char* shown;
    } cases[] = {
        {ui().x.first, "400", kColumn1, 120, "120"},  // beyond the second: undone
        {ui().x.second, "100", kColumn2, 360, "360"}, // before the first: undone
        {ui().x.first, "360", kColumn1, 360, "360"},  // on the second: fine
        {ui().x.first, "50", kColumn1, 50, "50"},     {ui().x.second, "648", kColumn2, 648, "648"},
        {ui().x.second, "649", kColumn2, 648, "648"}, // beyond the sensor
        {ui().y.first, "321", kRow1, 160, "160"},     {ui().y.second, "200", kRow2, 200, "200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Forget();
        const int64_t before = field(c.path);
        type(c.edit, c.typed);
        EXPECT_EQ(field(c.path), c.stored);
        EXPECT_EQ(c.edit->Text(), c.shown);
        if (c.stored == before) {
            EXPECT_TRUE(Writes({address(c.path)}).empty());
        }
    }
    // The slider and the distance follow the typed lines.
    EXPECT_EQ(ui().x.slider->Slider()->LowValue(), 50);
    EXPECT_EQ(ui().x.slider->Slider()->HighValue(), 648);
    EXPECT_EQ(ui().x.distance->text(), "599");
    EXPECT_EQ(ui().y.distance->text(), "41");
    // A spin step that would pass the other line is undone too.
    type(ui().y.second, "160");
    Forget();
    ui().y.first->stepBy(1);
    EXPECT_EQ(field(kRow1), 160);
    EXPECT_TRUE(Writes({address(kRow1)}).empty());
    ui().y.second->stepBy(1);
    EXPECT_EQ(field(kRow2), 161);
}

TEST_F(PatternDialogTest, DistancesInPixelsOrScaled) {
    const struct {
        int64_t first, second;
        std::optional<double> scale;
        const char* text;
        const char* unit;
    } cases[] = {
        {1, 10, std::nullopt, "10", "px"}, {120, 360, std::nullopt, "241", "px"},
        {7, 7, std::nullopt, "1", "px"},   {1, 10, 2500.0, "25.00", "mm"},
        {1, 10, 999.0, "9990.00", "µm"},   {1, 10, 1.25, "12.50", "µm"},
        {1, 10, 1000.0, "10.00", "mm"},    {1, 4, 1000000.0, "4.00", "m"},
        {1, 10, 2500000.0, "25.00", "m"},
    };
    for (const auto& c : cases) {
        auto [text, unit] = CDlgPattern::DistanceText(c.first, c.second, c.scale);
        EXPECT_EQ(text, c.text) << c.first << ".." << c.second;
        EXPECT_EQ(unit, QString::fromUtf8(c.unit));
    }
    // Through the dialog: 2500 µm per pixel, columns 1 and 10.
    superimpose();
    type(ui().x.first, "1");
    type(ui().x.second, "10");
    ui().scaleEdit->setText("2500");
    ui().scale->click();
    EXPECT_EQ(ui().x.distance->text(), "25.00");
    EXPECT_EQ(ui().x.unit->text(), "mm");
    ui().scale->click();
    EXPECT_EQ(ui().x.distance->text(), "10");
    EXPECT_EQ(ui().x.unit->text(), "px");
}

// Positions beyond what the camera reports are put back when the dialog
// reads them, and the corrections written: a second one to the maximum, a
// first one to the minimum.
TEST_F(PatternDialogTest, RangesComeFromTheCameraAndPositionsBeyondAreCorrected) {
    EXPECT_EQ(ui().x.first->Maximum(), 648);
    EXPECT_EQ(ui().x.slider->Slider()->Maximum(), 648);
    EXPECT_EQ(ui().y.second->Maximum(), 488);
    EXPECT_EQ(ui().y.slider->Slider()->Minimum(), 1);
    EXPECT_EQ(ui().preview->SensorSize(), QSize(648, 488));
    setField(kColumn1, 700);
    setField(kColumn2, 900);
    setField(kRow2, 500);
    Forget();
    dlg().InitControls();
    EXPECT_EQ(field(kColumn1), 1);
    EXPECT_EQ(field(kColumn2), 648);
    EXPECT_EQ(field(kRow1), 160);
    EXPECT_EQ(field(kRow2), 488);
    // The first correction before the second: the camera never holds the first beyond the second.
    EXPECT_EQ(Writes({address(kColumn1), address(kColumn2), address(kRow1), address(kRow2)}),
              (std::vector<test::WireWrite>{
                  {address(kColumn1), 1}, {address(kColumn2), 648}, {address(kRow2), 488}}));
    EXPECT_EQ(ui().x.first->Text(), "1");
    EXPECT_EQ(ui().x.second->Text(), "648");
}

// At the fast speed the camera's line is shorter (644 columns): the range
// follows and a column beyond is corrected, whether the dialog hears the new
// limits from another reader or reads them at the main window's refresh.
TEST_F(PatternDialogTest, ColumnRangeFollowsTheCameraSpeed) {
    for (const bool atRefresh : {false, true}) {
        SCOPED_TRACE(atRefresh ? "read at the refresh" : "heard");
        start(0);
        type(ui().x.second, "646");
        ASSERT_EQ(field(kColumn2), 646);
        if (atRefresh) {
            setField("Cam_Nom_Speed", 1);
            w->OnTimer(kTimerRefresh);
        } else {
            cameraSets("Cam_Nom_Speed", 1, "LVAL_MinMax");
        }
        EXPECT_EQ(field(kColumn2), 644);
        EXPECT_EQ(ui().x.second->Maximum(), 644);
        EXPECT_EQ(ui().x.slider->Slider()->Maximum(), 644);
        EXPECT_EQ(ui().x.second->Text(), "644");
        setField("Cam_Nom_Speed", 0);
    }
}

TEST_F(PatternDialogTest, DoubleSlidersWriteTheThumbsThatMovedOnRelease) {
    superimpose();
    dlg().show();
    QApplication::processEvents();
    VuDoubleSlider* s = ui().x.slider->Slider();
    const auto centre = [s](VuDoubleSlider::Thumb t) { return s->ThumbRect(t).center(); };
    const int along = s->TrackLength();
    const auto px = [&](int columns) { return columns * along / 647; }; // pixels for a number of columns

    // The high thumb alone: only the second column is written, when released.
    QTest::mousePress(s, Qt::LeftButton, {}, centre(VuDoubleSlider::High));
    QTest::mouseMove(s, centre(VuDoubleSlider::High) + QPoint(px(100), 0));
    EXPECT_TRUE(Writes({address(kColumn1), address(kColumn2)}).empty()); // not while moving
    EXPECT_EQ(ui().x.second->Value(), std::llround(s->HighValue()));     // the edit follows
    QTest::mouseRelease(s, Qt::LeftButton, {}, centre(VuDoubleSlider::High));
    EXPECT_EQ(field(kColumn2), std::llround(s->HighValue()));
    EXPECT_GT(field(kColumn2), 400);
    const auto writes = Writes({address(kColumn1), address(kColumn2)});
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, address(kColumn2));

    // A click between the thumbs (on the bar, not moved) writes nothing.
    Forget();
    const QPoint middle = (centre(VuDoubleSlider::Low) + centre(VuDoubleSlider::High)) / 2;
    QTest::mouseClick(s, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(Writes({address(kColumn1), address(kColumn2)}).empty());

    // The bar dragged to the right: both written, the second first so that the
    // first never lies beyond it in the camera.
    type(ui().x.second, "200");
    Forget();
    const int64_t width = field(kColumn2) - field(kColumn1);
    const QPoint bar = (centre(VuDoubleSlider::Low) + centre(VuDoubleSlider::High)) / 2;
    QTest::mousePress(s, Qt::LeftButton, {}, bar);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(s, bar + QPoint(px(30 * step), 0)); // as a hand moves
    EXPECT_TRUE(s->BandDrag());
    QTest::mouseRelease(s, Qt::LeftButton, {}, bar + QPoint(px(300), 0));
    EXPECT_GT(field(kColumn1), 200);
    EXPECT_EQ(field(kColumn2) - field(kColumn1), width);
    const auto band = Writes({address(kColumn1), address(kColumn2)});
    ASSERT_EQ(band.size(), 2u);
    EXPECT_EQ(band[0].address, address(kColumn2));
    EXPECT_EQ(ui().x.first->Value(), field(kColumn1));

    // The keys move the focused thumb and write at once.
    Forget();
    const int64_t row1 = field(kRow1);
    ui().y.slider->Slider()->SetFocusedThumb(VuDoubleSlider::Low);
    QTest::keyClick(ui().y.slider->Slider(), Qt::Key_Up);
    EXPECT_EQ(field(kRow1), row1 + 1);
    EXPECT_EQ(ui().y.first->Text(), QString::number(row1 + 1));
}

TEST_F(PatternDialogTest, PreviewMarksTheLinesWhereTheCameraDrawsThem) {
    superimpose();
    // position x preview size / sensor size, on the 648 x 488 sensor.
    EXPECT_EQ(ui().preview->ColumnMarkers(), (std::pair{120 * 240 / 648, 360 * 240 / 648}));
    EXPECT_EQ(ui().preview->RowMarkers(), (std::pair{160 * 180 / 488, 320 * 180 / 488}));
    type(ui().y.first, "488");
    type(ui().y.second, "488");
    type(ui().y.first, "1");
    EXPECT_EQ(ui().preview->RowMarkers(), (std::pair{0, 180}));
    ui().brightness.slider->setValue(0);
    EXPECT_EQ(field("PreProcessRegs/LineBrightness"), 0);
    type(ui().brightness.edit, "5000");
    EXPECT_EQ(field("PreProcessRegs/LineBrightness"), 0);
    ASSERT_FALSE(op.Log().empty());
    EXPECT_NE(op.Log().back().text.find("between 0 and 4095"), std::string::npos);
}

TEST_F(PatternDialogTest, OverlaysOnlyForTheSdiSeries) {
    // Not the SDI series: hidden and never read.
    EXPECT_FALSE(ui().overlays->isVisibleTo(&dlg()));
    const auto reads = dlg().ReadList();
    EXPECT_EQ(std::find(reads.begin(), reads.end(), "Overlay_Reg"), reads.end());

    start(2);
    EXPECT_TRUE(ui().overlays->isVisibleTo(&dlg()));
    const struct {
        QCheckBox* box;
        int64_t stored;
    } clicks[] = {
        {ui().smpte, 16}, {ui().yHist, 17}, {ui().fieldMark, 25}, {ui().smpte, 9}, {ui().frameNum, 13}};
    for (const auto& c : clicks) {
        c.box->click();
        EXPECT_EQ(field("Overlay_Reg"), c.stored) << c.box->text().toStdString();
    }
    cameraSets("Overlay_Reg", 2, "Overlay_Reg");
    EXPECT_TRUE(ui().rgbHist->isChecked());
    EXPECT_FALSE(ui().frameNum->isChecked());

    // A refused write leaves the checks as they were.
    bank().PortFaults(2).readOnlyAddress = address("Overlay_Reg");
    ui().yHist->click();
    EXPECT_EQ(field("Overlay_Reg"), 2);
    EXPECT_FALSE(ui().yHist->isChecked());
    EXPECT_TRUE(ui().rgbHist->isChecked());
    bank().PortFaults(2).readOnlyAddress = -1;
    ui().yHist->click();
    EXPECT_EQ(field("Overlay_Reg"), 3);
}

TEST_F(PatternDialogTest, PingShowsTheAnswerForAWhile) {
    const QString idle = dlg().PingIcon();
    ui().ping->click();
    EXPECT_NE(dlg().PingIcon(), idle); // busy until the read
    QTRY_COMPARE_WITH_TIMEOUT(ui().pingText->text(), QString("OK"), 10000);
    EXPECT_EQ(dlg().PingIcon(), ":/icons/link_ok.svg");
    QTRY_COMPARE_WITH_TIMEOUT(ui().pingText->text(), QString(), 10000);
    EXPECT_EQ(dlg().PingIcon(), idle);

    // No answer: "Err", still shown after the time an answer would be.
    bank().PortFaults(0).silent = true;
    ui().ping->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui().pingText->text(), QString("Err"), 20000);
    bank().PortFaults(0).silent = false;
    EXPECT_EQ(dlg().PingIcon(), ":/icons/link_off.svg");
    QTest::qWait(2500);
    EXPECT_EQ(ui().pingText->text(), "Err");
    QTRY_COMPARE_WITH_TIMEOUT(ui().pingText->text(), QString(), 10000);
    EXPECT_EQ(dlg().PingIcon(), idle);
}

TEST_F(PatternDialogTest, TheMainWindowBuildsItForBothSeries) {
    EXPECT_EQ(dlg().ClassName(), "CDlgPattern");
    EXPECT_EQ(dlg().windowTitle(), "Test Image");
    // The double sliders follow the brightness in the keyboard order, before the edits.
    const auto nextStop = [](QWidget* from) {
        QWidget* x = from->nextInFocusChain();
        while (x != from && !(x->focusPolicy() & Qt::TabFocus)) x = x->nextInFocusChain();
        return x;
    };
    EXPECT_EQ(nextStop(ui().brightness.slider), ui().x.slider->Slider());
    EXPECT_EQ(nextStop(ui().x.slider->Slider()), ui().y.slider->Slider());
    EXPECT_EQ(nextStop(ui().y.slider->Slider()), ui().x.first);
    start(2);
    EXPECT_EQ(dlg().ClassName(), "CDlgPattern");
    EXPECT_EQ(ui().testMode->count(), 10);
    EXPECT_EQ(status(), "[Off]");
}
