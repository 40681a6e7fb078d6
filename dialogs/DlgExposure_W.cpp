#include "dialogs/DlgExposure_W.h"

#include "controls/SpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace tessel {

namespace {
constexpr int kExposureId = 1004;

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

// Rows of the sensor per image row for VerticalBinning 0 .. 4.
int64_t binningFactor(int64_t index) {
    static constexpr int64_t factors[] = {1, 2, 3, 4, 8};
    return index >= 0 && index < 5 ? factors[index] : 1;
}

QLabel* valueLabel() {
    auto* l = new QLabel("---------");
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(64);
    return l;
}
} // namespace

CDlgExposure_W::CDlgExposure_W(const DialogEnv& env, QWidget* parent)
    : COptionDialog(env, "CDlgExposure_W", kExposureId, parent) {
    setWindowTitle("Exposure");
    auto* left = new QVBoxLayout;
    left->addWidget(buildExposureControl());
    left->addWidget(buildAutomatic());
    left->addWidget(buildCurrent());
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(buildLuminance());
    right->addWidget(buildLimits("Exposure (AEC)", m_ui.aecSpeed, m_ui.shutter, "Limit [µs]:"));
    right->addWidget(buildLimits("Gain (AGC)", m_ui.agcSpeed, m_ui.gain, "Limit [dB]:"));
    right->addWidget(buildIntegration());
    right->addStretch(1);
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(10, 10, 10, 10);
    columns->setSpacing(10);
    columns->addLayout(left);
    columns->addLayout(right);
    declareShapes();
}

// ---- layout

QWidget* CDlgExposure_W::buildExposureControl() {
    auto* box = new QGroupBox("Exposure Control");
    auto* grid = new QGridLayout(box);
    auto* radios = new QHBoxLayout;
    m_ui.off = new QRadioButton("Off");
    m_ui.pulseWidth = new QRadioButton("Pulse Width");
    m_ui.internal = new QRadioButton("Internal");
    m_ui.external = new QRadioButton("External");
    for (QRadioButton* r : {m_ui.off, m_ui.pulseWidth, m_ui.internal, m_ui.external}) radios->addWidget(r);
    radios->addStretch(1);
    grid->addLayout(radios, 0, 0, 1, 3);
    m_ui.exposure = AddNumberRows(grid, 1, new QLabel("Exposure Time [µs]:"));
    m_ui.exposure.edit->SetAccelerated(true);
    return box;
}

QWidget* CDlgExposure_W::buildAutomatic() {
    auto* box = new QGroupBox("Automatic Control");
    auto* grid = new QGridLayout(box);
    auto* checks = new QHBoxLayout;
    m_ui.aec = new QCheckBox("AEC");
    m_ui.aec->setToolTip("Automatic exposure control");
    m_ui.agc = new QCheckBox("AGC");
    m_ui.agc->setToolTip("Automatic gain control");
    m_ui.iris = new QCheckBox("Iris Control");
    for (QCheckBox* c : {m_ui.aec, m_ui.agc, m_ui.iris}) checks->addWidget(c);
    checks->addStretch(1);
    grid->addLayout(checks, 0, 0, 1, 3);
    m_ui.preview = new CAOI_Preview;
    m_ui.preview->setToolTip("Measuring area: drag to move it, drag an edge or a corner to resize it");
    grid->addWidget(m_ui.preview, 1, 0, Qt::AlignTop);
    auto* area = new QGridLayout;
    area->addWidget(new QLabel("Measuring area [px]:"), 0, 0, 1, 2);
    const struct {
        const char* text;
        VuSpinEdit** edit;
    } rows[] = {
        {"X:", &m_ui.areaX}, {"Y:", &m_ui.areaY}, {"Width:", &m_ui.areaWidth}, {"Height:", &m_ui.areaHeight}};
    int row = 1;
    for (const auto& r : rows) {
        *r.edit = new VuSpinEdit;
        (*r.edit)->setMinimumWidth(72);
        area->addWidget(new QLabel(r.text), row, 0);
        area->addWidget(*r.edit, row++, 1);
    }
    area->setRowStretch(row, 1);
    grid->addLayout(area, 1, 1);
    return box;
}

QWidget* CDlgExposure_W::buildCurrent() {
    auto* box = new QGroupBox("Current");
    auto* grid = new QGridLayout(box);
    m_ui.curExposure = valueLabel();
    m_ui.curGain = valueLabel();
    m_ui.curLum = valueLabel();
    m_ui.aecIcon = new QLabel;
    m_ui.agcIcon = new QLabel;
    m_ui.aecIcon->setToolTip("AEC: off, within its limits, at the maximum or at the minimum");
    m_ui.agcIcon->setToolTip("AGC: off, within its limits, at the maximum or at the minimum");
    const struct {
        const char* caption;
        QLabel* value;
        const char* unit;
        QLabel* icon;
        const char* iconCaption;
    } rows[] = {{"Exposure:", m_ui.curExposure, "ms", m_ui.aecIcon, "AEC"},
                {"Gain:", m_ui.curGain, "dB", m_ui.agcIcon, "AGC"},
                {"Luminance:", m_ui.curLum, "", nullptr, nullptr}};
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(new QLabel(rows[row].caption), row, 0);
        grid->addWidget(rows[row].value, row, 1);
        grid->addWidget(new QLabel(rows[row].unit), row, 2);
        if (!rows[row].icon) continue;
        rows[row].icon->setFixedSize(16, 16);
        grid->addWidget(rows[row].icon, row, 4);
        grid->addWidget(new QLabel(rows[row].iconCaption), row, 5);
    }
    grid->setColumnMinimumWidth(3, 24);
    grid->setColumnStretch(6, 1);
    return box;
}

QWidget* CDlgExposure_W::buildLuminance() {
    auto* box = new QGroupBox("Luminance");
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel("Measure:"), 0, 0, 1, 2);
    m_ui.avgPeak = new QComboBox;
    grid->addWidget(m_ui.avgPeak, 0, 2);
    m_ui.lum = AddNumberRows(grid, 1, new QLabel("Target level:"));
    return box;
}

QWidget* CDlgExposure_W::buildLimits(const QString& title, QComboBox*& speed, NumberWidgets& limit,
                                     const QString& caption) {
    auto* box = new QGroupBox(title);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel("Speed:"), 0, 0, 1, 2);
    speed = new QComboBox;
    grid->addWidget(speed, 0, 2);
    limit = AddNumberRows(grid, 1, new QLabel(caption));
    return box;
}

QWidget* CDlgExposure_W::buildIntegration() {
    auto* box = new QGroupBox("Programmable Integration");
    auto* grid = new QGridLayout(box);
    m_ui.lineTimeOn = new QCheckBox("Line Time [Pixels]:");
    m_ui.lineTime = AddNumberRows(grid, 0, m_ui.lineTimeOn);
    m_ui.lineTime.edit->SetAccelerated(true);
    m_ui.lineTimeUsCaption = new QLabel("Line Time [µs]:");
    grid->addWidget(m_ui.lineTimeUsCaption, 2, 0, 1, 2);
    m_ui.lineTimeUs = new QLabel;
    m_ui.lineTimeUs->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_ui.lineTimeUs, 2, 2);
    m_ui.frameTimeOn = new QCheckBox("Frame Time [µs]:");
    m_ui.frameTime = AddNumberRows(grid, 3, m_ui.frameTimeOn);
    m_ui.frameTime.edit->SetAccelerated(true);
    return box;
}

// ---- shapes and rules

void CDlgExposure_W::declareShapes() {
    const Ui& u = m_ui;
    m_control = Add<ParamRadio>("ExposureControlType",
                                std::vector<std::pair<QAbstractButton*, int64_t>>{
                                    {u.off, 0}, {u.pulseWidth, 1}, {u.internal, 2}, {u.external, 3}});
    m_control->onChange = [this](int64_t) {
        applyEnabling();
        statusText();
    };
    m_exposure = Add<ParamNumber>("ExposureDuration", u.exposure.edit, u.exposure.slider, ScaleKind::Log10);
    m_exposure->SetRangeLabels(u.exposure.minLabel, u.exposure.maxLabel);
    m_exposure->SetTimed("CDlgExposure_W::OnEnKillfocusEdShTime");

    m_agc = Add<ParamCheck>("EnableAGC_Control", u.agc);
    m_aec = Add<ParamCheck>("AEC_CNTRL_EN", u.aec);
    for (ParamCheck* c : {m_agc, m_aec}) c->onChange = [this](int64_t) { applyEnabling(); };
    // A click (after its write) also switches the status polling and sets the area up again.
    for (QCheckBox* box : {u.agc, u.aec})
        connect(box, &QCheckBox::clicked, this, [this] {
            if (Env().host) Env().host->RestartTimers(); // runs 9995 only while AEC or AGC is on
            SetupArea(m_dx, m_dy);
        });

    m_shutter = Add<ParamNumber>("ShutterLimit", u.shutter.edit, u.shutter.slider, ScaleKind::Log10);
    m_shutter->SetRangeLabels(u.shutter.minLabel, u.shutter.maxLabel);
    u.shutter.edit->SetAccelerated(true);
    // One step above the exposure slider's value for the same position.
    m_shutter->fromPosition = [this](int p) {
        return VuScaleValue(ScaleKind::Log10, p + 1, m_shutter->Minimum(), m_shutter->Maximum());
    };

    m_gain = Add<ParamNumber>("GainLimit", u.gain.edit, u.gain.slider);
    u.gain.edit->SetTyping(VuSpinEdit::Typing::None); // shows dB; the arrows and the slider change the code
    u.gain.edit->SetFormat(
        [this](int64_t code) { return QString::asprintf("%.2f", code * m_gainStep + m_gainMin); });
    // The range in dB above the lowest gain: "0dB" ... the limit's maximum.
    m_gain->SetRangeLabels(u.gain.minLabel, u.gain.maxLabel,
                           [this](int64_t code) { return QString::asprintf("%.0fdB", code * m_gainStep); });

    // The measuring area: typed values must keep it on the sensor, stepped
    // ones in the current image; a width or height of 0 means 1.
    m_x = Add<ParamNumber>("AGC_Area_X", u.areaX);
    m_y = Add<ParamNumber>("AGC_Area_Y", u.areaY);
    m_width = Add<ParamNumber>("AGC_Area_Width", u.areaWidth);
    m_height = Add<ParamNumber>("AGC_Area_Height", u.areaHeight);
    auto fits = [](int64_t offset, int64_t size, int64_t limit) {
        return offset >= 0 && size >= 1 && offset + size <= limit;
    };
    m_x->accept = [=, this](int64_t x) { return fits(x, m_width->Value(), Camera().maxWidth); };
    m_x->acceptStep = [=, this](int64_t x) { return fits(x, m_width->Value(), currentWidth()); };
    m_width->accept = [=, this](int64_t w) { return fits(m_x->Value(), w, Camera().maxWidth); };
    m_width->acceptStep = [=, this](int64_t w) { return fits(m_x->Value(), w, currentWidth()); };
    m_y->accept = [=, this](int64_t y) { return fits(y, m_height->Value(), Camera().maxHeight); };
    m_y->acceptStep = [=, this](int64_t y) { return fits(y, m_height->Value(), currentRows()); };
    m_height->accept = [=, this](int64_t h) { return fits(m_y->Value(), h, Camera().maxHeight); };
    m_height->acceptStep = [=, this](int64_t h) { return fits(m_y->Value(), h, currentRows()); };
    for (ParamNumber* n : {m_width, m_height}) n->adjust = [](int64_t v) { return v == 0 ? 1 : v; };
    for (ParamNumber* n : {m_x, m_y, m_width, m_height}) n->onChange = [this](int64_t) { updatePreview(); };
    connect(u.preview, &CAOI_Preview::command, this, &CDlgExposure_W::onPreview);

    m_lineTime = Add<ParamNumber>("LineTime", u.lineTime.edit, u.lineTime.slider);
    m_lineTime->SetRangeLabels(u.lineTime.minLabel, u.lineTime.maxLabel);
    m_lineTime->SetReadout(u.lineTimeUs, [this](int64_t pixels) {
        if (m_clocksPerPixel < 1) return QString();
        return QString::asprintf("%.2f µs", m_clocksPerPixel / 1000000.0 * pixels);
    });
    m_lineTimeOn = Add<ParamCheck>("EnableLineTime", u.lineTimeOn);
    m_iris = Add<ParamCheck>("EnableIrisControl", u.iris);
    connect(u.iris, &QCheckBox::clicked, this, [this](bool on) {
        if (int64_t lum = 0; on && Storage().GetParamInt("CurAGC_Lum", lum) == 0)
            m_ui.curLum->setText(QString::number(lum));
    });
    m_frameTime = Add<ParamNumber>("FrameTime", u.frameTime.edit, u.frameTime.slider);
    m_frameTime->SetRangeLabels(u.frameTime.minLabel, u.frameTime.maxLabel);
    m_frameTimeOn = Add<ParamCheck>("EnableFrameTime", u.frameTimeOn);
    for (ParamCheck* c : {m_lineTimeOn, m_frameTimeOn}) c->onChange = [this](int64_t) { applyEnabling(); };
    for (QCheckBox* box : {u.lineTimeOn, u.frameTimeOn})
        connect(box, &QCheckBox::clicked, this, [this] {
            SendTimerLater(kTimerFrameTime);
            SendTimerLater(kTimerExposure);
            frameTimeFloor();
        });

    m_lum = Add<ParamNumber>("LumLevel", u.lum.edit, u.lum.slider);
    m_lum->SetRangeLabels(u.lum.minLabel, u.lum.maxLabel);
    Add<ParamList>("AVG_PEAK_SEL", u.avgPeak, ParamList::Writes::Index);
    Add<ParamList>("AEC_CONV_SPEED", u.aecSpeed, ParamList::Writes::Index);
    Add<ParamList>("AGC_CONV_SPEED", u.agcSpeed, ParamList::Writes::Index);
}

bool CDlgExposure_W::autoOn() const {
    return m_aec->Value() != 0 || m_agc->Value() != 0;
}

void CDlgExposure_W::applyEnabling() {
    const bool agc = m_agc->Value() != 0, aec = m_aec->Value() != 0;
    m_exposure->SetEnabled(m_control->Value() == 2); // Internal
    m_gain->SetEnabled(agc);
    m_ui.agcSpeed->setEnabled(agc);
    m_shutter->SetEnabled(aec);
    m_ui.aecSpeed->setEnabled(aec);
    for (ParamNumber* n : {m_x, m_y, m_width, m_height, m_lum}) n->SetEnabled(agc || aec);
    m_ui.avgPeak->setEnabled(agc || aec);
    m_ui.preview->setEnabled(agc || aec);
    m_lineTime->SetEnabled(!IsSdi() && m_lineTimeOn->Value() != 0);
    m_ui.lineTimeUsCaption->setEnabled(m_ui.lineTime.slider->isEnabled());
    m_frameTime->SetEnabled(m_frameTimeOn->Value() != 0);
    m_ui.pulseWidth->setEnabled(m_triggerType != 0);
    m_ui.external->setEnabled(!IsSdi());
    m_ui.agc->setEnabled(m_tapBalance.value_or(0) != 1);
    // The sensors of models 0 and 1 have no programmable line time in centre window mode.
    const int model = Camera().modelIndex;
    m_ui.lineTimeOn->setEnabled(!IsSdi() && !((model == 0 || model == 1) && m_windowMode == 1));
    updatePreview();
}

void CDlgExposure_W::statusText() {
    SetStatusText(m_control->Value() != 0 ? "On" : "Off");
}

int64_t CDlgExposure_W::readInt(const char* name, int64_t fallback) {
    int64_t v = fallback;
    return Storage().GetParamInt(name, v) == 0 ? v : fallback;
}

// ---- driven by the main window

void CDlgExposure_W::GetCurValues() {
    readAll();
    if (Connected()) RefreshStatus();
}

void CDlgExposure_W::readAll() {
    std::vector<std::string> names = {"ExposureControlType", "ExposureDuration",  "ExpDurMin",
                                      "ExpDurMax",           "EnableAGC_Control", "AEC_CNTRL_EN",
                                      "ShutterLimit",        "GainLimit",         "AGC_Area_X",
                                      "AGC_Area_Y",          "AGC_Area_Width",    "AGC_Area_Height"};
    if (!IsSdi())
        names.insert(names.end(), {"LineTime", "LineTimeMax", "EnableLineTime", "EnableIrisControl"});
    names.insert(names.end(), {"FrameTime", "CameraFrameTime", "FrameTimeMax", "EnableFrameTime", "LumLevel",
                               "CurAGC_Gain", "CurAGC_Lum", "TriggerType", "ClckPerPix", "AEC_MaxReached",
                               "AGC_MaxReached", "AEC_MinReached", "AGC_MinReached",
                               // the lists show the camera's choice too
                               "AVG_PEAK_SEL", "AEC_CONV_SPEED", "AGC_CONV_SPEED"});
    ReadNames(names);
}

bool CDlgExposure_W::InitControls() {
    // The catalogue routes these to the trigger and settings dialogs; the
    // exposure range, the "Pulse Width" rule and the line-time range need them here.
    ListenTo({"TriggerMode", "TriggerType", "LVAL_SEL"});
    if (!Connected()) return true;
    readAll();
    _KivStParam gain;
    if (Storage().GetParamData("FloatAnalogGain", &gain) == 0) {
        m_gainStep = gain.defaultValue.f;
        m_gainMin = gain.fMin;
    }
    m_clocksPerPixel = readInt("ClckPerPix", 0);
    m_triggerType = readInt("TriggerType", 0);
    m_windowMode = readInt("WindowMode", 0);
    int64_t tap = 0;
    m_tapBalance.reset();
    if (Storage().GetParamInt("TapBalance", tap) == 0) m_tapBalance = tap;
    // The SDI series has no programmable line time.
    for (ParamControl* c : std::initializer_list<ParamControl*>{m_lineTime, m_lineTimeOn})
        c->SetOmitted(IsSdi());
    InitShapes();
    statusText();
    exposureRange(true);
    if (Env().host) Env().host->RestartTimers(); // 9995 runs while AEC or AGC is on
    SetupArea(1, 1);
    if (!IsSdi()) lineTimeRange();
    _KivStParam frame;
    if (Storage().GetParamData("FrameTime", &frame) == 0) {
        m_frameTimeLow = readInt("FrameTimeMax", frame.nMin);
        m_frameTimeHigh = frame.nMax;
        m_frameTime->SetRange(m_frameTimeLow, m_frameTimeHigh);
    }
    applyEnabling();
    RefreshStatus();
    return true;
}

void CDlgExposure_W::RefreshStatus() {
    for (QLabel* icon : {m_ui.aecIcon, m_ui.agcIcon}) icon->setUpdatesEnabled(false);
    int64_t v = 0;
    if (Storage().GetParamInt("CurAGC_Gain", v) == 0)
        m_ui.curGain->setText(QString::asprintf("%.2f", v * m_gainStep));
    if (Storage().GetParamInt("CurAGC_Lum", v) == 0) m_ui.curLum->setText(QString::number(v));
    m_ui.curExposure->setText(Storage().GetParamInt("CameraExposure", v) == 0
                                  ? QString::asprintf("%.3f", v * 0.001)
                                  : QString("---------"));
    m_aecIcon = stateIcon(m_aec->Value() != 0, "AEC_MaxReached", "AEC_MinReached");
    m_agcIcon = stateIcon(m_agc->Value() != 0, "AGC_MaxReached", "AGC_MinReached");
    showIcon(m_ui.aecIcon, m_aecIcon);
    showIcon(m_ui.agcIcon, m_agcIcon);
    for (QLabel* icon : {m_ui.aecIcon, m_ui.agcIcon}) {
        icon->setUpdatesEnabled(true);
        icon->repaint();
    }
}

int CDlgExposure_W::stateIcon(bool on, const char* maxReached, const char* minReached) {
    if (!on) return kIconAutoOff;
    const int64_t s = readInt(maxReached, 0) + 2 * readInt(minReached, 0);
    return s == 0 ? kIconWithinLimits : s == 1 ? kIconAtMaximum : kIconAtMinimum;
}

void CDlgExposure_W::showIcon(QLabel* label, int icon) {
    label->setPixmap(QIcon(iconFile(icon)).pixmap(16, 16));
    label->setProperty("icon", icon);
}

// ---- ranges

void CDlgExposure_W::exposureRange(bool force) {
    _KivStParam frame;
    int64_t min = 0;
    if (Storage().GetParamInt("ExpDurMin", min) != 0 ||
        Storage().GetParamData("CameraFrameTime", &frame) != 0)
        return;
    int64_t max = frame.nMax;
    if (int64_t mode = 0; Storage().GetParamInt("TriggerMode", mode) == 0 && mode == 1)
        max = readInt("CameraFrameTime", max); // a fast trigger exposes at most one frame time
    if (!force && min == m_expMin && max == m_expMax) return;
    m_expMin = min;
    m_expMax = max;
    m_exposure->SetRange(min, max);
    m_shutter->SetRange(min, max);
}

void CDlgExposure_W::frameTimeFloor() {
    if (!m_frameTime->Known()) return;
    int64_t min = m_frameTimeLow;
    // Without a programmable frame time the camera runs at its own frame
    // time, which a frame time set later must not undercut.
    if (m_frameTimeOn->Value() == 0) min = readInt("CameraFrameTime", min);
    m_frameTime->SetRange(min, m_frameTimeHigh);
    if (m_frameTime->Value() < min) m_frameTime->Write(min);
}

void CDlgExposure_W::lineTimeRange() {
    _KivStParam line;
    if (Storage().GetParamData("LineTime", &line) != 0) return;
    m_lineTime->SetRange(readInt("LineTimeMax", line.nMin), line.nMax);
}

// ---- the measuring area

int64_t CDlgExposure_W::currentWidth() {
    return readInt("CurrentWidth", Camera().maxWidth);
}

int64_t CDlgExposure_W::currentRows() {
    return readInt("CurrentHeight", Camera().maxHeight) * binningFactor(readInt("VerticalBinning", 0));
}

void CDlgExposure_W::SetupArea(int dx, int dy) {
    m_dx = std::max(dx, 1);
    m_dy = std::max(dy, 1);
    if (!Connected() || !m_x->Known() || !m_width->Known() || !m_y->Known() || !m_height->Known()) return;
    const CameraFacts f = Camera();
    const bool write = autoOn();
    m_x->SetRange(0, f.maxWidth / m_dx);
    m_y->SetRange(0, f.maxHeight / m_dy);
    // A width or height of 0 is never valid: the spins start at 1.
    m_width->SetRange(std::max<int64_t>(f.minWidth, 1), f.maxWidth / m_dx);
    m_height->SetRange(std::max<int64_t>(f.minHeight, 1), f.maxHeight / m_dy);
    struct Axis {
        ParamNumber *offset, *size;
        uint32_t mask, max;
        int divisor;
    } axes[] = {{m_x, m_width, f.horizontalLimit, f.maxWidth, m_dx},
                {m_y, m_height, f.verticalLimit, f.maxHeight, m_dy}};
    for (const Axis& a : axes) {
        int64_t offset = readInt(a.offset->Name().c_str(), 0) & a.mask;
        int64_t size = readInt(a.size->Name().c_str(), 0) & a.mask;
        if (size > a.max) {
            size = a.max / a.divisor;
            if (write) a.size->Write(size);
        }
        a.size->Display(size);
        if (offset + size > a.max) {
            offset = 0;
            if (write) a.offset->Write(offset);
        }
        a.offset->Display(offset);
    }
    updatePreview();
}

void CDlgExposure_W::updatePreview() {
    if (!m_x) return;
    const CameraFacts f = Camera();
    m_ui.preview->SetSensorSize(QSize(static_cast<int>(f.sensorWidth), static_cast<int>(f.sensorHeight)));
    const int x = static_cast<int>(m_x->Value()), y = static_cast<int>(m_y->Value());
    m_ui.preview->SetArea(
        1, {x, y, x + static_cast<int>(m_width->Value()), y + static_cast<int>(m_height->Value())},
        autoOn() ? CAOI_Preview::Active : CAOI_Preview::Inactive);
}

void CDlgExposure_W::onPreview(int code, int number, const AreaEdges& e) {
    if (number != 1) return;
    if (code == kCmdAreaMoving || code == kCmdAreaSizing) {
        m_x->Display(e.left);
        m_y->Display(e.top);
        m_width->Display(e.Width());
        m_height->Display(e.Height());
        return;
    }
    if (code != kCmdAreaReleased) return;
    if (e.right <= currentWidth() && e.bottom <= currentRows()) {
        // Offsets go to 0 first, so the camera never holds an offset plus a size beyond the sensor.
        m_x->Write(0);
        m_width->Write(e.Width());
        m_x->Write(e.left);
        m_y->Write(0);
        m_height->Write(e.Height());
        m_y->Write(e.top);
        return;
    }
    Inform("Incorrect size AGC Area");
    for (ParamNumber* n : {m_x, m_y, m_width, m_height}) {
        KivValue stored;
        if (Storage().PeekParam(n->Name(), stored) == 0) n->Display(stored.i);
    }
    updatePreview();
}

// ---- changes reported by the storage

void CDlgExposure_W::ParamChanged(const _KivStParam& p) {
    const std::string& name = p.name;
    const int64_t value = ParamValue(p);
    if (name == "ExposureControlType" || name == "ExposureDuration") {
        SendTimerLater(kTimerExposure);
    } else if (name == "LineTime") {
        SendTimerLater(kTimerFrameTime);
        SendTimerLater(kTimerExposure);
        frameTimeFloor();
    } else if (name == "FrameTime") {
        SendTimerLater(kTimerFrameTime);
        SendTimerLater(kTimerExposure);
        exposureRange(false);
    } else if (name == "TriggerType") {
        m_triggerType = value;
        applyEnabling();
    } else if (name == "TriggerMode") {
        if (Env().host) {
            Env().host->SendTimer(kTimerFrameTime);
            Env().host->SendTimer(kTimerExposure);
        }
        exposureRange(false);
        frameTimeFloor();
    } else if (name == "LVAL_SEL") {
        lineTimeRange();
    } else if (name == "WindowMode") {
        m_windowMode = value;
        applyEnabling();
    } else if (name == "TapBalance") {
        m_tapBalance = value;
        applyEnabling();
    }
}

} // namespace tessel
