/*
 * Builds the Video Amp dialog from an analog panel (gain and offset of two taps) and a digital
 * panel (one gain and offset), then binds each widget to a camera parameter through the base
 * dialog's Bind, Watch, OmitWhen and EnableWhen. The analog panel gets its four bindings through
 * Attach, which also wires the link boxes so one tap tracks the other at a fixed difference.
 * Choosing a tap balance mode calls StartTapBalance. For Auto and Once that starts a 100 ms timer
 * whose ticks call RefreshValues, which rereads the values and writes the camera's balanced gain
 * into tap 2. Once stops when the frame counter reaches its target.
 */
#include "dialogs/DlgVidAmpl2.h"

#include "controls/NumericControl.h"
#include "ui_DlgAnalogDomain.h"
#include "ui_DlgDigitalDomain.h"
#include "ui_DlgVidAmpl2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

namespace tessel {

namespace {
// Control id given to COptionDialog, which passes it to the host's OnDialogClosed when the window
// closes.
constexpr int kVidAmpId = 1001;
// TargetFrameOf subtracts this from a target above it rather than taking it modulo 65536.
constexpr int64_t kFrameCounterWrap = 65535;
constexpr uint32_t kStyle = VuNumericControl::DropDown;

// Both taps bind with the same setup, so tap 1 and tap 2 of each analog value always share one
// range and scale.
const ParamScaled::Setup kAnalogGain{0.0, 36.0, 1023, false, kAnalogGainScale, true};
const ParamScaled::Setup kAnalogOffset{0.0, 1023.0, 1023, true, VuNoneScale(), true};
const ParamScaled::Setup kDigitalGain{1.0, 3.0, 20, false, kDigitalGainScale};
const ParamScaled::Setup kDigitalOffset{-512.0, 511.0, 1023, true, kDigitalOffsetScale};

// Every numeric control on both panels gets the drop-down style; only the format differs, one
// decimal for gains and whole numbers for offsets.
void prepare(VuNumericControl* control, const char* format) {
    control->SetStyle(kStyle);
    control->SetFormat(format);
}
} // namespace

// ---- analog panel

CDlgAnalogDomain::CDlgAnalogDomain(QWidget* parent) : QWidget(parent) {
    ::Ui::CDlgAnalogDomainForm form;
    form.setupUi(this);
    m_ui = {form.gain1, form.gain2, form.offset1, form.offset2, form.linkGain, form.linkOffset};
    for (VuNumericControl* g : {m_ui.gain1, m_ui.gain2}) prepare(g, "%.1f");
    for (VuNumericControl* o : {m_ui.offset1, m_ui.offset2}) prepare(o, "%.0f");
    m_refresh.setInterval(kRefreshMs);
    // A tick refreshes only once Attach has set the dialog; a dialog with no busy callback counts
    // as not busy.
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        // Not while the connection is in use: the next tick tries again.
        if (m_dialog && !(m_dialog->Env().busy && m_dialog->Env().busy())) RefreshValues();
    });
}

// Must run before any refresh does anything: RefreshValues returns at once while m_values.gain1 is
// still null.
void CDlgAnalogDomain::Attach(COptionDialog& dialog, Values values) {
    m_dialog = &dialog;
    m_values = values;
    link(values.gain1, values.gain2, m_ui.linkGain, m_gainDifference);
    link(values.offset1, values.offset2, m_ui.linkOffset, m_offsetDifference);
}

// Tap 2 = tap 1 + difference (shown units) while the box is checked and
// offered (not with one tap, nor while the balance sets tap 2): tap 2 follows
// every intermediate value, and a finished change writes both.
void CDlgAnalogDomain::link(ParamScaled* a, ParamScaled* b, QCheckBox* box, double& difference) {
    connect(box, &QCheckBox::clicked, this, [a, b, &difference](bool on) {
        // The difference is taken when the box is checked, e.g. tap 1 at 10.0 dB and tap 2 at 12.5
        // dB give 2.5; unchecking keeps the old figure until the next check.
        if (on) difference = b->Shown() - a->Shown();
    });
    // `to` = `from` + sign x difference.
    auto linked = [box] { return box->isChecked() && box->isEnabled(); };
    // Tap 2 following tap 1 adds the difference, tap 1 following tap 2 subtracts it: with 2.5,
    // moving tap 2 to 15.0 shows tap 1 at 12.5.
    auto follow = [=, &difference](ParamScaled* from, ParamScaled* to, double sign) {
        auto shownFor = [=, &difference](int64_t count) { return from->ShownOf(count) + sign * difference; };
        // While a value is still moving only the partner's display changes; nothing is written to
        // the camera until onCommitted.
        from->onMoving = [=](int64_t count) {
            if (linked()) to->DisplayShown(shownFor(count));
        };
        from->onCommitted = [=](int64_t count) {
            if (!linked()) return;
            to->DisplayShown(shownFor(count));
            to->Write(to->Value());
        };
    };
    follow(a, b, 1.0);
    follow(b, a, -1.0);
}

int64_t CDlgAnalogDomain::TargetFrameOf(int64_t frame) {
    const int64_t target = frame + kOnceFrames;
    // Example: frame 65520 + 35 = 65555, above the wrap, gives 20; frame 100 gives 135.
    return target > kFrameCounterWrap ? target - kFrameCounterWrap : target;
}

bool CDlgAnalogDomain::FrameReached(int64_t start, int64_t target, int64_t now) {
    constexpr int64_t kCounter = 0x10000;
    // The double modulo keeps the distance non-negative: from 65530 to 30 is (30 - 65530) mod
    // 65536 = 36. With start 65530 and target 30, now 5 is 11 ahead and not reached, now 30 is 36
    // ahead and reached.
    auto ahead = [](int64_t from, int64_t to) { return ((to - from) % kCounter + kCounter) % kCounter; };
    return ahead(start, now) >= ahead(start, target);
}

std::optional<int64_t> CDlgAnalogDomain::frameNumber() const {
    int64_t frame = 0;
    // No number without an attached, connected dialog, or when GetParamInt returns anything but 0.
    if (!m_dialog || !m_dialog->Connected() || m_dialog->Storage().GetParamInt("Cam_Frm_Nmb", frame) != 0)
        return std::nullopt;
    return frame;
}

void CDlgAnalogDomain::StartTapBalance(int64_t mode) {
    m_mode = mode;
    // The timer stops on every call, so Off and Static leave it stopped; Static only records the
    // start and target frames.
    m_refresh.stop();
    // Runs after m_mode is set so the tap-2 enable rules, which read TapBalanceMode, see the new
    // mode.
    if (m_dialog) m_dialog->Reevaluate();
    if (mode == kBalanceOnce || mode == kBalanceStatic) {
        // When the frame number cannot be read, the previous start and target stay in place.
        if (std::optional<int64_t> frame = frameNumber()) {
            m_start = *frame;
            m_target = TargetFrameOf(*frame);
        }
    }
    if (mode == kBalanceAuto || mode == kBalanceOnce) m_refresh.start();
}

void CDlgAnalogDomain::RefreshValues() {
    if (!m_dialog || !m_dialog->Connected() || !m_values.gain1) return;
    m_values.gain1->Read();
    int64_t balanced = 0;
    // In any mode but Off, tap 2's gain is written from CurAGC_Gain when that read succeeds;
    // otherwise it is read like the other values.
    if (m_mode != kBalanceOff && m_dialog->Storage().GetParamInt("CurAGC_Gain", balanced) == 0)
        m_values.gain2->Write(balanced);
    else
        m_values.gain2->Read();
    // Only Once stops itself; an unreadable frame number leaves the timer running to try again on
    // the next tick.
    if (m_mode == kBalanceOnce)
        if (std::optional<int64_t> frame = frameNumber(); frame && FrameReached(m_start, m_target, *frame))
            m_refresh.stop();
    m_values.offset1->Read();
    m_values.offset2->Read();
}

// ---- digital panel

CDlgDigitalDomain::CDlgDigitalDomain(QWidget* parent) : QWidget(parent) {
    ::Ui::CDlgDigitalDomainForm form;
    form.setupUi(this);
    m_ui = {form.gain, form.offset};
    prepare(m_ui.gain, "%.1f");
    prepare(m_ui.offset, "%.0f");
}

// ---- dialog

CDlgVidAmpl2::CDlgVidAmpl2(const DialogEnv& env, QWidget* parent)
    : COptionDialog(env, "CDlgVidAmpl2", kVidAmpId, parent) {
    setWindowTitle("Video Amp");
    ::Ui::CDlgVidAmpl2Form form;
    form.setupUi(this);
    m_analog = new CDlgAnalogDomain(this);
    m_digital = new CDlgDigitalDomain(this);
    // Stretch factors 2 and 1 give the analog panel twice the digital panel's share of the
    // layout's spare space.
    form.panels->addWidget(m_analog, 2);
    form.panels->addWidget(m_digital, 1);
    m_ui = {{form.preAmpMinus3, form.preAmp0, form.preAmpPlus3, form.preAmpPlus6},
            form.blackComp,
            form.tapBalance,
            form.loadDefaults};
    const CDlgAnalogDomain::Ui& a = m_analog->Widgets();
    const CDlgDigitalDomain::Ui& d = m_digital->Widgets();
    // The keyboard goes through the panels first, as they are read.
    const std::vector<QWidget*> tabs = {a.gain1,        a.gain2,         a.linkGain,       a.offset1,
                                        a.offset2,      a.linkOffset,    d.gain,           d.offset,
                                        m_ui.preAmp[0], m_ui.preAmp[1],  m_ui.preAmp[2],   m_ui.preAmp[3],
                                        m_ui.blackComp, m_ui.tapBalance, m_ui.loadDefaults};
    // Chains each widget to the next, so Tab runs through the list in order.
    for (size_t i = 1; i < tabs.size(); ++i) setTabOrder(tabs[i - 1], tabs[i]);

    // Declared in the order the dialog reads them.
    OmitWhen({Watch("CamNomSpeed")}, [this] { return IsSdi(); });
    m_tapBalance = Bind<ParamList>("TapBalance", m_ui.tapBalance, ParamList::Writes::Id);
    // The camera's own items are ignored; the item data of these four fixed entries is what the
    // activated handler passes to StartTapBalance.
    m_tapBalance->SetItems([](std::vector<ParamList::Item>) {
        return std::vector<ParamList::Item>{
            {kBalanceOff, "Off"}, {kBalanceAuto, "Auto"}, {kBalanceOnce, "Once"}, {kBalanceStatic, "Static"}};
    });
    m_preAmp = Bind<ParamRadio>(
        "PreAmpGain",
        std::vector<std::pair<QAbstractButton*, int64_t>>{
            {m_ui.preAmp[0], 0}, {m_ui.preAmp[1], 1}, {m_ui.preAmp[2], 2}, {m_ui.preAmp[3], 3}});
    CDlgAnalogDomain::Values analog{Bind<ParamScaled>("AnalogGain_1", a.gain1, kAnalogGain),
                                    Bind<ParamScaled>("AnalogGain_2", a.gain2, kAnalogGain),
                                    Bind<ParamScaled>("AnalogOffset_1", a.offset1, kAnalogOffset),
                                    Bind<ParamScaled>("AnalogOffset_2", a.offset2, kAnalogOffset)};
    // The balance refresh leaves a gain alone while the operator is typing it.
    analog.gain1->KeepWhileFocused();
    ParamScaled* digitalGain = Bind<ParamScaled>("DigitalGain_1", d.gain, kDigitalGain);
    ParamScaled* digitalOffset = Bind<ParamScaled>("DigitalOffset_1", d.offset, kDigitalOffset);
    Bind<ParamCheck>("EnableBlackLvl", m_ui.blackComp);
    ParamWatch* tapMode = Watch("TapMode");
    ParamWatch* agc = Watch("EnableAGC_Control");
    m_taps = Watch("NumTapMax");
    m_analog->Attach(*this, analog);

    // Both taps take the pre-amp gain when there are two.
    for (int i = 0; i < 4; ++i)
        connect(m_ui.preAmp[i], &QAbstractButton::clicked, this, [this, i] {
            // The second tap takes the index of the clicked button (0 to 3), and only when Taps()
            // reports at least two.
            if (Taps() >= 2) Storage().SetParamInt("PreAmpGain2", i, true);
        });
    connect(m_ui.tapBalance, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        // Index -1 (no item) is ignored.
        if (index >= 0) m_analog->StartTapBalance(m_ui.tapBalance->itemData(index).toLongLong());
    });
    connect(m_ui.loadDefaults, &QPushButton::clicked, this, &CDlgVidAmpl2::loadDefaults);

    // Automatic gain control owns every gain and offset; without a reading of
    // it the controls stay usable. Tap 2 follows the balance while it runs on Auto.
    auto agcOff = [agc] { return !agc->Known() || agc->Is(0); };
    // A TapMode of 1 or more means two taps.
    auto twoTaps = [tapMode] { return tapMode->Value() >= 1; };
    auto balancing = [this] { return m_analog->TapBalanceMode() == kBalanceAuto; };
    EnableWhen(m_preAmp, agcOff);
    EnableWhen(m_tapBalance, [=, this] { return m_tapBalance->Known() && twoTaps() && agcOff(); });
    EnableWhen({m_ui.loadDefaults}, [=, this] { return agcOff() && Taps() >= 2; });
    for (ParamScaled* tap1 : {analog.gain1, analog.offset1, digitalGain, digitalOffset})
        EnableWhen(tap1, agcOff);
    for (ParamScaled* tap2 : {analog.gain2, analog.offset2})
        EnableWhen(tap2, [=] { return !balancing() && agcOff() && twoTaps(); });
    EnableWhen({a.linkGain, a.linkOffset}, [=] { return !balancing() && twoTaps(); });
}

int64_t CDlgVidAmpl2::Taps() const {
    const int64_t n = m_taps->Value();
    // Falls back to 1 when NumTapMax is unknown or outside 1 to 16, e.g. 0 or 20.
    return m_taps->Known() && n >= 1 && n <= 16 ? n : 1;
}

void CDlgVidAmpl2::AfterShow() {
    // InitControls calls this after reading values, so the balance timer resumes to match the
    // camera's current mode.
    if (m_tapBalance->Known()) m_analog->StartTapBalance(m_tapBalance->Value());
}

void CDlgVidAmpl2::loadDefaults() {
    // After asking the front end for its defaults, the pre-amp and analog values are read back;
    // the digital values are not read back here.
    Storage().SetParamInt("LoadDefaultAFE", 1, true);
    m_preAmp->Read();
    m_analog->RefreshValues();
}

} // namespace tessel
