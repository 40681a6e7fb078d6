/*
 * Builds the AOI dialog: it binds window mode, binning, Keep FrameRate and the image-limit
 * watches, then gives each area a Slot holding its widget, its enable watch and an AreaBinding.
 * The master area exists from the start; numbered areas are created when the camera definition
 * arrives. Image limits flow from OnSizeRefresh, or from a size-related ParamChanged, through
 * Limits() into applyLimits, which hands them to every area, clips the master window and redraws
 * the preview. ParamChanged acts only between AfterShow and the next BeforeRead. Choosing an
 * area's state writes its rectangle before its enable value.
 */
#include "dialogs/DlgAOI_W_sl_2.h"

#include "controls/SpinEdit.h"
#include "ui_DlgAOI_W_sl_2.h"

#include <QCheckBox>
#include <QRadioButton>

#include <algorithm>

namespace tessel {

namespace {
constexpr int kAoiId = 1000;
constexpr int kRefreshDelayMs = 100;
// Maps a binning parameter value to its factor; factor() returns 1 for any value outside 0..4.
constexpr int kBinningFactors[] = {1, 2, 3, 4, 8}; // HorizontalBinning, VerticalBinning 0 .. 4

// The rectangle cut to fit a width x height frame: the size shrinks; the
// offset moves only when it lies outside the frame.
AreaEdges clipped(const AreaEdges& e, int64_t width, int64_t height) {
    // On one axis the start is kept within 0..limit-1, and the size is cut to what remains but
    // never below 1. Example with limit 100: offset 30, size 90 gives 30..100; offset 120, size 50
    // gives 99..100.
    auto axis = [](int offset, int size, int64_t limit, int& from, int& to) {
        from = static_cast<int>(std::clamp<int64_t>(offset, 0, std::max<int64_t>(limit - 1, 0)));
        to = from + static_cast<int>(std::max<int64_t>(std::min<int64_t>(size, limit - from), 1));
    };
    AreaEdges c;
    axis(e.left, e.Width(), width, c.left, c.right);
    axis(e.top, e.Height(), height, c.top, c.bottom);
    return c;
}
} // namespace

CDlgAOI_W_sl_2::CDlgAOI_W_sl_2(const DialogEnv& env, QWidget* parent)
    : COptionDialog(env, "AOI_W_sl_2", kAoiId, parent) {
    setWindowTitle("AOI");
    ::Ui::CDlgAOI_W_sl_2Form f;
    f.setupUi(this);
    // areaView is parented to the area frame so the numbered areas added later go into it; the
    // master is laid out above it on its own.
    m_ui = {f.normal,
            f.center,
            {f.h1, f.h2, f.h3, f.h4, f.h8},
            {f.v1, f.v2, f.v3, f.v4, f.v8},
            f.preview,
            new CDlgAreaView(f.areaFrame)};
    auto* master = new CDlgArea(0, CDlgArea::Kind::Master, {}, f.areaFrame);
    f.areaLayout->addWidget(master);
    f.areaLayout->addWidget(m_ui.areaView);
    f.areaLayout->addStretch(1);

    // Read first, in this order: the window mode, binning, Keep FrameRate and the image size.
    const Ui& u = m_ui;
    m_windowMode = Bind<ParamRadio>(
        "WindowMode", std::vector<std::pair<QAbstractButton*, int64_t>>{{u.normal, 0}, {u.center, 1}});
    m_windowMode->RestoreOnRefusal();
    // The radio at position i stands for parameter value i, which factor() turns into 1x, 2x, 3x,
    // 4x or 8x.
    auto binning = [this](const char* name, const std::array<QRadioButton*, 5>& radios) {
        std::vector<std::pair<QAbstractButton*, int64_t>> buttons;
        for (size_t i = 0; i < radios.size(); ++i) buttons.push_back({radios[i], static_cast<int64_t>(i)});
        return Bind<ParamRadio>(name, buttons);
    };
    m_horizontal = binning("HorizontalBinning", u.horizontal);
    m_vertical = binning("VerticalBinning", u.vertical);
    ParamCheck* keepFps = Bind<ParamCheck>("Keep_FPS", master->KeepFrameRate());
    m_currentWidth = Watch("CurrentWidth");
    m_currentHeight = Watch("CurrentHeight");
    m_widthMin = Watch("Width_min");
    m_widthMax = Watch("Width_max");
    m_heightMin = Watch("Height_min");
    m_heightMax = Watch("Height_max");
    addArea(master);

    // The frame time follows the window mode; a new image size is read
    // again by the main window's refresh.
    for (QRadioButton* r : {u.normal, u.center})
        connect(r, &QRadioButton::clicked, this, [this] {
            if (Env().host) Env().host->SendTimer(kTimerFrameTime);
        });
    for (const auto* radios : {&u.horizontal, &u.vertical})
        for (QRadioButton* r : *radios)
            connect(r, &QRadioButton::clicked, this, [this] {
                // The refresh comes kRefreshDelayMs later through the host's one-shot timer rather
                // than at once; without a host nothing is sent.
                if (Env().host) Env().host->StartOneShot(kTimerRefresh, kRefreshDelayMs);
            });

    // The SDI series has neither window modes nor binning nor Keep FrameRate.
    OmitWhen({m_windowMode, m_horizontal, m_vertical, keepFps}, [this] { return IsSdi(); });
    EnableWhen({u.normal}, [this] { return !IsSdi(); });
    EnableWhen({u.center}, [this] { return !IsSdi() && m_windowMode->Maximum() > 0; });
    for (size_t k = 0; k < 5; ++k)
        EnableWhen({u.horizontal[k], u.vertical[k]}, [this, k] {
            if (IsSdi()) return false;
            const CameraFacts c = Camera();
            // Without the area feature binning needs the normal window mode;
            // the sensors of models 0 and 1 bin at most 2x in the centre window.
            if (c.areaFeature == 0 && !m_windowMode->Is(0)) return false;
            // k >= 2 means the 3x, 4x and 8x radios, which are disabled for models 0 and 1 while
            // the window mode is 1 (centre).
            return !(k >= 2 && (c.modelIndex == 0 || c.modelIndex == 1) && m_windowMode->Is(1));
        });
    // Each rule pass redraws every slot, so a change of the master's state also reaches the
    // numbered areas' drawing style.
    Rule([this] {
        for (const auto& s : m_slots) s->binding->UpdatePreview();
    });
    Status([this] { return masterOn() ? "On" : "Off"; });
}

CDlgAOI_W_sl_2::~CDlgAOI_W_sl_2() = default;

void CDlgAOI_W_sl_2::addArea(CDlgArea* area) {
    const int index = area->Index();
    auto slot = std::make_unique<Slot>();
    slot->area = area;
    // The watch is named by index, e.g. "EnableAreas_0" for the master; each change it sees is
    // only shown on the area's controls.
    slot->enable = Watch(area->Name("EnableAreas_"));
    slot->enable->RestoreOnRefusal();
    slot->enable->onChange = [area](int64_t mode) { area->ShowMode(static_cast<int>(mode)); };
    const AreaBinding::Numbers numbers = area->BindNumbers(
        [this](std::string name, VuSpinEdit* edit) { return Bind<ParamNumber>(std::move(name), edit); });
    // Preview numbers are 1-based, so the master draws as 1 and numbered area i as i + 1; the
    // refusal message names the same number.
    slot->binding =
        std::make_unique<AreaBinding>(*this, numbers, m_ui.preview, index + 1,
                                      QString::asprintf("Incorrect size Area#%d", index + 1).toStdString());
    AreaBinding& b = *slot->binding;
    // Drags and stepped values are bounded by the area's limits, the image at the current binning,
    // rather than by the sensor; they are read at call time, so each SetLimits takes effect.
    b.imageWidth = [area] { return area->GetLimits().maxWidth; };
    b.imageRows = [area] { return area->GetLimits().maxHeight; };
    b.style = [this, index] { return style(index); };
    b.frame = [area] {
        return QSize(static_cast<int>(area->GetLimits().maxWidth),
                     static_cast<int>(area->GetLimits().maxHeight));
    };
    connect(area, &CDlgArea::modeChosen, this, &CDlgAOI_W_sl_2::onModeChosen);

    const std::vector<QWidget*> states = area->StateControls();
    if (index == 0) {
        // The SDI series' master area is always on and fixed.
        OmitWhen({slot->enable}, [this] { return IsSdi(); });
        for (ParamNumber* n : b.All()) EnableWhen(n, [this] { return !IsSdi(); });
        EnableWhen(states, [this] { return !IsSdi(); });
    } else {
        // Numbered slots beyond the count the definition gives stay built but omitted; their
        // numbers and states work only while the master is on.
        OmitWhen({slot->enable, numbers.x, numbers.y, numbers.width, numbers.height},
                 [this, index] { return index > m_numbered; });
        for (ParamNumber* n : b.All()) EnableWhen(n, [this] { return masterOn(); });
        EnableWhen(states, [this] { return masterOn(); });
    }
    m_slots.push_back(std::move(slot));
}

CDlgArea* CDlgAOI_W_sl_2::Area(int index) const {
    return index >= 0 && index < static_cast<int>(m_slots.size()) ? m_slots[static_cast<size_t>(index)]->area
                                                                  : nullptr;
}

// ---- driven by the main window

void CDlgAOI_W_sl_2::SetCameraDefinition(std::shared_ptr<CamDefDocument> doc) {
    COptionDialog::SetCameraDefinition(std::move(doc));
    int64_t count = 0;
    // Without storage, or when AreasCnt cannot be read, there are no numbered areas; otherwise two
    // fewer than AreasCnt, floored at 0, e.g. AreasCnt 6 gives 4.
    m_numbered = Env().storage && Storage().GetParamInt("AreasCnt", count) == 0
                     ? static_cast<int>(std::max<int64_t>(count - 2, 0))
                     : 0;
    // The loop only adds slots, up to 1 + m_numbered. With a smaller count, the extra areas are
    // hidden by ShowFirst and omitted by their OmitWhen rule.
    while (static_cast<int>(m_slots.size()) <= m_numbered) {
        auto* area = new CDlgArea(static_cast<int>(m_slots.size()), CDlgArea::Kind::Numbered, Limits());
        m_ui.areaView->Add(area);
        addArea(area);
    }
    m_ui.areaView->ShowFirst(m_numbered);
    m_ui.areaView->setVisible(m_numbered > 0);
    m_ui.preview->SetAreaCount(1 + m_numbered);
}

void CDlgAOI_W_sl_2::AfterShow() {
    if (IsSdi()) m_slots[0]->area->ShowMode(1);
    // Coordinates hold no more bits than the camera's masks.
    const CameraFacts f = Camera();
    for (const auto& s : m_slots) {
        const AreaBinding::Numbers& n = s->binding->Edits();
        // Cleared bits are only shown, not written.
        for (auto [number, mask] : {std::pair{n.x, f.horizontalLimit}, std::pair{n.width, f.horizontalLimit},
                                    std::pair{n.y, f.verticalLimit}, std::pair{n.height, f.verticalLimit}})
            if ((number->Value() & mask) != number->Value()) number->Display(number->Value() & mask);
    }
    // Limits are handed out without clipping the master, since the values were just read. m_shown
    // turns true only afterwards, so ParamChanged starts acting from here on.
    applyLimits(false);
    m_shown = true;
}

void CDlgAOI_W_sl_2::BeforeRead() {
    m_shown = false; // values read now are shown, not acted upon
}

void CDlgAOI_W_sl_2::OnSizeRefresh(int, int) {
    if (!Connected()) return;
    const CameraFacts f = Camera();
    auto read = [](ParamWatch* w, uint32_t mask) {
        // An unread watch counts as 0; minimums keep all 32 bits, while maximums and current sizes
        // are masked per axis.
        return static_cast<uint32_t>(w->Read().value_or(0)) & mask;
    };
    ImageSizes s;
    s.minWidth = read(m_widthMin, 0xFFFFFFFF);
    s.maxWidth = read(m_widthMax, f.horizontalLimit);
    s.curWidth = read(m_currentWidth, f.horizontalLimit);
    s.minHeight = read(m_heightMin, 0xFFFFFFFF);
    s.maxHeight = read(m_heightMax, f.verticalLimit);
    s.curHeight = read(m_currentHeight, f.verticalLimit);
    // The limits go to the callback before the areas receive them.
    if (Env().storeImageLimits) Env().storeImageLimits(s);
    applyLimits(true);
}

std::optional<std::pair<int, int>> CDlgAOI_W_sl_2::Binning() const {
    if (IsSdi() || !m_horizontal->Known() || !m_vertical->Known()) return std::nullopt;
    return std::pair{factor(m_horizontal), factor(m_vertical)};
}

// ---- rules

int CDlgAOI_W_sl_2::factor(const ParamControl* binning) const {
    if (IsSdi() || !binning->Known()) return 1;
    const int64_t v = binning->Value();
    return v >= 0 && v < 5 ? kBinningFactors[v] : 1;
}

CDlgArea::Limits CDlgAOI_W_sl_2::Limits() const {
    const CameraFacts f = Camera();
    // A maximum not yet known falls back to the camera's sensor size. It is then divided by the
    // binning factor and kept at least 1, e.g. Width_max 640 with 2x horizontal binning gives
    // maxWidth 320.
    const int64_t maxWidth = m_widthMax->Known() ? (m_widthMax->Value() & f.horizontalLimit) : f.maxWidth;
    const int64_t maxHeight = m_heightMax->Known() ? (m_heightMax->Value() & f.verticalLimit) : f.maxHeight;
    return {std::max<int64_t>(m_widthMin->Known() ? m_widthMin->Value() : 1, 1),
            std::max<int64_t>(maxWidth / factor(m_horizontal), 1),
            std::max<int64_t>(m_heightMin->Known() ? m_heightMin->Value() : 1, 1),
            std::max<int64_t>(maxHeight / factor(m_vertical), 1)};
}

bool CDlgAOI_W_sl_2::masterOn() const {
    return IsSdi() || (!m_slots.empty() && m_slots[0]->enable->Value() != 0);
}

int CDlgAOI_W_sl_2::style(int index) const {
    // The master is drawn Active or Off by its enable value. A numbered area is Inactive whenever
    // the master is off; otherwise it is Off at enable 0 and Active for any other value.
    if (index == 0) return masterOn() ? CAOI_Preview::Active : CAOI_Preview::Off;
    if (!masterOn()) return CAOI_Preview::Inactive;
    return m_slots[static_cast<size_t>(index)]->enable->Is(0) ? CAOI_Preview::Off : CAOI_Preview::Active;
}

void CDlgAOI_W_sl_2::applyLimits(bool clipMaster) {
    const CDlgArea::Limits l = Limits();
    for (const auto& s : m_slots) s->area->SetLimits(l);
    // The image window stays within the image (after a binning change).
    if (clipMaster && masterOn() && !IsSdi()) {
        const AreaEdges e = m_slots[0]->area->Edges();
        if (const AreaEdges c = clipped(e, l.maxWidth, l.maxHeight); c != e) m_slots[0]->binding->Replace(c);
    }
    for (const auto& s : m_slots) s->binding->UpdatePreview();
}

// ---- the operator's changes

void CDlgAOI_W_sl_2::onModeChosen(int index, int mode) {
    Slot& s = *m_slots[static_cast<size_t>(index)];
    AreaEdges e = s.area->Edges();
    // A numbered area in use lies within the master area.
    if (index > 0 && masterOn()) {
        const AreaEdges master = m_slots[0]->area->Edges();
        e = clipped(e, master.Width(), master.Height());
    }
    // Off (mode 0) writes no rectangle. When the rectangle is refused, the controls go back to the
    // mode the enable watch still holds, and the enable parameter is left unchanged.
    if (mode != 0 && !s.binding->Replace(e)) {
        s.area->ShowMode(static_cast<int>(s.enable->Value()));
        return;
    }
    s.binding->UpdatePreview();
    // Written after the rectangle, so an area is switched on only once its rectangle holds.
    s.enable->Write(mode);
}

void CDlgAOI_W_sl_2::ParamChanged(const _KivStParam& p) {
    if (!m_shown) return;
    static const char* const kSizeNames[] = {"WindowMode", "HorizontalBinning", "VerticalBinning",
                                             "Keep_FPS",   "FVAL_SEL",          "LVAL_SEL"};
    // Only names that change the image size lead on; any other parameter leaves the limits as they
    // are.
    if (std::none_of(std::begin(kSizeNames), std::end(kSizeNames),
                     [&](const char* n) { return p.name == n; }))
        return;
    applyLimits(true);
    SendTimerLater(kTimerExposure);
}

} // namespace tessel
