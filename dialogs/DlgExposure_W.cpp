/*
 * Builds the Exposure dialog from its designer form, then declareShapes binds its widgets to
 * camera parameters by name, watches further parameters and declares the range, enable and status
 * rules. The main window drives it through GetCurValues, AfterShow, the frame-time, exposure and
 * auto-status ticks and size refreshes. GetCurValues when connected, AfterShow, the frame-time
 * tick while visible and the auto-status tick all call RefreshStatus, which reads the live gain,
 * luminance, exposure and limit flags into labels and state icons. The measuring area is an
 * AreaBinding whose limits follow the current image size and vertical binning. ParamChanged reacts
 * to storage changes by queuing timers and reapplying the frame-time floor.
 */
#include "dialogs/DlgExposure_W.h"

#include "controls/SpinEdit.h"
#include "ui_DlgExposure_W.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

namespace tessel {

namespace {
constexpr int kExposureId = 1004;

// Any value other than the three listed, kIconAutoOff included, gives the off icon.
const char* iconFile(int icon) {
    switch (icon) {
    case kIconWithinLimits:
        return ":/icons/auto_ok.svg";
    case kIconAtMaximum:
        return ":/icons/auto_max.svg";
    case kIconAtMinimum:
        return ":/icons/auto_min.svg";
    default:
        return ":/icons/auto_off.svg";
    }
}

} // namespace

CDlgExposure_W::CDlgExposure_W(const DialogEnv& env, QWidget* parent)
    : COptionDialog(env, "CDlgExposure_W", kExposureId, parent) {
    setWindowTitle("Exposure");
    ::Ui::CDlgExposure_WForm f;
    f.setupUi(this);
    m_ui = {f.off,
            f.pulseWidth,
            f.internal,
            f.external,
            {f.exposureEdit, f.exposureSlider, f.exposureMin, f.exposureMax},
            f.aec,
            f.agc,
            f.iris,
            f.areaX,
            f.areaY,
            f.areaWidth,
            f.areaHeight,
            f.preview,
            f.avgPeak,
            {f.lumEdit, f.lumSlider, f.lumMin, f.lumMax},
            f.aecSpeed,
            {f.shutterEdit, f.shutterSlider, f.shutterMin, f.shutterMax},
            f.agcSpeed,
            {f.gainEdit, f.gainSlider, f.gainMin, f.gainMax},
            f.curExposure,
            f.curGain,
            f.curLum,
            f.aecIcon,
            f.agcIcon,
            f.lineTimeOn,
            {f.lineTimeEdit, f.lineTimeSlider, f.lineTimeMin, f.lineTimeMax},
            f.lineTimeUs,
            f.lineTimeUsCaption,
            f.frameTimeOn,
            {f.frameTimeEdit, f.frameTimeSlider, f.frameTimeMin, f.frameTimeMax}};
    for (VuSpinEdit* e : {m_ui.exposure.edit, m_ui.shutter.edit, m_ui.lineTime.edit, m_ui.frameTime.edit})
        e->SetAccelerated(true);
    // The bindings need the widgets that m_ui has just received, so they come after the form is
    // set up.
    declareShapes();
}

// ---- bindings and rules, in read order

void CDlgExposure_W::declareShapes() {
    const Ui& u = m_ui;
    // The radios write 0 to 3; Status tests 0 (Off) and the exposure time is enabled only for 2
    // (Internal).
    m_control = Bind<ParamRadio>("ExposureControlType",
                                 std::vector<std::pair<QAbstractButton*, int64_t>>{
                                     {u.off, 0}, {u.pulseWidth, 1}, {u.internal, 2}, {u.external, 3}});
    ParamNumber* exposure =
        Bind<ParamNumber>("ExposureDuration", u.exposure.edit, u.exposure.slider, ScaleKind::Log10);
    exposure->SetRangeLabels(u.exposure.minLabel, u.exposure.maxLabel);
    exposure->SetTimed("CDlgExposure_W::OnEnKillfocusEdShTime");
    ParamWatch* expDurMin = Watch("ExpDurMin");
    Watch("ExpDurMax");

    m_agc = Bind<ParamCheck>("EnableAGC_Control", u.agc);
    m_aec = Bind<ParamCheck>("AEC_CNTRL_EN", u.aec);
    // A click (after its write) also switches the status polling and sets the area up again.
    for (QCheckBox* box : {u.agc, u.aec})
        connect(box, &QCheckBox::clicked, this, [this] {
            if (Env().host) Env().host->RestartTimers(); // runs 9995 only while AEC or AGC is on
            // m_dx and m_dy hold the last divisors, so a click reapplies the area limits without
            // changing them.
            SetupArea(m_dx, m_dy);
        });

    ParamNumber* shutter =
        Bind<ParamNumber>("ShutterLimit", u.shutter.edit, u.shutter.slider, ScaleKind::Log10);
    shutter->SetRangeLabels(u.shutter.minLabel, u.shutter.maxLabel);
    // One step above the exposure slider's value for the same position.
    shutter->fromPosition = [shutter](int p) {
        return VuScaleValue(ScaleKind::Log10, p + 1, shutter->Minimum(), shutter->Maximum());
    };

    ParamNumber* gain = Bind<ParamNumber>("GainLimit", u.gain.edit, u.gain.slider);
    u.gain.edit->SetTyping(VuSpinEdit::Typing::None); // shows dB; the arrows and the slider change the code
    // The edit shows the code in dB: code times m_gainStep plus m_gainMin; for example code 35
    // with step 0.1 and minimum 0 shows "3.50".
    u.gain.edit->SetFormat(
        [this](int64_t code) { return QString::asprintf("%.2f", code * m_gainStep + m_gainMin); });
    // The range in dB above the lowest gain: "0dB" ... the limit's maximum.
    gain->SetRangeLabels(u.gain.minLabel, u.gain.maxLabel,
                         [this](int64_t code) { return QString::asprintf("%.0fdB", code * m_gainStep); });

    // The area's four numbers and preview are bound together and constructed in place in the
    // optional.
    m_area.emplace(*this,
                   AreaBinding::Numbers{Bind<ParamNumber>("AGC_Area_X", u.areaX),
                                        Bind<ParamNumber>("AGC_Area_Y", u.areaY),
                                        Bind<ParamNumber>("AGC_Area_Width", u.areaWidth),
                                        Bind<ParamNumber>("AGC_Area_Height", u.areaHeight)},
                   u.preview, 1, "Incorrect size AGC Area");
    // The area counts as active only while AEC or AGC is checked.
    m_area->active = [this] { return autoOn(); };
    // Steps and drags stay in the current image, read when they happen.
    m_area->imageWidth = [this] { return m_currentWidth->Read().value_or(Camera().maxWidth); };
    m_area->imageRows = [this] {
        // Example: CurrentHeight 1024 with VerticalBinning 2 gives 3072 rows; an unread binning
        // reads as 0 and a binning outside 0 to 4 gives factor 1.
        static constexpr int64_t rowsPerLine[] = {1, 2, 3, 4, 8}; // VerticalBinning 0 .. 4
        const int64_t binning = m_verticalBinning->Read().value_or(0);
        return m_currentHeight->Read().value_or(Camera().maxHeight) *
               (binning >= 0 && binning < 5 ? rowsPerLine[binning] : 1);
    };

    ParamNumber* lineTime = Bind<ParamNumber>("LineTime", u.lineTime.edit, u.lineTime.slider);
    lineTime->SetRangeLabels(u.lineTime.minLabel, u.lineTime.maxLabel);
    // The readout is ClckPerPix / 1000000 * pixels, e.g. 40 and 1000 pixels shows "0.04 µs"; it is
    // empty while ClckPerPix is below 1.
    lineTime->SetReadout(u.lineTimeUs, [this](int64_t pixels) {
        if (m_clocksPerPixel->Value() < 1) return QString();
        return QString::asprintf("%.2f µs", m_clocksPerPixel->Value() / 1000000.0 * pixels);
    });
    m_lineTimeMax = Watch("LineTimeMax");
    ParamCheck* lineTimeOn = Bind<ParamCheck>("EnableLineTime", u.lineTimeOn);
    ParamCheck* iris = Bind<ParamCheck>("EnableIrisControl", u.iris);
    // Checking the iris shows the current luminance at once if it can be read; unchecking leaves
    // the label as it is.
    connect(u.iris, &QCheckBox::clicked, this, [this](bool on) {
        if (auto lum = m_curLum->Read(); on && lum) m_ui.curLum->setText(QString::number(*lum));
    });
    m_frameTime = Bind<ParamNumber>("FrameTime", u.frameTime.edit, u.frameTime.slider);
    m_frameTime->SetRangeLabels(u.frameTime.minLabel, u.frameTime.maxLabel);
    m_cameraFrameTime = Watch("CameraFrameTime");
    m_frameTimeMax = Watch("FrameTimeMax");
    m_frameTimeOn = Bind<ParamCheck>("EnableFrameTime", u.frameTimeOn);
    for (QCheckBox* box : {u.lineTimeOn, u.frameTimeOn})
        connect(box, &QCheckBox::clicked, this, [this] {
            // A click queues both timers and reapplies the frame-time floor, as a LineTime change
            // does in ParamChanged.
            SendTimerLater(kTimerFrameTime);
            SendTimerLater(kTimerExposure);
            frameTimeFloor();
        });

    ParamNumber* lum = Bind<ParamNumber>("LumLevel", u.lum.edit, u.lum.slider);
    lum->SetRangeLabels(u.lum.minLabel, u.lum.maxLabel);
    m_curGain = Watch("CurAGC_Gain");
    m_curLum = Watch("CurAGC_Lum");
    ParamWatch* triggerType = Watch("TriggerType");
    m_clocksPerPixel = Watch("ClckPerPix");
    // This order fixes the m_reached indices: 0 AEC max, 1 AGC max, 2 AEC min, 3 AGC min, as
    // RefreshStatus passes them.
    for (const char* name : {"AEC_MaxReached", "AGC_MaxReached", "AEC_MinReached", "AGC_MinReached"})
        m_reached.push_back(Watch(name));
    ParamList* avgPeak = Bind<ParamList>("AVG_PEAK_SEL", u.avgPeak, ParamList::Writes::Index);
    Bind<ParamList>("AEC_CONV_SPEED", u.aecSpeed, ParamList::Writes::Index);
    Bind<ParamList>("AGC_CONV_SPEED", u.agcSpeed, ParamList::Writes::Index);
    ParamWatch* triggerMode = Watch("TriggerMode");
    Watch("LVAL_SEL");
    ParamWatch* windowMode = Watch("WindowMode");
    ParamWatch* tapBalance = Watch("TapBalance");
    m_cameraExposure = Watch("CameraExposure");
    m_currentWidth = Watch("CurrentWidth");
    m_currentHeight = Watch("CurrentHeight");
    m_verticalBinning = Watch("VerticalBinning");

    // The SDI series has no programmable line time and does not read the iris switch back.
    OmitWhen({lineTime, m_lineTimeMax, lineTimeOn, iris}, [this] { return IsSdi(); });

    // The exposure and the shutter limit: from ExpDurMin to the longest frame
    // time, or with a fast trigger (mode 1) to the current frame time.
    for (ParamNumber* n : {exposure, shutter})
        RangeOf(n, [=, this]() -> std::optional<Limits> {
            // Until both ExpDurMin and CameraFrameTime are known the rule yields no limits.
            if (!expDurMin->Known() || !m_cameraFrameTime->Known()) return std::nullopt;
            return Limits{expDurMin->Value(), triggerMode->Is(1) ? m_cameraFrameTime->Value()
                                                                 : m_cameraFrameTime->StoredMaximum()};
        });
    RangeOf(lineTime, [=, this] {
        // The lower bound is LineTimeMax when known, otherwise the stored minimum; the upper bound
        // is always the stored maximum.
        return Limits{m_lineTimeMax->Known() ? m_lineTimeMax->Value() : lineTime->StoredMinimum(),
                      lineTime->StoredMaximum()};
    });

    EnableWhen(exposure, [this] { return m_control->Is(2); }); // Internal
    EnableWhen(gain, [this] { return m_agc->Checked(); });
    EnableWhen({u.agcSpeed}, [this] { return m_agc->Checked(); });
    EnableWhen(shutter, [this] { return m_aec->Checked(); });
    EnableWhen({u.aecSpeed}, [this] { return m_aec->Checked(); });
    // The four area edits, the luminance target and the average/peak list are enabled together
    // while either automatic control is on.
    for (ParamControl* c :
         std::initializer_list<ParamControl*>{m_area->Edits().x, m_area->Edits().y, m_area->Edits().width,
                                              m_area->Edits().height, lum, avgPeak})
        EnableWhen(c, [this] { return autoOn(); });
    EnableWhen({u.preview}, [this] { return autoOn(); });
    EnableWhen(lineTime, [=, this] { return !IsSdi() && lineTimeOn->Checked(); });
    EnableWhen({u.lineTimeUsCaption}, [=, this] { return !IsSdi() && lineTimeOn->Checked(); });
    EnableWhen(m_frameTime, [this] { return m_frameTimeOn->Checked(); });
    // The pulse-width radio is disabled only when TriggerType is 0.
    EnableWhen({u.pulseWidth}, [=] { return !triggerType->Is(0); });
    EnableWhen({u.external}, [this] { return !IsSdi(); });
    // AGC is disabled only when TapBalance is known and 1; while unknown it stays enabled.
    EnableWhen({u.agc}, [=] { return !(tapBalance->Known() && tapBalance->Is(1)); });
    // The sensors of models 0 and 1 have no programmable line time in centre window mode.
    EnableWhen({u.lineTimeOn}, [=, this] {
        const int model = Camera().modelIndex;
        return !IsSdi() && !((model == 0 || model == 1) && windowMode->Is(1));
    });
    Rule([this] { m_area->UpdatePreview(); });
    Status([this] { return m_control->Is(0) ? "Off" : "On"; });
}

bool CDlgExposure_W::autoOn() const {
    return m_aec->Checked() || m_agc->Checked();
}

// ---- driven by the main window

void CDlgExposure_W::GetCurValues() {
    COptionDialog::GetCurValues();
    // The status is refreshed only when connected, after the base class has read the parameters.
    if (Connected()) RefreshStatus();
}

void CDlgExposure_W::AfterShow() {
    _KivStParam gain;
    // On a read that returns 0, FloatAnalogGain's default gives the dB per code step and fMin the
    // lowest gain; otherwise 1.0 and 0.0 stay.
    if (Storage().GetParamData("FloatAnalogGain", &gain) == 0) {
        m_gainStep = gain.defaultValue.f;
        m_gainMin = gain.fMin;
    }
    if (Env().host) Env().host->RestartTimers(); // 9995 runs while AEC or AGC is on
    // Showing starts from divisors 1, 1; OnSizeRefresh later supplies others.
    SetupArea(1, 1);
    // Same floor rule as frameTimeFloor, without the running camera frame time: FrameTimeMax when
    // known, else the stored minimum.
    if (m_frameTime->Known())
        m_frameTime->SetRange(m_frameTimeMax->Known() ? m_frameTimeMax->Value()
                                                      : m_frameTime->StoredMinimum(),
                              m_frameTime->StoredMaximum());
    RefreshStatus();
}

void CDlgExposure_W::RefreshStatus() {
    // Both icon labels stop updating while text and pixmaps change, then each repaints once.
    for (QLabel* icon : {m_ui.aecIcon, m_ui.agcIcon}) icon->setUpdatesEnabled(false);
    // The current gain is shown as code times step, without m_gainMin, e.g. 50 codes at 0.1 shows
    // "5.00"; a failed read leaves a label unchanged.
    if (auto v = m_curGain->Read()) m_ui.curGain->setText(QString::asprintf("%.2f", *v * m_gainStep));
    if (auto v = m_curLum->Read()) m_ui.curLum->setText(QString::number(*v));
    showExposure(m_cameraExposure->Read());
    m_aecIcon = stateIcon(m_aec->Checked(), m_reached[0], m_reached[2]);
    m_agcIcon = stateIcon(m_agc->Checked(), m_reached[1], m_reached[3]);
    showIcon(m_ui.aecIcon, m_aecIcon);
    showIcon(m_ui.agcIcon, m_agcIcon);
    for (QLabel* icon : {m_ui.aecIcon, m_ui.agcIcon}) {
        icon->setUpdatesEnabled(true);
        icon->repaint();
    }
}

void CDlgExposure_W::showExposure(std::optional<int64_t> exposure) {
    // Example: 12345 shows "12.345"; an unread exposure shows dashes.
    m_ui.curExposure->setText(exposure ? QString::asprintf("%.3f", *exposure * 0.001) : QString("---------"));
}

void CDlgExposure_W::OnFrameTimeTick(std::optional<int64_t>) {
    // The frame-time dependent limits follow the frame time the main window
    // just read (the rules hear it); the live values are read while visible.
    if (isVisible()) RefreshStatus();
}

void CDlgExposure_W::OnExposureTick(std::optional<int64_t> exposure) {
    // Only the exposure label follows this tick, and only while the dialog is visible.
    if (isVisible()) showExposure(exposure);
}

void CDlgExposure_W::OnAutoStatusTick() {
    RefreshStatus();
}

void CDlgExposure_W::OnSizeRefresh(int dx, int dy) {
    // Controls are read again before the area limits are set for the new divisors.
    InitControls();
    SetupArea(dx, dy);
}

int CDlgExposure_W::stateIcon(bool on, ParamWatch* maxReached, ParamWatch* minReached) {
    if (!on) return kIconAutoOff;
    // Unread flags count as 0. Example: max 1 and min 0 give 1, at maximum; max 0 and min 1 give
    // 2, at minimum; both set give 3, also shown as at minimum.
    const int64_t s = maxReached->Read().value_or(0) + 2 * minReached->Read().value_or(0);
    return s == 0 ? kIconWithinLimits : s == 1 ? kIconAtMaximum : kIconAtMinimum;
}

void CDlgExposure_W::showIcon(QLabel* label, int icon) {
    label->setPixmap(QIcon(iconFile(icon)).pixmap(16, 16));
    // The id is also kept as the label's "icon" property.
    label->setProperty("icon", icon);
}

void CDlgExposure_W::frameTimeFloor() {
    // Nothing is changed while FrameTime is unknown.
    if (!m_frameTime->Known()) return;
    int64_t min = m_frameTimeMax->Known() ? m_frameTimeMax->Value() : m_frameTime->StoredMinimum();
    // Without a programmable frame time the camera runs at its own frame
    // time, which a frame time set later must not undercut.
    if (!m_frameTimeOn->Checked()) min = m_cameraFrameTime->Read().value_or(min);
    // Example: floor 20000 with the value at 15000 sets the range to 20000 and the stored maximum,
    // then writes 20000.
    m_frameTime->SetRange(min, m_frameTime->StoredMaximum());
    // The value is written only when it lies below the new floor.
    if (m_frameTime->Value() < min) m_frameTime->Write(min);
}

// ---- the measuring area

void CDlgExposure_W::SetupArea(int dx, int dy) {
    // Divisors of 0 or below clamp to 1 before they are kept and passed to the area.
    m_dx = std::max(dx, 1);
    m_dy = std::max(dy, 1);
    m_area->Setup(m_dx, m_dy);
}

// ---- changes reported by the storage

void CDlgExposure_W::ParamChanged(const _KivStParam& p) {
    const std::string& name = p.name;
    // Both these parameters affect the exposure readout, so only its timer is queued.
    if (name == "ExposureControlType" || name == "ExposureDuration") {
        SendTimerLater(kTimerExposure);
    } else if (name == "LineTime") {
        SendTimerLater(kTimerFrameTime);
        SendTimerLater(kTimerExposure);
        frameTimeFloor();
    } else if (name == "FrameTime") {
        SendTimerLater(kTimerFrameTime);
        SendTimerLater(kTimerExposure);
        m_cameraFrameTime->Read(); // the exposure range follows the new frame time
    } else if (name == "TriggerMode") {
        if (Env().host) {
            // A TriggerMode change sends both timers directly through the host rather than through
            // SendTimerLater, then rereads the frame time and reapplies the floor.
            Env().host->SendTimer(kTimerFrameTime);
            Env().host->SendTimer(kTimerExposure);
        }
        m_cameraFrameTime->Read();
        frameTimeFloor();
    } else if (name == "LVAL_SEL") {
        m_lineTimeMax->Read(); // the line time's lower bound
    }
}

} // namespace tessel
