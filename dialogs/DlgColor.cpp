/*
 * Builds the Color dialog from its designer form and binds the white balance mode list, three
 * manual coefficients, three gains and three offsets to camera parameters by name, with buttons
 * that write raw unity or zero counts. Enable rules allow the coefficients only in Manual mode on
 * a colour camera, and the gains and offsets only on a colour camera that is SDI or has depth 4
 * with one analog gain channel. Showing the dialog, choosing a mode or clicking Analyze runs
 * startReadBack or OnWhiteBalanceTick. These read the camera's coefficients into text labels and
 * count down the white balance timer.
 */
#include "dialogs/DlgColor.h"

#include "controls/NumericControl.h"
#include "ui_DlgColor.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace tessel {

namespace {
constexpr int kColorId = 1010;
constexpr int kReadBackStartMs = 200;
constexpr int kOnceReadBacks = 5;
constexpr int kReadBackEndless = -1;
constexpr int64_t kDepthRgb = 4; // "3x8 RGB"
// These are raw counts: 1024 is gain 1.0 under kGain's 1/1024 scale, 512 is offset 0 under
// kOffset's base of 512, and 255 is a coefficient written as it is.
constexpr int64_t kUnityGain = 1024;
constexpr int64_t kZeroOffset = 512;
constexpr int64_t kUnityCoef = 255;

// Each name table is indexed red, green, blue, in step with the Ui arrays.
const char* const kCoefNames[] = {"WB_RED", "WB_GREEN", "WB_BLUE"};
const char* const kGainNames[] = {"WB_Red_Gain_Manual", "WB_Green_Gain_Manual", "WB_Blue_Gain_Manual"};
const char* const kOffsetNames[] = {"WB_Red_Offset_Manual", "WB_Green_Offset_Manual",
                                    "WB_Blue_Offset_Manual"};
// Shown when the camera does not answer a gain read: three decimals tell them apart.
constexpr double kUnreadGain[] = {1.234567, 2.34567, 3.456789};

// Gains are counts of 1/1024 (12 bits), offsets counts above 512 (10 bits),
// coefficients plain counts (12 bits).
// A typed value writes the count below it.
constexpr auto kBelow = ParamScaled::Count::Truncated;
// Example: a typed 1.5 writes 1536 counts, and 1.0009 truncates to 1024; the maximum 4095/1024 is
// the 12-bit top count.
const ParamScaled::Setup kGain{.min = 0.0,
                               .max = 4095.0 / 1024.0,
                               .steps = 4095,
                               .integer = false,
                               .scale = VuLinearScale(0.0, 1024.0),
                               .format = "%.3f",
                               .count = kBelow};
// Example: the range -512 to 511 covers counts 0 to 1023.
const ParamScaled::Setup kOffset{.min = -512.0,
                                 .max = 511.0,
                                 .steps = 1023,
                                 .integer = true,
                                 .scale = VuLinearScale(512.0, 1.0),
                                 .count = kBelow};
const ParamScaled::Setup kCoef{.min = 0.0,
                               .max = 4095.0,
                               .steps = 4095,
                               .integer = true,
                               .scale = VuLinearScale(0.0, 1.0),
                               .count = kBelow};
} // namespace

CDlgColor::CDlgColor(const DialogEnv& env, QWidget* parent)
    : COptionDialog(env, "CDlgColor", kColorId, parent) {
    ::Ui::CDlgColorForm form;
    form.setupUi(this);
    m_ui = {form.mode,
            form.analyze,
            {form.redCoef, form.greenCoef, form.blueCoef},
            {form.redManual, form.greenManual, form.blueManual},
            {form.redManualUnity, form.greenManualUnity, form.blueManualUnity},
            {form.redGain, form.greenGain, form.blueGain},
            {form.redOffset, form.greenOffset, form.blueOffset},
            form.gainUnity,
            {form.redZero, form.greenZero, form.blueZero}};
    const Ui& u = m_ui;

    // The depth decides about the gains; the SDI series is always "3x8 RGB".
    ParamWatch* depth = Watch("Depth");
    // Depth is omitted for the SDI series; manualGains below then passes on IsSdi() without
    // testing the depth.
    OmitWhen({depth}, [this] { return IsSdi(); });
    ParamWatch* channels = Watch("AnalogGainCnt");
    m_mode = Bind<ParamList>("WhiteBalance", u.mode, ParamList::Writes::Index);
    m_mode->RestoreOnRefusal(); // the read-back follows the mode the camera took
    std::array<ParamScaled*, 3> gain{}, offset{};
    for (size_t i = 0; i < 3; ++i) {
        m_coef[i] = Bind<ParamScaled>(kCoefNames[i], u.coef[i], kCoef);
        // Values shown on a failed read: 0 for coefficients, the distinct kUnreadGain values for
        // gains, and -512, the offset minimum, for offsets.
        m_coef[i]->FallbackWhenUnread(0.0);
        gain[i] = Bind<ParamScaled>(kGainNames[i], u.gain[i], kGain);
        gain[i]->FallbackWhenUnread(kUnreadGain[i]);
        offset[i] = Bind<ParamScaled>(kOffsetNames[i], u.offset[i], kOffset);
        offset[i]->FallbackWhenUnread(-512.0);
        ParamScaled* coef = m_coef[i];
        ParamScaled* off = offset[i];
        // The buttons write raw counts, 255 for a coefficient and 512 for an offset; the lambdas
        // copy the pointers because the loop locals end with each pass.
        connect(u.coefUnity[i], &QPushButton::clicked, this, [coef] { coef->Write(kUnityCoef); });
        connect(u.offsetZero[i], &QPushButton::clicked, this, [off] { off->Write(kZeroOffset); });
    }
    // The lambda copies the gain array of three pointers, since the local array ends with the
    // constructor; one click writes 1024 to all three.
    connect(u.gainUnity, &QPushButton::clicked, this, [gain] {
        for (ParamScaled* g : gain) g->Write(kUnityGain);
    });
    // After the list's own write (connected first).
    connect(u.mode, qOverload<int>(&QComboBox::activated), this, [this] { modeChosen(); });
    connect(u.analyze, &QPushButton::clicked, this, [this] { analyze(); });

    auto colour = [this] { return Camera().colour; };
    EnableWhen(m_mode, colour);
    EnableWhen({u.analyze}, colour);
    // Example: a colour camera with Depth 4 and AnalogGainCnt 1 enables the gains and offsets;
    // with two channels they stay disabled unless the camera is SDI.
    auto manualGains = [this, colour, depth, channels] {
        return colour() && (IsSdi() || (depth->Is(kDepthRgb) && channels->Is(1)));
    };
    for (size_t i = 0; i < 3; ++i) {
        EnableWhen(gain[i], manualGains);
        EnableWhen(offset[i], manualGains);
        EnableWhen({u.offsetZero[i]}, manualGains);
        EnableWhen(m_coef[i], [this, colour] { return colour() && m_mode->Is(kWbManual); });
        EnableWhen({u.coefUnity[i]}, [this, colour] { return colour() && m_mode->Is(kWbManual); });
    }
    EnableWhen({u.gainUnity}, manualGains);
    // The status is the mode combo's current text, or "Not Def" while nothing is selected (index
    // -1).
    Status([this] {
        const int i = m_ui.mode->currentIndex();
        return i < 0 ? QStringLiteral("Not Def") : m_ui.mode->itemText(i);
    });
}

void CDlgColor::AfterShow() {
    // On show the timer is started at 200 ms rather than restarting all host timers as a mode
    // choice does.
    startReadBack(m_mode->Value(), false);
}

void CDlgColor::readBack() {
    for (size_t i = 0; i < 3; ++i) {
        // A coefficient that fails to read keeps its previous label text.
        const std::optional<int64_t> v = m_coef[i]->Read();
        if (v) m_ui.coefText[i]->setText(QStringLiteral("=%1").arg(*v));
    }
}

void CDlgColor::OnWhiteBalanceTick() {
    readBack();
    // Auto's -1 never decrements or reaches 0, so only Once, Off and Manual end the timer. Example
    // for Once: startReadBack sets 5 and its immediate tick makes it 4, then four timer ticks
    // bring it to 0 and kill the timer, five read-backs in all.
    if (m_countdown > 0) --m_countdown;
    if (m_countdown == 0 && Env().host) Env().host->KillTimer(kTimerWhiteBalance);
}

void CDlgColor::modeChosen() {
    startReadBack(m_mode->Value(), true);
}

void CDlgColor::startReadBack(int64_t mode, bool restart) {
    // Once reads back a few times, Auto until another mode is chosen; the
    // first read-back is at once.
    const bool running = mode == kWbOnce || mode == kWbAuto;
    // Off, Manual and Analyze give 0, Once gives 5 and Auto gives -1.
    m_countdown = !running ? 0 : mode == kWbOnce ? kOnceReadBacks : kReadBackEndless;
    // Only Once and Auto start a timer; any other mode just gets the single tick below, which
    // kills the timer at once.
    if (running && Env().host) {
        if (restart)
            Env().host->RestartTimers(); // the polling period
        else
            Env().host->StartTimer(kTimerWhiteBalance, kReadBackStartMs);
    }
    // The first read-back is immediate, and this tick also applies the new countdown.
    OnWhiteBalanceTick();
}

void CDlgColor::analyze() {
    const int64_t mode = m_mode->Value();
    // Writes Analyze, reads back once, then writes the earlier mode again; the tick also applies
    // the current countdown, so with Off or Manual it kills the timer.
    m_mode->Write(kWbAnalyze);
    OnWhiteBalanceTick();
    m_mode->Write(mode);
}

} // namespace tessel
