/*
 * Converts the pulse generator's counts to and from microseconds through the granularity exponent,
 * and binds the Pulse dialog's widgets to the generator's parameters. The constructor ties period
 * and width so that each limits the other, derives the delay (period minus width) and the
 * frequency from them, and splits the pulse counter into a 16-bit count and a continuous flag that
 * two radio buttons set. One button toggles the running status, and the button's label and a drawn
 * icon follow that status. The static helpers keep no state.
 */
#include "dialogs/DlgPulse.h"

#include "controls/SpinEdit.h"
#include "ui_DlgPulse.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {
constexpr int kPulseId = 1003;
} // namespace

// Multiplies 10 together |e| times, capped at 18, and inverts the result for a negative e: e = -2
// gives g = 100 and returns 0.01, and e = 0 returns 1.
double CDlgPulse::UnitOf(int64_t e) {
    double g = 1.0;
    for (int64_t i = 0; i < std::min<int64_t>(std::llabs(e), 18); ++i) g *= 10.0;
    return e < 0 ? 1.0 / g : g;
}

// Truncates toward zero through a double: count 1234 at e = -1 is 123.4, shown as 123 µs.
int64_t CDlgPulse::MicrosecondsOf(int64_t count, int64_t e) {
    return static_cast<int64_t>(std::trunc(static_cast<double>(count) * UnitOf(e)));
}

// The inverse, also truncated: 12.7 µs at e = -1 is 127 counts, but at e = 1 (10 µs units) it is
// 1.27, which becomes 1.
int64_t CDlgPulse::CountOf(double microseconds, int64_t e) {
    return static_cast<int64_t>(std::trunc(microseconds / UnitOf(e)));
}

// A 16×16 transparent pixmap with a green disc while running and a grey one when stopped, with a
// white mark on top.
QPixmap CDlgPulse::StatusIcon(bool running) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(running ? QColor(0x1e, 0x7d, 0x32) : QColor(0x61, 0x61, 0x61), 1.2));
    p.setBrush(running ? QColor(0x43, 0xa0, 0x47) : QColor(0xbd, 0xbd, 0xbd));
    // A 13 px circle set 1.5 px in leaves a margin inside the 16 px square, so the antialiased
    // edge is not clipped.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    // A pulse train while running, a flat line when stopped.
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    if (running)
        p.drawPolyline(QPolygonF({{4, 10}, {6, 10}, {6, 6}, {9, 6}, {9, 10}, {12, 10}}));
    else
        p.drawLine(QPointF(4, 8), QPointF(12, 8));
    return pixmap;
}

CDlgPulse::CDlgPulse(const DialogEnv& env, QWidget* parent)
    : COptionDialog(env, "CDlgPulse", kPulseId, parent) {
    setWindowTitle("Pulse");
    ::Ui::CDlgPulseForm form;
    form.setupUi(this);
    m_ui = {form.granularity, form.period, form.width, form.delay,     form.frequency,
            form.continuous,  form.send,   form.count, form.startStop, form.statusIcon};
    const Ui& u = m_ui;

    // Written by index, so the list's value serves directly as the exponent e in every conversion
    // below.
    ParamList* granularity = Bind<ParamList>("Granularity", u.granularity, ParamList::Writes::Index);
    ParamNumber* width = Bind<ParamNumber>("PulseWidth", u.width);
    ParamNumber* period = Bind<ParamNumber>("PulsePeriod", u.period);
    ParamNumber* counter = Bind<ParamNumber>("PulseCounter", u.count);
    ParamWatch* running = Watch("PulseStatus");

    // Period and width: counts shown and typed in µs of the current unit. A
    // typed time is at least one unit; the width never passes the period, and
    // the period never falls below the width, typed or stepped.
    auto shownInUnits = [granularity](int64_t count) {
        return QString::number(MicrosecondsOf(count, granularity->Value()));
    };
    for (ParamNumber* time : {width, period}) {
        time->Edit()->SetFormat(shownInUnits);
        time->parse = [time, granularity](const QString& text) -> std::optional<int64_t> {
            bool ok = false;
            const double us = text.toDouble(&ok);
            // Text that does not parse as a number keeps the current count, so "abc" changes
            // nothing.
            return ok ? CountOf(us, granularity->Value()) : time->Value();
        };
        time->accept = [](int64_t) { return true; }; // the typed time is fitted instead (adjust)
        time->RestoreOnRefusal();
    }
    // Fits a typed width between max(1, minimum) and max(1, min(maximum, period)). For example,
    // with minimum 0, maximum 1000 and period 400, a typed 500 becomes 400 and a typed 0 becomes
    // 1.
    width->adjust = [width, period](int64_t count) {
        return std::clamp<int64_t>(count, std::max<int64_t>(1, width->Minimum()),
                                   std::max<int64_t>(1, std::min(width->Maximum(), period->Value())));
    };
    // The period's lower bound is the largest of 1, its minimum and the current width: with width
    // 400, a typed 300 becomes 400.
    period->adjust = [width, period](int64_t count) {
        return std::clamp<int64_t>(count, std::max({int64_t{1}, period->Minimum(), width->Value()}),
                                   std::max<int64_t>(1, period->Maximum()));
    };
    // Steps are refused rather than fitted, so a step that would pass the other time leaves both
    // unchanged.
    width->acceptStep = [period](int64_t count) { return count <= period->Value(); };
    period->acceptStep = [width](int64_t count) { return count >= width->Value(); };
    // A new unit redraws both times.
    granularity->onChange = [width, period, shownInUnits](int64_t) {
        for (ParamNumber* time : {width, period}) time->Edit()->SetFormat(shownInUnits);
    };
    Rule([=, this] {
        const int64_t e = granularity->Value();
        // The delay is the period minus the width, converted to µs like the other two times.
        m_ui.delay->setText(QString::number(MicrosecondsOf(period->Value() - width->Value(), e)));
        // The frequency is 1e6 divided by the period in µs, in Hz. For example, period 500 at e =
        // -1 is 50 µs, shown as 20000.000; the field is left empty for a period of zero or less.
        const double periodUs = UnitOf(e) * static_cast<double>(period->Value());
        m_ui.frequency->setText(periodUs > 0 ? QString::asprintf("%.3f", 1e6 / periodUs) : QString());
    });

    // Number of pulses: the count in the low 16 bits, continuous in bit 16;
    // the count is edited only while pulses are counted ("Send").
    const auto count = [counter] { return counter->Value() & kPulseCountMask; };
    // Any value above the mask counts as continuous: 0x10005 is continuous with a count of 5.
    const auto continuous = [counter] { return counter->Value() > kPulseCountMask; };
    u.count->SetFormat([](int64_t v) { return QString::number(v & kPulseCountMask); });
    counter->RestoreOnRefusal();
    // Masks the stored maximum so the flag bit does not widen the count's range: 0x1FFFF becomes
    // 0xFFFF.
    RangeOf(counter, [counter] {
        return Limits{counter->StoredMinimum(), counter->StoredMaximum() & kPulseCountMask};
    });
    EnableWhen(counter, [continuous] { return !continuous(); });
    // Switching to continuous keeps the current count and adds the flag bit.
    connect(u.continuous, &QRadioButton::clicked, this,
            [counter, count] { counter->Write(count() + kPulsesContinuous); });
    // A count of 0 under "Continuous" sends one pulse: the camera counts from 1.
    connect(u.send, &QRadioButton::clicked, this,
            [counter, count] { counter->Write(std::max<int64_t>(1, count())); });
    Rule([this, counter, continuous] {
        // Until the counter has been read, neither radio button is checked from a default value.
        if (!counter->Known()) return;
        (continuous() ? m_ui.continuous : m_ui.send)->setChecked(true);
    });

    // Start and stop.
    connect(u.startStop, &QPushButton::clicked, this,
            [running] { running->Write(running->Value() ? 0 : 1); });
    Rule([this, running] {
        // Any nonzero status means running.
        const bool on = running->Value() != 0;
        m_ui.startStop->setText(on ? tr("&Stop") : tr("&Start"));
        m_ui.statusIcon->setPixmap(StatusIcon(on));
        m_ui.statusIcon->setToolTip(on ? tr("Running") : tr("Stopped"));
        m_ui.statusIcon->setAccessibleDescription(on ? tr("Running") : tr("Stopped"));
    });
    Status([running] { return running->Value() ? "On" : "Off"; });
}

} // namespace tessel
