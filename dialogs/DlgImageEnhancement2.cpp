#include "dialogs/DlgImageEnhancement2.h"

#include "controls/DoubleSlider.h"
#include "ui_DlgImageEnhancement2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {
constexpr int kProcessingId = 1008;
constexpr int64_t kLevelMax = 4095; // the transfer points are 12-bit levels
constexpr int kToolSize = 200, kCompactToolSize = 150;

int64_t level(double v) {
    return std::clamp<int64_t>(std::llround(v), 0, kLevelMax);
}
} // namespace

CDlgImageEnhancement2::CDlgImageEnhancement2(const DialogEnv& env, QWidget* parent)
    : COptionDialog(env, "CDlgImageEnhancement2", kProcessingId, parent) {
    setWindowTitle("Processing - Image Enhancement");
    ::Ui::CDlgImageEnhancement2Form form;
    form.setupUi(this);
    m_layout = form.layout;
    m_enhancementBox = form.enhancementBox;
    auto* output = new VuDoubleSliderControl(form.outputHost, VuDoubleSlider::Track::VerticalUp);
    form.outputLayout->addWidget(output);
    form.outputCaption->setBuddy(output);
    setTabOrder(form.levelTool, output);
    setTabOrder(output, form.input);
    m_ui = {form.lutEnable, form.lut, form.mode, form.input, output, form.levelTool, form.areaHost};

    const Ui& u = m_ui;
    for (auto [control, first, second, name] : {std::tuple{u.input, "X1", "X2", "Input levels X1, X2"},
                                                {output, "Y1", "Y2", "Output levels Y1, Y2"}}) {
        control->SetIntegerMode(true);
        control->SetRange(0, kLevelMax);
        control->Slider()->SetThumbName(VuDoubleSlider::Low, first);
        control->Slider()->SetThumbName(VuDoubleSlider::High, second);
        control->Slider()->setAccessibleName(name);
        connect(control, &VuDoubleSliderControl::changing, this, &CDlgImageEnhancement2::fromSliders);
        connect(control, &VuDoubleSliderControl::changed, this, &CDlgImageEnhancement2::commitPoints);
    }
    u.levelTool->setAccessibleName("Transfer curve");
    u.levelTool->SetRange(kLevelMax, kLevelMax);
    connect(u.levelTool, &VuSixStateLevelTool::dragging, this, &CDlgImageEnhancement2::fromTool);
    connect(u.levelTool, &VuSixStateLevelTool::released, this, [this] {
        fromTool();
        commitPoints();
    });

    ParamCheck* lutEnable = Bind<ParamCheck>("LUT_ENABLE", u.lutEnable);
    Bind<ParamList>("LUT", u.lut, ParamList::Writes::Index);
    m_mode = Bind<ParamList>("Thresh", u.mode, ParamList::Writes::Index);
    m_mode->RestoreOnRefusal(); // a refused mode keeps the curve of the camera's
    const auto point = [this](const char* name, int64_t Points::*member) {
        ParamWatch* w = Watch(name);
        w->RestoreOnRefusal();
        w->onChange = [this, member](int64_t v) { m_points.*member = v; };
        return w;
    };
    m_x1 = point("Thresh_X1", &Points::x1);
    m_x2 = point("Thresh_X2", &Points::x2);
    m_y1 = point("Thresh_Y1", &Points::y1);
    m_y2 = point("Thresh_Y2", &Points::y2);

    // Colour cameras have no enhancement.
    EnableWhen(m_mode, [this] { return !Camera().colour; });
    Rule([this] { showCurve(); });
    Status([=, this] { return lutEnable->Checked() || !m_mode->Is(0) ? "On" : "Off"; });
    applyLayout();
}

void CDlgImageEnhancement2::SetCameraDefinition(std::shared_ptr<CamDefDocument> doc) {
    COptionDialog::SetCameraDefinition(std::move(doc));
    applyLayout();
}

void CDlgImageEnhancement2::applyLayout() {
    m_compact = IsSdi();
    const int size = m_compact ? kCompactToolSize : kToolSize;
    m_ui.levelTool->setFixedSize(size, size);
    m_ui.levelTool->SetRange(kLevelMax, kLevelMax);
    // Compact: the processing area beside the table and the enhancement.
    m_layout->removeWidget(m_ui.areaHost);
    if (m_compact)
        m_layout->addWidget(m_ui.areaHost, 0, 1, 2, 1, Qt::AlignTop);
    else
        m_layout->addWidget(m_ui.areaHost, 2, 0);
    showCurve();
}

LevelProfile CDlgImageEnhancement2::Profile() const {
    return VuSixStateLevelTool::Profile(m_mode->Known() ? static_cast<int>(m_mode->Value()) : 0);
}

void CDlgImageEnhancement2::showCurve() {
    const LevelProfile p = Profile();
    const int64_t mode = m_mode->Known() ? m_mode->Value() : 0;
    const bool ordered = mode >= 2 && mode <= 4; // the threshold and levels faces keep x1 <= x2
    VuSixStateLevelTool* tool = m_ui.levelTool;
    tool->SetMode(p.horizontal ? static_cast<int>(mode) : 0);
    tool->SetValues(m_points.x1, m_points.x2, m_points.y1, m_points.y2);
    const auto show = [](VuDoubleSliderControl* control, bool enabled, bool low, bool high, bool inOrder,
                         int64_t a, int64_t b) {
        VuDoubleSlider* s = control->Slider();
        for (auto [thumb, used] : {std::pair{VuDoubleSlider::Low, low}, {VuDoubleSlider::High, high}}) {
            s->SetIndependent(thumb, !inOrder);
            s->SetLocked(thumb, !used);
        }
        s->SetValues(a, b);
        control->setEnabled(enabled);
    };
    show(m_ui.input, p.horizontal, p.x1, p.x2, ordered, m_points.x1, m_points.x2);
    show(m_ui.output, p.vertical, p.y1, p.y2, false, m_points.y1, m_points.y2);
}

void CDlgImageEnhancement2::fromSliders() {
    const VuDoubleSlider* in = m_ui.input->Slider();
    const VuDoubleSlider* out = m_ui.output->Slider();
    m_points = {level(in->LowValue()), level(in->HighValue()), level(out->LowValue()),
                level(out->HighValue())};
    m_ui.levelTool->SetValues(m_points.x1, m_points.x2, m_points.y1, m_points.y2);
}

void CDlgImageEnhancement2::fromTool() {
    const LevelProfile p = Profile();
    const QPointF a = m_ui.levelTool->ValueOf(1), b = m_ui.levelTool->ValueOf(2);
    // A face moves both coordinates of a point; the values its mode leaves
    // unused stay as they are.
    if (p.x1) m_points.x1 = level(a.x());
    if (p.x2) m_points.x2 = level(b.x());
    if (p.y1) m_points.y1 = level(a.y());
    if (p.y2) m_points.y2 = level(b.y());
    m_ui.input->Slider()->SetValues(m_points.x1, m_points.x2);
    m_ui.output->Slider()->SetValues(m_points.y1, m_points.y2);
}

void CDlgImageEnhancement2::commitPoints() {
    const LevelProfile p = Profile();
    const Points wanted = m_points; // each write shows the camera's answer again
    for (auto [used, watch, value] : {std::tuple{p.x1, m_x1, wanted.x1},
                                      {p.x2, m_x2, wanted.x2},
                                      {p.y1, m_y1, wanted.y1},
                                      {p.y2, m_y2, wanted.y2}})
        if (used && watch->Known()) watch->Write(value);
}

} // namespace tessel
