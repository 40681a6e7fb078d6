/*
 * Builds the Processing dialog and keeps the four transfer points in step across two double
 * sliders, the level tool and four watched camera parameters. m_points holds the values shown. The
 * watches fill it from the camera, and slider moves and curve drags overwrite it and mirror it to
 * the other widgets. commitPoints writes only the values the mode's profile uses, when a slider or
 * drag is released. showCurve runs as a rule and after layout changes, and redraws the widgets
 * from m_points and the mode. The processing area binds its numbers, takes the master area's
 * limits and rewrites its offsets before its state.
 */
#include "dialogs/DlgImageEnhancement2.h"

#include "controls/DoubleSlider.h"
#include "ui_DlgImageEnhancement2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {
constexpr int kProcessingId = 1008;
constexpr int64_t kLevelMax = 4095; // the transfer points are 12-bit levels
constexpr int kToolSize = 200, kCompactToolSize = 150;

// Rounds a widget value to the nearest level in 0..4095; for example, 4100.6 rounds to 4101 and
// clamps to 4095, and -0.4 gives 0.
int64_t level(double v) {
    return std::clamp<int64_t>(std::llround(v), 0, kLevelMax);
}
} // namespace

CDlgImageEnhancement2::CDlgImageEnhancement2(const DialogEnv& env, QWidget* parent)
    : COptionDialog(env, "CDlgImageEnhancement2", kProcessingId, parent) {
    setWindowTitle("Processing - Image Enhancement");
    ::Ui::CDlgImageEnhancement2Form form;
    form.setupUi(this);
    // The output slider is made in code, so it is given keyboard focus and put into the tab order
    // between the curve and the input slider.
    auto* output = new VuDoubleSlider(form.outputHost, VuDoubleSlider::Track::VerticalUp);
    output->setFocusPolicy(Qt::StrongFocus);
    form.outputLayout->addWidget(output);
    form.outputCaption->setBuddy(output);
    setTabOrder(form.levelTool, output);
    setTabOrder(output, form.input);
    auto* area = new CDlgArea(kArea, CDlgArea::Kind::Processing, {}, form.areaHost);
    form.areaLayout->addWidget(area);
    m_ui = {form.lutEnable, form.lut, form.mode, form.input, output, form.levelTool, form.areaHost, area};

    const Ui& u = m_ui;
    // Both sliders get the same setup. While a thumb moves, "changing" updates m_points and the
    // curve, and on release "changed" writes to the camera.
    for (auto [slider, first, second, name] : {std::tuple{u.input, "X1", "X2", "Input levels X1, X2"},
                                               {output, "Y1", "Y2", "Output levels Y1, Y2"}}) {
        slider->SetIntegerMode(true);
        slider->SetRange(0, kLevelMax);
        slider->SetThumbName(VuDoubleSlider::Low, first);
        slider->SetThumbName(VuDoubleSlider::High, second);
        slider->setAccessibleName(name);
        connect(slider, &VuDoubleSlider::changing, this, &CDlgImageEnhancement2::fromSliders);
        connect(slider, &VuDoubleSlider::changed, this, &CDlgImageEnhancement2::commitPoints);
    }
    u.levelTool->setAccessibleName("Transfer curve");
    u.levelTool->SetRange(kLevelMax, kLevelMax);
    connect(u.levelTool, &VuSixStateLevelTool::dragging, this, &CDlgImageEnhancement2::fromTool);
    // The release takes the final position first, so the last bit of the drag is committed too.
    connect(u.levelTool, &VuSixStateLevelTool::released, this, [this] {
        fromTool();
        commitPoints();
    });

    ParamCheck* lutEnable = Bind<ParamCheck>("LUT_ENABLE", u.lutEnable);
    Bind<ParamList>("LUT", u.lut, ParamList::Writes::Index);
    m_mode = Bind<ParamList>("Thresh", u.mode, ParamList::Writes::Index);
    m_mode->RestoreOnRefusal(); // a refused mode keeps the curve of the camera's
    // Each watch copies the camera's value into its own member of m_points. A refused write puts
    // the camera's value back.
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

    // The processing area: its rectangle, and the state that says what
    // applies within it.
    area->BindNumbers([this](std::string name, VuSpinEdit* edit) { return Bind<ParamNumber>(name, edit); });
    m_areaMode = Watch(area->Name("EnableAreas_"));
    m_areaMode->RestoreOnRefusal();
    // Shows the radio position whose camera value matches; for example, 3 selects position 2. A
    // value that matches no position, such as 1, leaves the radios as they are.
    m_areaMode->onChange = [area](int64_t v) {
        for (int position = 0; position < 3; ++position)
            if (AreaModeValue(position) == v) area->ShowMode(position);
    };
    connect(area, &CDlgArea::modeChosen, this, [this](int, int position) { chooseAreaMode(position); });
    // The area stays disabled until its state has been read.
    EnableWhen({area}, [this] { return m_areaMode->Known(); });

    // Colour cameras have no enhancement.
    EnableWhen(m_mode, [this] { return !Camera().colour; });
    EnableWhen({area->ModeButton(2)}, [this] { return !Camera().colour; });
    Rule([this] { showCurve(); });
    // "On" when the lookup table is enabled or the mode is anything but index 0.
    Status([=, this] { return lutEnable->Checked() || !m_mode->Is(0) ? "On" : "Off"; });
    // Runs last, after m_mode is bound, because showCurve reads it.
    applyLayout();
}

void CDlgImageEnhancement2::SetCameraDefinition(std::shared_ptr<CamDefDocument> doc) {
    COptionDialog::SetCameraDefinition(std::move(doc));
    // The compact flag depends on the camera definition through IsSdi, so the sizes are set again.
    applyLayout();
}

void CDlgImageEnhancement2::applyLayout() {
    // Compact: a smaller curve.
    m_compact = IsSdi();
    const int size = m_compact ? kCompactToolSize : kToolSize;
    m_ui.levelTool->setFixedSize(size, size);
    m_ui.levelTool->SetRange(kLevelMax, kLevelMax);
    // The sliders' tracks span the curve's sides, so that each thumb lies
    // level with its point.
    m_ui.input->setFixedWidth(VuDoubleSlider::LengthForTrack(size));
    m_ui.output->setFixedHeight(VuDoubleSlider::LengthForTrack(size));
    showCurve();
}

void CDlgImageEnhancement2::AfterShow() {
    takeAreaLimits();
}

void CDlgImageEnhancement2::OnSizeRefresh(int, int) {
    takeAreaLimits();
}

void CDlgImageEnhancement2::takeAreaLimits() {
    // The processing area lies within the limits of the master area's numbers.
    CDlgArea::Limits limits = m_ui.area->GetLimits();
    _KivStParam width, height;
    if (Storage().GetParamData("AOI_Area_Width0", &width) == 0 &&
        Storage().GetParamData("AOI_Area_Height0", &height) == 0)
        limits = {width.nMin, width.nMax, height.nMin, height.nMax};
    m_ui.area->SetLimits(limits);
}

void CDlgImageEnhancement2::chooseAreaMode(int position) {
    // Offsets to 0 first, so that no size is written that would reach past
    // the image from the old offset; the state last.
    const AreaBinding::Numbers& n = m_ui.area->Numbers();
    // For example, offset 100 and size 200 are written as offset 0, size 200, then offset 100. An
    // axis whose offset or size is unknown is skipped.
    for (auto [offset, size] : {std::pair{n.x, n.width}, std::pair{n.y, n.height}}) {
        if (!offset->Known() || !size->Known()) continue;
        const int64_t at = offset->Value(), extent = size->Value();
        offset->Write(0);
        size->Write(extent);
        offset->Write(at);
    }
    // The state is written last, after the offsets and sizes are settled.
    m_areaMode->Write(AreaModeValue(position));
}

LevelProfile CDlgImageEnhancement2::Profile() const {
    // An unknown mode counts as mode 0.
    return VuSixStateLevelTool::Profile(m_mode->Known() ? static_cast<int>(m_mode->Value()) : 0);
}

void CDlgImageEnhancement2::showCurve() {
    const LevelProfile p = Profile();
    const int64_t mode = m_mode->Known() ? m_mode->Value() : 0;
    const bool ordered = mode >= 2 && mode <= 4; // the threshold and levels faces keep x1 <= x2
    VuSixStateLevelTool* tool = m_ui.levelTool;
    // A mode whose profile has no horizontal part is drawn as mode 0.
    tool->SetMode(p.horizontal ? static_cast<int>(mode) : 0);
    tool->SetValues(m_points.x1, m_points.x2, m_points.y1, m_points.y2);
    const auto show = [](VuDoubleSlider* s, bool enabled, bool low, bool high, bool inOrder, int64_t a,
                         int64_t b) {
        for (auto [thumb, used] : {std::pair{VuDoubleSlider::Low, low}, {VuDoubleSlider::High, high}}) {
            // When the values are not kept in order, the thumbs may pass each other, and a thumb
            // the profile does not use is locked. The output thumbs are always independent.
            s->SetIndependent(thumb, !inOrder);
            s->SetLocked(thumb, !used);
        }
        s->SetValues(a, b);
        s->setEnabled(enabled);
    };
    show(m_ui.input, p.horizontal, p.x1, p.x2, ordered, m_points.x1, m_points.x2);
    show(m_ui.output, p.vertical, p.y1, p.y2, false, m_points.y1, m_points.y2);
}

void CDlgImageEnhancement2::fromSliders() {
    const VuDoubleSlider* in = m_ui.input;
    const VuDoubleSlider* out = m_ui.output;
    // Reads both sliders whichever one moved, and passes the result only to the curve, since the
    // sliders already show it.
    m_points = {level(in->LowValue()), level(in->HighValue()), level(out->LowValue()),
                level(out->HighValue())};
    m_ui.levelTool->SetValues(m_points.x1, m_points.x2, m_points.y1, m_points.y2);
}

void CDlgImageEnhancement2::fromTool() {
    const LevelProfile p = Profile();
    // The tool's points 1 and 2 give X1/Y1 and X2/Y2.
    const QPointF a = m_ui.levelTool->ValueOf(1), b = m_ui.levelTool->ValueOf(2);
    // A face moves both coordinates of a point; the values its mode leaves
    // unused stay as they are.
    if (p.x1) m_points.x1 = level(a.x());
    if (p.x2) m_points.x2 = level(b.x());
    if (p.y1) m_points.y1 = level(a.y());
    if (p.y2) m_points.y2 = level(b.y());
    // Both sliders are reset from all four values, so a value the mode leaves unused snaps back to
    // its kept value.
    m_ui.input->SetValues(m_points.x1, m_points.x2);
    m_ui.output->SetValues(m_points.y1, m_points.y2);
}

void CDlgImageEnhancement2::commitPoints() {
    const LevelProfile p = Profile();
    // The loop reads only this copy, so any change a write's answer makes to m_points cannot
    // replace a value still waiting to be written.
    const Points wanted = m_points; // each write shows the camera's answer again
    for (auto [used, watch, value] : {std::tuple{p.x1, m_x1, wanted.x1},
                                      {p.x2, m_x2, wanted.x2},
                                      {p.y1, m_y1, wanted.y1},
                                      {p.y2, m_y2, wanted.y2}})
        if (used && watch->Known()) watch->Write(value);
}

} // namespace tessel
