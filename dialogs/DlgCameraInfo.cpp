/*
 * Builds a group box with five caption, value and unit rows for size, frame rate, frame time,
 * exposure and temperature, an icon label beside the last row, and a trend plot spanning the grid
 * below. The Set and Text methods only write and read the value labels. SetTemperature maps a
 * reading to one of three icon states, and for the hottest starts a 200 ms timer whose pulseTick
 * alternates the icon between 16 and 17 pixels. The icons are loaded only by InitIndicator. The
 * Record methods append samples or gaps to two trend series whose indices follow the AddSeries
 * order.
 */
#include "dialogs/DlgCameraInfo.h"

#include "controls/TrendPlot.h"

#include <QGridLayout>
#include <QLabel>

namespace tessel {

CDlgCameraInfo::CDlgCameraInfo(QWidget* parent) : QGroupBox("Camera Info", parent) {
    setObjectName("CDlgCameraInfo");
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    grid->setContentsMargins(10, 8, 10, 8);
    // The table pairs each caption with the member pointer the loop fills, the start text, the
    // unit and the object name; its order is the row order, so TMP lands in the last row.
    struct Row {
        const char* caption;
        QLabel** field;
        const char* start;
        const char* unit;
        const char* id;
    } rows[] = {
        {"Size", &m_size, "", "PxL", "field1074"},        {"FPS", &m_fps, "00.000", "fps", "field1070"},
        {"FTM", &m_ftm, "00.000", "ms", "field1073"},     {"EXP", &m_exp, "00.000", "ms", "field1071"},
        {"TMP", &m_tmp, "00.00", "\u00B0C", "field1072"},
    };
    // r counts grid rows; after the loop it is 5, one past the TMP row, which the indicator and
    // trend placement below rely on.
    int r = 0;
    for (const auto& row : rows) {
        auto* caption = new QLabel(row.caption);
        caption->setStyleSheet("color: palette(dark); font-weight: 600;");
        *row.field = new QLabel(row.start);
        (*row.field)->setObjectName(row.id);
        (*row.field)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (*row.field)->setMinimumWidth(QFontMetrics(font()).horizontalAdvance("00000x00000"));
        (*row.field)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(caption, r, 0);
        grid->addWidget(*row.field, r, 1);
        grid->addWidget(new QLabel(row.unit), r, 2);
        ++r;
    }
    // The indicator stays hidden until InitIndicator or SetTemperature gives it a pixmap; its
    // fixed 20x20 size holds both the 16 and 17 pixel pulse frames.
    m_indicator = new QLabel(this);
    m_indicator->setObjectName("indicator1234");
    m_indicator->setFixedSize(20, 20);
    m_indicator->setAlignment(Qt::AlignCenter);
    m_indicator->hide();
    // r - 1 is the TMP row, so the icon sits in a fourth column beside the temperature unit.
    grid->addWidget(m_indicator, r - 1, 3);
    grid->setColumnStretch(1, 1);
    m_trend = new CTrendPlot(this);
    // Series get their indices in the order added, so TMP is 0 and FPS is 1, matching
    // kTemperatureSeries and kFrameRateSeries.
    m_trend->AddSeries("TMP", "\u00B0C", QColor(0xD0, 0x50, 0x20));
    m_trend->AddSeries("FPS", "fps", QColor(0x20, 0x60, 0xC0));
    // The trend takes row 5 and spans all four columns.
    grid->addWidget(m_trend, r, 0, 1, 4);
    m_pulse.setInterval(200);
    connect(&m_pulse, &QTimer::timeout, this, &CDlgCameraInfo::pulseTick);
}

void CDlgCameraInfo::SetSize(const QString& t) {
    m_size->setText(t);
}
void CDlgCameraInfo::SetFrameRate(const QString& t) {
    m_fps->setText(t);
}
void CDlgCameraInfo::SetFrameTime(const QString& t) {
    m_ftm->setText(t);
}
void CDlgCameraInfo::SetExposure(const QString& t) {
    m_exp->setText(t);
}
void CDlgCameraInfo::SetTemperatureText(const QString& t) {
    m_tmp->setText(t);
}
QString CDlgCameraInfo::SizeText() const {
    return m_size->text();
}
QString CDlgCameraInfo::FrameRateText() const {
    return m_fps->text();
}
QString CDlgCameraInfo::FrameTimeText() const {
    return m_ftm->text();
}
QString CDlgCameraInfo::ExposureText() const {
    return m_exp->text();
}
QString CDlgCameraInfo::TemperatureText() const {
    return m_tmp->text();
}

void CDlgCameraInfo::InitIndicator() {
    static const char* files[] = {":/icons/temp_init.svg", ":/icons/temp_cool.svg", ":/icons/temp_warm.svg",
                                  ":/icons/temp_hot.svg"};
    // Icons already loaded are kept, so a repeated call does not reload them; index 0 is the
    // initial icon, shown until the first SetTemperature.
    for (int i = 0; i < 4; ++i)
        if (m_icons[i].isNull()) m_icons[i] = QIcon(files[i]);
    m_indicator->setPixmap(m_icons[0].pixmap(16, 16));
    m_indicator->show();
}

QSize CDlgCameraInfo::IndicatorSize() const {
    // Returns an empty QSize while no pixmap is set, otherwise the pixmap's device-independent
    // size, which changes between the two pulse frames.
    return m_indicator->pixmap().isNull() ? QSize() : m_indicator->pixmap().deviceIndependentSize().toSize();
}

void CDlgCameraInfo::SetTemperature(float t) {
    // Example: 29.9 gives 1 (cool), 30 gives 2 (warm), 50 gives 3 (hot); a NaN fails both
    // comparisons and counts as hot. State 0 never comes from here, so the first call always
    // passes the change check below.
    int state = t < kWarm ? 1 : (t < kHot ? 2 : 3);
    // A reading in the same band returns early, so a running pulse is neither restarted nor reset.
    if (state == m_state || !m_indicator) return;
    m_state = state;
    if (state == 3) {
        m_pulse.start();
    } else {
        m_pulse.stop();
        // Clearing the phase makes the first tick of a later hot state show the 17-pixel frame.
        m_pulseOn = false;
    }
    m_indicator->setPixmap(m_icons[state].pixmap(16, 16));
    m_indicator->show();
}

void CDlgCameraInfo::RecordTemperature(std::optional<double> degrees) {
    // An empty optional records a gap instead of a sample; the frame rate below works the same
    // way.
    if (degrees)
        m_trend->AddSample(kTemperatureSeries, *degrees);
    else
        m_trend->AddGap(kTemperatureSeries);
}

void CDlgCameraInfo::RecordFrameRate(std::optional<double> fps) {
    if (fps)
        m_trend->AddSample(kFrameRateSeries, *fps);
    else
        m_trend->AddGap(kFrameRateSeries);
}

void CDlgCameraInfo::SetTrendShown(bool shown) {
    m_trend->setVisible(shown);
}

bool CDlgCameraInfo::TrendShown() const {
    // isHidden reports the trend's own flag, so it stays true after SetTrendShown(true) even while
    // the group box itself is hidden.
    return !m_trend->isHidden();
}

void CDlgCameraInfo::pulseTick() {
    m_pulseOn = !m_pulseOn;
    // Each 200 ms tick flips the phase and redraws the current state's icon at 17 or 16 pixels;
    // SetTemperature stops the timer for every state but 3.
    m_indicator->setPixmap(m_icons[m_state].pixmap(m_pulseOn ? 17 : 16, m_pulseOn ? 17 : 16));
}

} // namespace tessel
