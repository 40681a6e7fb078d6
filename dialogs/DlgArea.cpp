/*
 * Builds the widget for one area: a grid of four spin edits, with X and Width on the first row and
 * Y and Height on the second, and the state controls below them. It also builds a scrolling list
 * that shows the numbered areas one at a time. The edits gain their range and fit rules only after
 * the owner binds them through BindNumbers, and SetLimits rebuilds these rules from m_limits each
 * time. State clicks are only reported through modeChosen; the owner decides what to write and
 * calls ShowMode to set the controls.
 */
#include "dialogs/DlgArea.h"

#include "controls/SpinEdit.h"
#include "dialogs/ParamControls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tessel {

namespace {
// Unlike AreaBinding's check, the size here must reach the area's own minimum, e.g. offset 0 and
// size 8 fail with minSize 16.
bool fits(int64_t offset, int64_t size, int64_t minSize, int64_t max) {
    return offset >= 0 && size >= minSize && offset + size <= max;
}
} // namespace

QString CDlgArea::Title(int index, Kind kind) {
    switch (kind) {
    case Kind::Master:
        return QStringLiteral("Master AOI");
    case Kind::Processing:
        return QStringLiteral("Processing AOI");
    case Kind::Numbered:
        break;
    }
    // Numbered areas are titled by their index, e.g. "AOI #3".
    return QString::asprintf("AOI #%d", index);
}

CDlgArea::CDlgArea(int index, Kind kind, Limits limits, QWidget* parent, QStringList captions)
    : QGroupBox(Title(index, kind), parent), m_index(index), m_kind(kind), m_limits(limits),
      m_x(new VuSpinEdit), m_y(new VuSpinEdit), m_width(new VuSpinEdit), m_height(new VuSpinEdit) {
    setObjectName(QString::asprintf("area%d", index));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    struct Field {
        const char* label;
        VuSpinEdit* edit;
        int row, column;
    } fields[] = {
        {"&X:", m_x, 0, 0}, {"&Width:", m_width, 0, 2}, {"&Y:", m_y, 1, 0}, {"&Height:", m_height, 1, 2}};
    for (const Field& f : fields) {
        auto* label = new QLabel(f.label);
        label->setBuddy(f.edit);
        // The label without '&' and ':' plus the group title, e.g. "Width AOI #2".
        f.edit->setAccessibleName(QString(f.label).remove('&').remove(':') + ' ' + title());
        f.edit->setMinimumWidth(64);
        grid->addWidget(label, f.row, f.column, Qt::AlignRight);
        grid->addWidget(f.edit, f.row, f.column + 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* states = new QHBoxLayout;
    if (kind == Kind::Master) {
        auto* enable = new QCheckBox("&Enable");
        m_keepFps = new QCheckBox("&Keep FrameRate");
        m_modes = {enable};
        states->addWidget(enable);
        states->addWidget(m_keepFps);
        // The master's box reports 1 when ticked and 0 when cleared.
        connect(enable, &QCheckBox::clicked, this, [this](bool on) { emit modeChosen(m_index, on ? 1 : 0); });
    } else {
        // Any caption list that does not hold exactly three entries is replaced by the defaults
        // for the kind.
        if (captions.size() != 3)
            captions = kind == Kind::Processing ? QStringList{"&Off", "&Lookup Table", "E&nhancement"}
                                                : QStringList{"&Off", "&Include", "E&xclude"};
        auto* group = new QButtonGroup(this);
        for (int mode = 0; mode < 3; ++mode) {
            auto* radio = new QRadioButton(captions[mode]);
            radio->setAccessibleName(QString(captions[mode]).remove('&') + ' ' + title());
            // Each radio's id in the group is its mode, which idClicked then passes on.
            group->addButton(radio, mode);
            m_modes.push_back(radio);
            states->addWidget(radio);
        }
        connect(group, &QButtonGroup::idClicked, this, [this](int mode) { emit modeChosen(m_index, mode); });
    }
    states->addStretch(1);
    grid->addLayout(states, 2, 0, 1, 4);
    setTabOrder(m_x, m_width);
    setTabOrder(m_width, m_y);
    setTabOrder(m_y, m_height);
}

std::string CDlgArea::Name(const char* prefix) const {
    return prefix + std::to_string(m_index);
}

void CDlgArea::SetLimits(Limits limits) {
    m_limits = limits;
    applyRules();
}

void CDlgArea::applyRules() {
    // Does nothing until BindNumbers has filled m_numbers; BindNumbers calls it right after.
    if (!m_numbers.x) return;
    const Limits& l = m_limits;
    const int64_t minWidth = std::max<int64_t>(l.minWidth, 1), minHeight = std::max<int64_t>(l.minHeight, 1);
    // The offset range leaves room for the minimum size, e.g. maxWidth 320 and minWidth 16 give X
    // 0..304 and Width 16..320.
    m_numbers.x->SetRange(0, std::max<int64_t>(l.maxWidth - minWidth, 0));
    m_numbers.width->SetRange(minWidth, l.maxWidth);
    m_numbers.y->SetRange(0, std::max<int64_t>(l.maxHeight - minHeight, 0));
    m_numbers.height->SetRange(minHeight, l.maxHeight);
    struct Axis {
        ParamNumber *offset, *size;
        int64_t minSize, max;
    } axes[] = {{m_numbers.x, m_numbers.width, minWidth, l.maxWidth},
                {m_numbers.y, m_numbers.height, minHeight, l.maxHeight}};
    // Typed and stepped values keep the area within the limits; one that
    // does not is put back silently.
    for (const Axis& a : axes) {
        ParamNumber *offset = a.offset, *size = a.size;
        const int64_t minSize = a.minSize, max = a.max;
        // Typed and stepped values share one check whose limits are captured by value. Each
        // SetLimits must therefore install new closures, which is why the whole rule set is
        // rebuilt.
        offset->accept = offset->acceptStep = [=](int64_t v) { return fits(v, size->Value(), minSize, max); };
        size->accept = size->acceptStep = [=](int64_t v) { return fits(offset->Value(), v, minSize, max); };
        size->adjust = [](int64_t v) { return v == 0 ? 1 : v; };
    }
    for (ParamNumber* n : {m_numbers.x, m_numbers.y, m_numbers.width, m_numbers.height})
        n->RestoreOnRefusal();
}

bool CDlgArea::Fits(const AreaEdges& e) const {
    return fits(e.left, e.Width(), std::max<int64_t>(m_limits.minWidth, 1), m_limits.maxWidth) &&
           fits(e.top, e.Height(), std::max<int64_t>(m_limits.minHeight, 1), m_limits.maxHeight);
}

AreaEdges CDlgArea::Edges() const {
    auto v = [](VuSpinEdit* e) { return static_cast<int>(e->Value()); };
    return {v(m_x), v(m_y), v(m_x) + v(m_width), v(m_y) + v(m_height)};
}

int CDlgArea::Mode() const {
    // The master reports 1 when Enable is ticked and radios report their position; with nothing
    // checked the mode is 0.
    for (size_t i = 0; i < m_modes.size(); ++i)
        if (m_modes[i]->isChecked()) return m_kind == Kind::Master ? 1 : static_cast<int>(i);
    return 0;
}

void CDlgArea::ShowMode(int mode) {
    if (m_kind == Kind::Master) {
        // For the master any non-zero mode ticks Enable.
        m_modes[0]->setChecked(mode != 0);
        return;
    }
    if (QAbstractButton* b = ModeButton(mode)) b->setChecked(true);
}

QAbstractButton* CDlgArea::ModeButton(int mode) const {
    // The master has a button only for mode 1; any other mode, or one out of range, gives nullptr.
    if (m_kind == Kind::Master) return mode == 1 ? m_modes[0] : nullptr;
    return mode >= 0 && mode < static_cast<int>(m_modes.size()) ? m_modes[static_cast<size_t>(mode)]
                                                                : nullptr;
}

std::vector<QWidget*> CDlgArea::StateControls() const {
    std::vector<QWidget*> w(m_modes.begin(), m_modes.end());
    if (m_keepFps) w.push_back(m_keepFps);
    return w;
}

// ---- CDlgAreaView

CDlgAreaView::CDlgAreaView(QWidget* parent) : QScrollArea(parent), m_list(nullptr) {
    setObjectName("areaView");
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    m_list->addStretch(1);
    setWidget(list);
    // The area the keyboard focus enters is shown whole.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (CDlgArea* a : m_areas)
            if (a->isAncestorOf(now)) verticalScrollBar()->setValue(a->y());
    });
}

void CDlgAreaView::Add(CDlgArea* area) {
    // Inserting at the count of areas keeps the stretch added in the constructor last.
    m_list->insertWidget(static_cast<int>(m_areas.size()), area);
    m_areas.push_back(area);
    fitHeight();
}

void CDlgAreaView::showEvent(QShowEvent* e) {
    fitHeight(); // the areas' final size is known once they are polished and shown
    QScrollArea::showEvent(e);
}

void CDlgAreaView::fitHeight() {
    if (m_areas.empty()) return;
    // One area high: the list scrolls by whole areas.
    const int height = m_areas.front()->sizeHint().height();
    // Every area is measured by the first one's size hint, plus the frame on both sides.
    setFixedHeight(height + 2 * frameWidth());
    verticalScrollBar()->setSingleStep(height);
    verticalScrollBar()->setPageStep(height);
}

void CDlgAreaView::ShowFirst(int count) {
    // Hidden areas stay in the list; a count of 0 hides them all.
    for (size_t i = 0; i < m_areas.size(); ++i) m_areas[i]->setVisible(static_cast<int>(i) < count);
}

} // namespace tessel
