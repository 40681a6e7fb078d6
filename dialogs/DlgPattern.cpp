/*
 * Builds the Test Image dialog: test mode, crosshair, line marks and their brightness, two line
 * positions per axis, an optional scale for distances, the SDI overlay bits, a preview and a ping
 * button. Each Axis binds its first and second line numbers and a pair control on its slider.
 * Their ranges come from axisMaximum, which decodes the camera's MinMax value. One rule redraws
 * the sliders, distances and preview from the parameters while no thumb is dragged. Slider moves
 * update the edits live, and a release writes one or both lines. m_shown is cleared in BeforeRead
 * and set in AfterShow, so positions are corrected against limits only once a reading is shown.
 */
#include "dialogs/DlgPattern.h"

#include "controls/DoubleSlider.h"
#include "controls/SpinEdit.h"
#include "dialogs/PatternPreview.h"
#include "ui_DlgPattern.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tessel {

namespace {
constexpr int kTestId = 1006;
// The ping is read 100 ms after the click, and its result icon stays 2 s for OK or 5 s for an
// error before going back to idle.
constexpr int kPingDelayMs = 100;
constexpr int kPingOkMs = 2000;
constexpr int kPingErrMs = 5000;
constexpr const char* kPingIdle = ":/icons/ping_idle.svg";
constexpr const char* kPingBusy = ":/icons/ping_busy.svg";
constexpr const char* kPingOk = ":/icons/link_ok.svg";
constexpr const char* kPingErr = ":/icons/link_off.svg";

// The overlay bits of the SDI series.
enum Overlay : uint32_t { YHist = 1, RgbHist = 2, FrameNum = 4, FieldMark = 8, Smpte = 16 };

// A double slider placed in its form's placeholder.
VuDoubleSliderControl* placeSlider(QWidget* host, VuDoubleSlider::Track track, const QString& name,
                                   const QString& first, const QString& second) {
    // Fills the placeholder with a zero-margin layout that holds only the control.
    auto* control = new VuDoubleSliderControl(host, track);
    auto* box = new QVBoxLayout(host);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(control);
    VuDoubleSlider* s = control->Slider();
    s->setAccessibleName(name);
    s->SetThumbName(VuDoubleSlider::Low, first);
    s->SetThumbName(VuDoubleSlider::High, second);
    control->SetIntegerMode(true);
    return control;
}
} // namespace

// Counts both lines, so positions 10 and 19 give a distance of 10. With a scale in micrometres per
// pixel, the unit comes from the scale, not from the product. For example, d 10 at scale 2.5 gives
// "25.00" µm, and at scale 1500 gives 15000 µm, shown as "15.00" mm.
std::pair<QString, QString> CDlgPattern::DistanceText(int64_t first, int64_t second,
                                                      std::optional<double> micrometres) {
    const int64_t d = second - first + 1;
    if (!micrometres) return {QString::number(d), QStringLiteral("px")};
    const double s = *micrometres;
    const double um = static_cast<double>(d) * s;
    if (s >= 1000000.0) return {QString::asprintf("%.2f", um / 1000000.0), QStringLiteral("m")};
    if (s >= 1000.0) return {QString::asprintf("%.2f", um / 1000.0), QStringLiteral("mm")};
    return {QString::asprintf("%.2f", um), QStringLiteral("µm")};
}

CDlgPattern::CDlgPattern(const DialogEnv& env, QWidget* parent)
    : COptionDialog(env, "CDlgPattern", kTestId, parent) {
    setWindowTitle("Test Image");
    ::Ui::CDlgPatternForm f;
    f.setupUi(this);
    auto* xSlider =
        placeSlider(f.xSliderHost, VuDoubleSlider::Track::Horizontal, "X lines", "1st column", "2nd column");
    auto* ySlider =
        placeSlider(f.ySliderHost, VuDoubleSlider::Track::VerticalDown, "Y lines", "1st row", "2nd row");
    // The sliders, made here, take their place in the keyboard order.
    setTabOrder(f.brightnessSlider, xSlider->Slider());
    setTabOrder(xSlider->Slider(), ySlider->Slider());
    setTabOrder(ySlider->Slider(), f.xFirst);
    // The slider hosts take the preview's width and height.
    f.xSliderHost->setFixedWidth(CPatternPreview::kWidth);
    f.ySliderHost->setFixedHeight(CPatternPreview::kHeight);
    // Room for the longest distance beside the vertical track.
    ySlider->Slider()->setMinimumWidth(ySlider->Slider()->sizeHint().width() +
                                       fontMetrics().horizontalAdvance("00 mm"));
    m_ui = {f.testMode,
            f.crosshair,
            f.lines,
            {f.brightnessEdit, f.brightnessSlider, f.brightnessMin, f.brightnessMax},
            {f.xFirst, f.xSecond, xSlider, f.xDistance, f.xUnit},
            {f.yFirst, f.ySecond, ySlider, f.yDistance, f.yUnit},
            f.scale,
            f.scaleEdit,
            f.ping,
            f.pingIcon,
            f.pingText,
            f.overlays,
            f.yHist,
            f.rgbHist,
            f.smpte,
            f.frameNum,
            f.fieldMark,
            f.preview};
    // The captions name the second edits and the distances too.
    const std::pair<QWidget*, const char*> names[] = {
        {f.xSecond, "X (columns) 2nd"}, {f.ySecond, "Y (rows) 2nd"}, {f.xDistance, "X distance"},
        {f.yDistance, "Y distance"},    {f.scaleEdit, "Scale"},      {f.brightnessSlider, "Brightness"}};
    for (auto [widget, name] : names) widget->setAccessibleName(name);
    // scale() also rejects 0, so only positive values are used.
    f.scaleEdit->setValidator(new QDoubleValidator(0.0, 1e12, 6, f.scaleEdit));
    f.overlays->setVisible(false); // until the camera is known to be of the SDI series

    const Ui& u = m_ui;
    m_testMode = Bind<ParamList>("TestMode", u.testMode, ParamList::Writes::Id);
    m_crosshair = Bind<ParamCheck>("EnableXHair", u.crosshair);
    m_lines = Bind<ParamCheck>("EnableLines", u.lines);
    // The Axis members are captured by reference in lambdas and connections, which holds because
    // they are members of this dialog.
    declareAxis(m_y, "Adjust_1stLine_Vert", "Adjust_2ndLine_Vert", u.y);
    declareAxis(m_x, "Adjust_1stLine_Hor", "Adjust_2ndLine_Hor", u.x);
    m_brightness = Bind<ParamNumber>("LineBrightness", u.brightness.edit, u.brightness.slider);
    m_brightness->SetRangeLabels(u.brightness.minLabel, u.brightness.maxLabel);

    auto* overlay =
        Bind<ParamBits>("Overlay_Reg", std::vector<std::pair<QCheckBox*, uint32_t>>{{u.yHist, YHist},
                                                                                    {u.rgbHist, RgbHist},
                                                                                    {u.frameNum, FrameNum},
                                                                                    {u.fieldMark, FieldMark},
                                                                                    {u.smpte, Smpte}});
    overlay->RestoreOnRefusal();
    // The overlay bits are left out unless the camera is of the SDI series.
    OmitWhen({overlay}, [this] { return !IsSdi(); });

    // The limits of the line positions, and what selects them.
    m_x.limits = Watch("LVAL_MinMax");
    m_y.limits = Watch("FVAL_MinMax");
    // The selectors are watched without keeping the pointer; ParamChanged reacts to their names.
    Watch("LVAL_SEL");
    Watch("FVAL_SEL");

    // The marks are set only in the superimposed mode; the lines also need
    // their check box, the crosshair its own.
    auto lines = [this] { return superimposed() && m_lines->Checked(); };
    for (ParamControl* c : std::initializer_list<ParamControl*>{m_crosshair, m_lines, m_brightness})
        EnableWhen(c, [this] { return superimposed(); });
    for (Axis* a : {&m_x, &m_y}) {
        for (ParamControl* c : std::initializer_list<ParamControl*>{a->first, a->second, a->pair})
            EnableWhen(c, lines);
        EnableWhen({a->widgets.slider, a->widgets.distance, a->widgets.unit}, lines);
    }
    EnableWhen({f.firstCaption, f.secondCaption, f.distCaption, f.xCaption, f.yCaption}, lines);
    EnableWhen({u.scale}, [this] { return superimposed(); });
    EnableWhen({u.scaleEdit, f.scaleUnit}, [this] { return superimposed() && m_ui.scale->isChecked(); });
    Rule([this, lines] {
        for (Axis* a : {&m_x, &m_y}) {
            VuDoubleSlider* s = a->widgets.slider->Slider();
            // An axis whose thumb or band is being dragged is skipped, so the rule does not move
            // the slider under the operator.
            if (s->Dragging(VuDoubleSlider::Low) || s->Dragging(VuDoubleSlider::High) || s->BandDrag())
                continue;
            a->widgets.slider->SetRange(static_cast<double>(a->first->Minimum()),
                                        static_cast<double>(a->first->Maximum()));
            // The range comes from the first line's number, and its maximum from axisMaximum
            // through RangeOf.
            s->SetValues(static_cast<double>(a->first->Value()), static_cast<double>(a->second->Value()));
            showDistance(*a, a->first->Value(), a->second->Value());
        }
        CPatternPreview* p = m_ui.preview;
        // The preview's sensor is as large as the two axes' maxima.
        p->SetSensorSize(QSize(static_cast<int>(axisMaximum(m_x)), static_cast<int>(axisMaximum(m_y))));
        p->SetPattern(CPatternPreview::PatternOf(m_ui.testMode->currentText()));
        p->SetCrosshair(superimposed() && m_crosshair->Checked());
        const int64_t top = m_brightness->Maximum();
        // Brightness as a fraction of the maximum; for example, 128 of 255 gives about 0.50. A
        // maximum of 0 gives full brightness.
        p->SetBrightness(top > 0 ? static_cast<double>(m_brightness->Value()) / static_cast<double>(top)
                                 : 1.0);
        // The marks are cleared here. showDistance sets them again only while lines are shown.
        if (!lines()) {
            p->SetColumns(std::nullopt);
            p->SetRows(std::nullopt);
        }
    });
    // An index of 0, or -1 for an empty list, is "Off".
    Status([this] { return m_ui.testMode->currentIndex() <= 0 ? "Off" : "On"; });

    // The scale changes the distance texts, so the rules run again.
    connect(u.scale, &QCheckBox::toggled, this, &CDlgPattern::Reevaluate);
    connect(u.scaleEdit, &QLineEdit::editingFinished, this, &CDlgPattern::Reevaluate);

    m_pingRead.setSingleShot(true);
    m_pingRead.setInterval(kPingDelayMs);
    m_pingHold.setSingleShot(true);
    // A new click cancels any held result, shows the busy icon and reads after the delay.
    connect(u.ping, &QPushButton::clicked, this, [this] {
        m_pingHold.stop();
        showPing(kPingBusy, {});
        m_pingRead.start();
    });
    connect(&m_pingRead, &QTimer::timeout, this, &CDlgPattern::ping);
    connect(&m_pingHold, &QTimer::timeout, this, [this] { showPing(kPingIdle, {}); });
    showPing(kPingIdle, {});
}

void CDlgPattern::declareAxis(Axis& axis, const char* first, const char* second, const LineWidgets& w) {
    axis.widgets = w;
    axis.first = Bind<ParamNumber>(first, w.first);
    axis.second = Bind<ParamNumber>(second, w.second);
    // The slider is drawn by the dialog's rule, which also knows the range.
    axis.pair = Bind<ParamPair>(first, second, w.slider->Slider(), [](int64_t, int64_t) {});
    for (ParamControl* c : std::initializer_list<ParamControl*>{axis.first, axis.second, axis.pair})
        c->RestoreOnRefusal();
    // The first line never lies beyond the second: a typed or stepped value
    // that would put it there is undone and nothing is written.
    ParamNumber* lo = axis.first;
    ParamNumber* hi = axis.second;
    // For example, with the second line at 500, a first line of 600 is refused.
    lo->accept = [lo, hi](int64_t v) { return v >= lo->Minimum() && v <= hi->Value(); };
    hi->accept = [lo, hi](int64_t v) { return v <= hi->Maximum() && v >= lo->Value(); };
    lo->acceptStep = lo->accept;
    hi->acceptStep = hi->accept;
    for (ParamNumber* n : {lo, hi})
        RangeOf(n, [this, &axis] { return Limits{axis.first->StoredMinimum(), axisMaximum(axis)}; });

    VuDoubleSliderControl* slider = w.slider;
    // The slider's label says what the distance edit says.
    slider->Slider()->SetLabelText([this, &axis](double, double) {
        const auto [lo, hi] = sliderLines(axis, axis.widgets.slider->Slider()->BandDrag());
        const auto [text, unit] = DistanceText(lo, hi, scale());
        return text + ' ' + unit;
    });
    // Moving only updates the edits and distance, and only a release writes.
    connect(slider, &VuDoubleSliderControl::changing, this, [this, &axis] { sliderMoving(axis); });
    connect(slider, &VuDoubleSliderControl::changed, this, [this, &axis] { sliderReleased(axis); });
}

int64_t CDlgPattern::axisMaximum(const Axis& axis) const {
    // The camera reports the largest position in the high half of its
    // limits, the current size in the low half.
    const auto limits = static_cast<uint32_t>(axis.limits ? axis.limits->Value() : 0);
    // For example, a value of 0x05000400 gives 1280. With a high half of 0, the low half gives
    // 1024, and with both 0 the stored maximum applies. The result is never below the stored
    // minimum.
    int64_t max = limits >> 16;
    if (max == 0) max = limits & 0xFFFF;
    if (max == 0) max = axis.first->StoredMaximum();
    return std::max(max, axis.first->StoredMinimum());
}

void CDlgPattern::fitAxis(Axis& axis) {
    // Nothing is corrected until both lines have camera values.
    if (!axis.first->Known() || !axis.second->Known()) return;
    const int64_t max = axisMaximum(axis);
    // The first line before the second, so that the camera never holds a
    // first line beyond the second.
    if (axis.first->Value() > max) axis.first->Write(axis.first->StoredMinimum());
    if (axis.second->Value() > max) axis.second->Write(max);
}

void CDlgPattern::BeforeRead() {
    m_shown = false; // no corrections from values of the last reading
    m_ui.overlays->setVisible(IsSdi());
    // The overlay group may have appeared or gone, so the dialog resizes to fit.
    adjustSize();
}

void CDlgPattern::AfterShow() {
    m_shown = true;
    fitAxis(m_x);
    fitAxis(m_y);
}

void CDlgPattern::ParamChanged(const _KivStParam& p) {
    // Parameter changes before the dialog is shown do not trigger corrections.
    if (!m_shown) return;
    const std::string_view name = p.name;
    for (auto [axis, selector, limits] :
         {std::tuple{&m_x, "LVAL_SEL", "LVAL_MinMax"}, std::tuple{&m_y, "FVAL_SEL", "FVAL_MinMax"}}) {
        if (name == selector) axis->limits->Read(); // the camera's limits follow the selection
        if (name == selector || name == limits) fitAxis(*axis);
    }
}

void CDlgPattern::OnSizeRefresh(int, int) {
    // Reads both axes' limits again after a size change and fits the lines to them.
    if (!m_shown || !Connected()) return;
    for (Axis* axis : {&m_x, &m_y}) {
        axis->limits->Read();
        fitAxis(*axis);
    }
}

std::pair<int64_t, int64_t> CDlgPattern::sliderLines(const Axis& axis, bool band) const {
    const VuDoubleSlider* s = axis.widgets.slider->Slider();
    int64_t lo = std::llround(s->LowValue()), hi = std::llround(s->HighValue());
    // For example, with a width of 50, thumbs rounded to 980 and 1031, and a maximum of 1000, hi
    // becomes min(1030, 1000) = 1000 and lo becomes 950.
    if (band) {
        // The pair moves as one: its distance stays what it was, whatever
        // the rounding of the thumbs' pixels.
        const int64_t width = axis.second->Value() - axis.first->Value();
        hi = std::min(lo + width, axisMaximum(axis));
        lo = hi - width;
    }
    return {lo, hi};
}

void CDlgPattern::sliderMoving(Axis& axis) {
    const auto [lo, hi] = sliderLines(axis, axis.widgets.slider->Slider()->BandDrag());
    axis.widgets.first->SetValue(lo);
    axis.widgets.second->SetValue(hi);
    showDistance(axis, lo, hi);
}

void CDlgPattern::sliderReleased(Axis& axis) {
    // Both ends move only when the bar between them was dragged.
    auto [lo, hi] = sliderLines(axis, false);
    const bool lowMoved = lo != axis.first->Value(), highMoved = hi != axis.second->Value();
    if (lowMoved && highMoved) {
        std::tie(lo, hi) = sliderLines(axis, true);
        axis.pair->Commit(lo, hi);
    } else if (lowMoved) {
        axis.first->Write(lo);
    } else if (highMoved) {
        axis.second->Write(hi);
    }
    Reevaluate(); // also when nothing was written: the slider shows the values again
}

void CDlgPattern::showDistance(const Axis& axis, int64_t first, int64_t second) {
    auto [text, unit] = DistanceText(first, second, scale());
    axis.widgets.distance->setText(text);
    axis.widgets.unit->setText(unit);
    // The distance text always updates, but the preview marks only while the lines are shown.
    if (!superimposed() || !m_lines->Checked()) return;
    const std::pair<int, int> marks{static_cast<int>(first), static_cast<int>(second)};
    if (&axis == &m_x)
        m_ui.preview->SetColumns(marks);
    else
        m_ui.preview->SetRows(marks);
}

std::optional<double> CDlgPattern::scale() const {
    if (!m_ui.scale->isChecked()) return std::nullopt;
    bool ok = false;
    // The C locale makes "." the decimal point whatever the system locale. NaN fails the s > 0.0
    // test, and infinity fails isfinite.
    const double s = QLocale::c().toDouble(m_ui.scaleEdit->text().trimmed(), &ok);
    if (!ok || !(s > 0.0) || !std::isfinite(s)) return std::nullopt;
    return s;
}

bool CDlgPattern::superimposed() const {
    return m_ui.testMode->currentIndex() == kSuperimposedEntry;
}

void CDlgPattern::ping() {
    bool answer = false;
    // The result is OK only when connected, the read returns 0 and the answer is true.
    const bool ok = Connected() && Storage().GetParamBool("Ping", answer) == 0 && answer;
    showPing(ok ? kPingOk : kPingErr, ok ? "OK" : "Err");
    // The hold timer's timeout puts the idle icon back.
    m_pingHold.start(ok ? kPingOkMs : kPingErrMs);
}

void CDlgPattern::showPing(const QString& icon, const QString& text) {
    m_pingIcon = icon;
    // The icon is drawn at 20 by 20 at the window's device pixel ratio, so it stays sharp on
    // scaled displays.
    m_ui.pingIcon->setPixmap(QIcon(icon).pixmap(QSize(20, 20), devicePixelRatioF()));
    m_ui.pingText->setText(text);
}

} // namespace tessel
