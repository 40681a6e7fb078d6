// The Data Output dialog on the simulated camera through the main window: the
// lists and the values they write, the taps limited to the video channels, the
// format list that follows the taps, the line and pixel sizes from the camera's
// valid sizes, the two diagrams, the correction switches the camera refuses,
// and the compact layout of the SDI series.
#include "dialogs/DlgSettings.h"
#include "dialogs/OutputBits.h"
#include "dialogs/TapReconstr.h"
#include "sim/SimCamera.h"
#include "tests/gui/ExposureTriggerFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <set>

using namespace tessel;

namespace {

constexpr uint16_t kTapModeAddress = 0x0108, kFormatAddress = 0x010C;

QStringList itemsOf(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

class SettingsDialogTest : public test::DialogOnCamera {
protected:
    void SetUp() override {
        DialogOnCamera::SetUp();
        bank().Apply("ports = 4; port 3 = wide");
    }
    CDlgSettings& dlg() { return dialog<CDlgSettings>(DialogId::Settings); }
    const CDlgSettings::Ui& ui() { return dlg().Widgets(); }
    QString status() { return w->Button(1005)->StatusText(); }
    // The program learns of a new channel count (the video amplifier's).
    void channels(int n) { ASSERT_EQ(w->Link().SetParamInt("AnalogGainCnt", n, true), 0); }
    // The camera reports a value without a register behind it changing.
    void reported(const char* name, int64_t value) {
        _KivStParam p;
        ASSERT_EQ(w->Link().GetParamData(name, &p), 0);
        p.value.i = value;
        dlg().OnParamChanged(p);
    }
};

} // namespace

TEST_F(SettingsDialogTest, ListsWriteTheirIndexOrTheirId) {
    start(0);
    EXPECT_EQ(dlg().windowTitle(), "Data Output");
    chooseEach({
        {ui().speed, "Fast", "Cam_Nom_Speed", 1},
        {ui().depth, "12 bits", "PreProcessRegs/Depth", 2},
        {ui().shift, "3x Bright", "DataShift", 3}, // by id: the list starts at -7
        {ui().shift, "2x Dark", "DataShift", -2},
        {ui().format, "1X-2YE (Top/Bottom)", "DataFormat", 2},
        {ui().lines, "488 lines", "FVAL_Sel", 1},
        {ui().pixels, "640 pix", "LVAL_Sel", 0},
        {ui().image, "Negative", "Negative", 1},
        {ui().dpcList, "Dynamic", "PreProcessRegs/DPC", 2},
        {ui().hpcList, "Static+Dynamic", "PreProcessRegs/HPC", 3},
        {ui().taps, "Single", "Tap_Mode", 0},
    });
    ui().hMirror->click();
    EXPECT_EQ(field("H_Mirror"), 1);
}

TEST_F(SettingsDialogTest, CameraChangesAreShown) {
    start(0);
    expectShown({
        {"DataShift", -5, "Shift", [&] { return ui().shift->currentText() == "5x Dark"; }},
        {"PreProcessRegs/Depth", 3, "Depth", [&] { return ui().depth->currentText() == "14 bits"; }},
        {"DataFormat", 1, "Format", [&] { return ui().format->currentText() == "2XE-1Y (Left/Right)"; }},
        {"FVAL_Sel", 1, "FVAL_SEL", [&] { return ui().lines->currentIndex() == 1; }},
        {"PreProcessRegs/FFC", 1, "FFC", [&] { return ui().ffc->isChecked(); }},
    });
    // A format the taps do not offer selects nothing (and is not corrected
    // until the taps change).
    cameraSets("DataFormat", 3, "Format");
    EXPECT_EQ(ui().format->currentIndex(), -1);
}

TEST_F(SettingsDialogTest, TapsAreLimitedToTheVideoChannels) {
    start(0);
    // The camera stores quad taps with a format that quad and single share.
    cameraSets("Tap_Mode", 2, "TapMode");
    const struct {
        int channels;
        QStringList taps;
        QString shown;
    } cases[] = {
        {2, {"Single", "Dual"}, "Single"}, // a stored quad shows as the first entry
        {1, {"Single"}, "Single"},
        {4, {"Single", "Dual", "Quad"}, "Quad"},
    };
    Forget();
    for (const auto& c : cases) {
        channels(c.channels);
        EXPECT_EQ(itemsOf(ui().taps), c.taps) << c.channels;
        EXPECT_EQ(ui().taps->currentText(), c.shown) << c.channels;
    }
    EXPECT_EQ(Writes({kTapModeAddress}), std::vector<test::WireWrite>{}) << "showing writes nothing";
    EXPECT_EQ(field("Tap_Mode"), 2);
    EXPECT_EQ(itemsOf(ui().format).size(), 3) << "quad formats";
    channels(2);
    EXPECT_EQ(itemsOf(ui().format), QStringList{"1X-1Y"}) << "the formats of the taps shown";

    // In the digital domain the digital channel count counts.
    ASSERT_EQ(w->Link().SetParamInt("DigitalGainCnt", 1, true), 0);
    ASSERT_EQ(w->Link().SetParamInt("VidAmp_Domain", 1, true), 0);
    EXPECT_EQ(dlg().VideoChannels(), 1);
    EXPECT_EQ(itemsOf(ui().taps), QStringList{"Single"});
}

TEST_F(SettingsDialogTest, FormatsFollowTheTapsAndAnUnofferedFormatIsReplaced) {
    start(3); // four taps
    channels(4);
    choose(ui().taps, "Quad");
    EXPECT_EQ(itemsOf(ui().format),
              (QStringList{"1X4-1Y (Interleaved)", "2X2E-1Y (Left/Right)", "2XE-2YE (Quadrants)"}));
    choose(ui().format, "2XE-2YE (Quadrants)");
    ASSERT_EQ(field("DataFormat"), 3);

    Forget();
    choose(ui().taps, "Single");
    EXPECT_EQ(itemsOf(ui().format), QStringList{"1X-1Y"});
    EXPECT_EQ(ui().format->currentText(), "1X-1Y");
    EXPECT_EQ(Writes({kTapModeAddress, kFormatAddress}),
              (std::vector<test::WireWrite>{{kTapModeAddress, 0}, {kFormatAddress, 0}}));

    // A format that the new taps also offer is kept.
    choose(ui().taps, "Dual");
    Forget();
    choose(ui().format, "2XE-1Y (Left/Right)");
    choose(ui().taps, "Quad");
    EXPECT_EQ(ui().format->currentText(), "2X2E-1Y (Left/Right)");
    EXPECT_EQ(Writes({kFormatAddress}), (std::vector<test::WireWrite>{{kFormatAddress, 1}}));
}

TEST_F(SettingsDialogTest, LinesAndPixelsComeFromTheValidSizes) {
    start(0);
    EXPECT_EQ(itemsOf(ui().lines), (QStringList{"480 lines", "488 lines"}));
    EXPECT_EQ(itemsOf(ui().pixels), (QStringList{"640 pix", "648 pix"}));
    reported("FVAL_MinMax", 960 << 16 | 480);
    EXPECT_EQ(itemsOf(ui().lines), (QStringList{"480 lines", "960 lines"}));

    // The full line is shorter at the fast speed: the main window's refresh
    // after the change reads it again and keeps the selection.
    choose(ui().pixels, "648 pix");
    choose(ui().speed, "Fast");
    QTRY_COMPARE_WITH_TIMEOUT(itemsOf(ui().pixels), (QStringList{"640 pix", "644 pix"}), 5000);
    EXPECT_EQ(ui().pixels->currentIndex(), 1);
    EXPECT_EQ(field("LVAL_Sel"), 1);
}

TEST_F(SettingsDialogTest, TheBitWindowFollowsDepthAndShift) {
    start(0);
    const struct {
        const char* depth;
        const char* shift;
        int bits, shiftShown, high, low;
    } cases[] = {
        {"8 bits", "Normal", 8, 0, 13, 6},
        {"8 bits", "3x Bright", 8, -3, 10, 3}, // the window moves 3 bits down
        {"14 bits", "3x Bright", 14, -3, 10, -3},
        {"10 bits", "2x Dark", 10, 2, 15, 6},
        {"12 bits", "Normal", 12, 0, 13, 2},
    };
    const COutputBits* bits = ui().bitDiagram;
    for (const auto& c : cases) {
        choose(ui().depth, c.depth);
        choose(ui().shift, c.shift);
        EXPECT_EQ(bits->BitCount(), c.bits) << c.depth << " " << c.shift;
        EXPECT_EQ(bits->Shift(), c.shiftShown) << c.depth << " " << c.shift;
        EXPECT_EQ(bits->HighBit(), c.high) << c.depth << " " << c.shift;
        EXPECT_EQ(bits->LowBit(), c.low) << c.depth << " " << c.shift;
    }
    EXPECT_EQ(bits->Summary(), "12 bits sent: D13 … D02");
    // The camera's shift moves it too.
    cameraSets("DataShift", 1, "Shift");
    EXPECT_EQ(bits->Shift(), -1);
}

TEST_F(SettingsDialogTest, TheTapDiagramFollowsTapsFormatAndDepth) {
    start(1); // colour: the RGB depth
    const CTapReconstr* d = ui().tapDiagram;
    const struct {
        const char* taps;
        const char* format;
        const char* depth;
        int format_, mode, speed, periodMs;
    } cases[] = {
        {"Dual", "1X2-1Y (Interleaved)", "10 bits", 0, 2, 1, 40}, // two taps interleaved: speed 1
        {"Dual", "2XE-1Y (Left/Right)", "10 bits", 1, 2, 2, 80},
        {"Dual", "1X-2YE (Top/Bottom)", "10 bits", 2, 0, 2, 80},
        {"Single", "1X-1Y", "8 bits", 0, 2, 1, 40},
        {"Single", "1X-1Y", "3x8 RGB", 7, 2, 3, 120},
    };
    for (const auto& c : cases) {
        choose(ui().taps, c.taps);
        choose(ui().format, c.format);
        choose(ui().depth, QString::fromUtf8(c.depth));
        EXPECT_EQ(d->Format(), c.format_) << c.format << " " << c.depth;
        EXPECT_EQ(d->Mode(), c.mode) << c.format << " " << c.depth;
        EXPECT_EQ(d->Speed(), c.speed) << c.format << " " << c.depth;
        EXPECT_EQ(d->PeriodMs(), c.periodMs) << c.format << " " << c.depth;
        EXPECT_TRUE(d->Running());
    }
    EXPECT_EQ(status(), "[Single:3x]");
    // The animation advances while the dialog is shown.
    dlg().show();
    QTRY_VERIFY_WITH_TIMEOUT(d->Clock() > 0, 5000);
    dlg().hide();
    const int stopped = d->Clock();
    QTest::qWait(300);
    EXPECT_EQ(d->Clock(), stopped);
}

TEST(TapReconstr, EveryPixelArrivesOnceOnItsTap) {
    // tap code, format → the taps of the first line and their clocks.
    const struct {
        int taps, format;
        std::vector<int> tapOfRow0, clockOfRow0;
        int clocks;
    } cases[] = {
        {0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7}, 32},
        {1, 0, {0, 1, 0, 1, 0, 1, 0, 1}, {0, 0, 1, 1, 2, 2, 3, 3}, 16},
        {1, 1, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 1, 2, 3, 3, 2, 1, 0}, 16},
        {1, 2, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7}, 16},
        {2, 1, {0, 1, 0, 1, 3, 2, 3, 2}, {0, 0, 1, 1, 1, 1, 0, 0}, 8},
        {2, 3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 1, 2, 3, 3, 2, 1, 0}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "taps " << c.taps << " format " << c.format);
        CTapReconstr d;
        d.SetTaps(c.taps, c.taps + 1);
        d.SetFormat(c.format);
        const std::vector<CTapReconstr::Arrival> order = d.Order();
        std::vector<int> taps, clocks;
        for (int x = 0; x < CTapReconstr::kColumns; ++x) {
            taps.push_back(order[x].tap);
            clocks.push_back(order[x].clock);
        }
        EXPECT_EQ(taps, c.tapOfRow0);
        EXPECT_EQ(clocks, c.clockOfRow0);
        // Each tap delivers one pixel per clock, every pixel exactly once.
        std::set<std::pair<int, int>> seen;
        int last = 0;
        for (const auto& a : order) {
            EXPECT_TRUE(seen.insert({a.tap, a.clock}).second);
            last = std::max(last, a.clock);
        }
        EXPECT_EQ(last + 1, c.clocks);
    }
}

TEST_F(SettingsDialogTest, ARefusedCorrectionSwitchRestoresItsBox) {
    const struct {
        int port;
        int readOnly; // the camera refuses this register
        bool enabled;
    } cases[] = {
        {0, -1, false},    // model index 2: no flat-field switch
        {1, 0x0128, true}, // the colour camera refuses the write
        {2, -1, true},     // the SDI camera has no flat-field correction
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        start(c.port);
        EXPECT_EQ(ui().ffc->isEnabled(), c.enabled);
        EXPECT_EQ(ui().ffcList->isEnabled(), c.enabled);
        if (!c.enabled) continue;
        camera().GetFaults().readOnlyAddress = c.readOnly;
        ui().ffc->click();
        EXPECT_FALSE(ui().ffc->isChecked());
        EXPECT_EQ(field("PreProcessRegs/FFC"), 0);
        camera().GetFaults().readOnlyAddress = -1;
    }
    // Accepted, it stays.
    ui().dpc->click();
    EXPECT_TRUE(ui().dpc->isChecked());
    EXPECT_EQ(field("PreProcessRegs/DPC"), 1);
}

TEST_F(SettingsDialogTest, TheSdiSeriesShowsTheCorrectionsAndItsFormat) {
    start(2);
    EXPECT_TRUE(dlg().IsSdi());
    ASSERT_NE(w->Button(1005), nullptr);
    for (QWidget* hidden : std::initializer_list<QWidget*>{ui().outputBox, ui().bitsBox, ui().imageBox,
                                                           ui().dpcList, ui().hpcList})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    for (QWidget* shown :
         std::initializer_list<QWidget*>{ui().correctionsBox, ui().sdiBox, ui().dpc, ui().hpc})
        EXPECT_FALSE(shown->isHidden()) << shown->objectName().toStdString();
    EXPECT_EQ(dlg().ReadList(),
              (std::vector<std::string>{"LUT", "LUT_ENABLE", "FFC", "DPC", "HPC", "SDI_Format_Sel"}));
    EXPECT_EQ(status(), "[23.98p]");

    ui().sdi[6]->click();
    EXPECT_EQ(field("SDI_Format_Sel"), 6);
    EXPECT_EQ(status(), "[59.94i]");
    cameraSets("SDI_Format_Sel", 2, "SDI_Format_Sel");
    EXPECT_TRUE(ui().sdi[2]->isChecked());
    EXPECT_EQ(status(), "[25p]");
    // The standard lists are neither read nor written.
    EXPECT_EQ(Writes({kTapModeAddress, kFormatAddress}), std::vector<test::WireWrite>{});
}

TEST_F(SettingsDialogTest, TheStandardLayoutAndItsStatus) {
    start(0);
    // The main window builds it with its button, in both series.
    ASSERT_NE(w->Button(1005), nullptr);
    EXPECT_EQ(dlg().Button(), w->Button(1005));
    EXPECT_FALSE(dlg().IsSdi());
    EXPECT_TRUE(ui().sdiBox->isHidden());
    for (QWidget* hidden : std::initializer_list<QWidget*>{ui().dpc, ui().hpc, ui().lutEnable, ui().lut})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_EQ(status(), "[Dual:10]");
    choose(ui().taps, "Single");
    choose(ui().depth, "12 bits");
    EXPECT_EQ(status(), "[Single:12]");
    EXPECT_EQ(dlg().ReadList().front(), "VidAmp_Domain");
    const std::vector<std::string> reads = dlg().ReadList();
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "SDI_Format_Sel"), 0);
}

TEST_F(SettingsDialogTest, ADocumentWithoutTheFormatsOfATapCountLeavesTheListEmpty) {
    start(3);
    channels(4);
    std::string xml(sim::BuiltInCamDef(170));
    const size_t from = xml.find("<Tap_4>"), to = xml.find("</Tap_4>");
    ASSERT_NE(to, std::string::npos);
    xml.erase(from, to + std::string_view("</Tap_4>").size() - from);
    DialogEnv env;
    env.storage = &w->Link();
    env.connected = [this] { return w->Link().IsConnected(); };
    env.op = &op;
    CDlgSettings d(env, nullptr);
    d.SetCameraDefinition(CamDefDocument::LoadText(xml, "without Tap_4", op));
    d.InitControls();
    EXPECT_EQ(d.Widgets().format->count(), 3) << "dual formats";

    Forget();
    choose(d.Widgets().taps, "Quad");
    EXPECT_EQ(field("Tap_Mode"), 2);
    EXPECT_EQ(d.Widgets().format->count(), 0);
    EXPECT_EQ(Writes({kFormatAddress}), std::vector<test::WireWrite>{});
}

TEST_F(SettingsDialogTest, EveryValueControlIsNamed) {
    for (int port : {0, 2}) {
        start(port);
        for (QComboBox* combo : dlg().findChildren<QComboBox*>()) {
            bool named = !combo->accessibleName().isEmpty();
            for (QLabel* label : dlg().findChildren<QLabel*>())
                named |= label->buddy() == combo && !label->text().isEmpty();
            EXPECT_TRUE(named) << port << " " << combo->objectName().toStdString();
        }
    }
}
