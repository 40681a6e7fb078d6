#include "dialogs/DlgSettings.h"

#include "dialogs/OutputBits.h"
#include "dialogs/TapReconstr.h"
#include "model/RegisterBinding.h"
#include "ui_DlgSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>

namespace tessel {

namespace {
constexpr int kSettingsId = 1005;
constexpr int kRgbDepth = 4; // "3x8 RGB"
constexpr int kSpeedRefreshMs = 100;
// Bits sent per depth index: 8, 10, 12, 14, and 8 per colour for RGB.
constexpr int kDepthBits[] = {8, 10, 12, 14, 8};

// The tap list: a stored tap mode that needs more channels than the camera
// has is shown as the first entry (the camera keeps it until one is chosen).
class TapList : public ParamList {
public:
    TapList(COptionDialog& dialog, QComboBox* combo, std::function<int()> channels)
        : ParamList(dialog, "TapMode", combo, Writes::Index), m_channels(std::move(channels)) {}

    // The index shown for a value.
    int Shown(int64_t value) const {
        return value < 0 || value > 30 || (int64_t{1} << value) > m_channels() ? 0 : static_cast<int>(value);
    }

protected:
    void showValue(int64_t value) override { ParamList::showValue(Shown(value)); }

private:
    std::function<int()> m_channels;
};

// Two items from the low and high 16 bits of a size pair ("480 lines", "488 lines").
ParamList::ItemSource HalvesOf(const ParamWatch* sizes, const char* unit) {
    return [sizes, unit](std::vector<ParamList::Item>) {
        std::vector<ParamList::Item> items;
        if (!sizes->Known()) return items;
        const auto v = static_cast<uint32_t>(sizes->Value());
        for (uint32_t half : {v & 0xFFFFu, v >> 16})
            items.push_back(
                {static_cast<int64_t>(items.size()), QStringLiteral("%1 %2").arg(half).arg(unit)});
        return items;
    };
}
} // namespace

CDlgSettings::CDlgSettings(const DialogEnv& env, QWidget* parent)
    : COptionDialog(env, "CDlgSettings", kSettingsId, parent) {
    setWindowTitle("Data Output");
    ::Ui::CDlgSettingsForm form;
    form.setupUi(this);
    m_ui = {form.taps,
            form.format,
            form.speed,
            form.depth,
            form.shift,
            form.lines,
            form.pixels,
            form.image,
            form.hMirror,
            form.ffc,
            form.dpc,
            form.hpc,
            form.lutEnable,
            form.ffcList,
            form.dpcList,
            form.hpcList,
            form.lut,
            form.dpcCaption,
            form.hpcCaption,
            {form.sdi0, form.sdi1, form.sdi2, form.sdi3, form.sdi4, form.sdi5, form.sdi6, form.sdi7},
            form.outputBox,
            form.bitsBox,
            form.imageBox,
            form.correctionsBox,
            form.sdiBox,
            new CTapReconstr(form.tapDiagramFrame),
            new COutputBits(form.bitDiagramFrame)};
    form.tapDiagramFrame->layout()->addWidget(m_ui.tapDiagram);
    form.bitDiagramFrame->layout()->addWidget(m_ui.bitDiagram);
    form.format->setAccessibleName(tr("Tap format"));
    m_ui.lut->setAccessibleName(tr("Lookup table"));
    // The flat-field correction has one table; the list names it.
    m_ui.ffcList->addItem(QStringLiteral("FFC1"));
    m_ui.ffcList->setAccessibleName(tr("Flat-field table"));
    const Ui& u = m_ui;

    // Values the lists are built from.
    m_domain = Watch("VidAmp_Domain");
    m_analogCount = Watch("AnalogGainCnt");
    m_digitalCount = Watch("DigitalGainCnt");
    m_fvalSizes = Watch("FVAL_MinMax");
    m_lvalSizes = Watch("LVAL_MinMax");

    auto list = [this](const char* name, QComboBox* combo, ParamList::Writes writes) {
        ParamList* l = Bind<ParamList>(name, combo, writes);
        l->RestoreOnRefusal();
        return l;
    };
    using W = ParamList::Writes;
    m_taps = Bind<TapList>(u.taps, [this] { return VideoChannels(); });
    m_taps->RestoreOnRefusal();
    m_taps->SetItems([this](std::vector<ParamList::Item> items) {
        return ParamList::FirstOf(static_cast<size_t>(VideoChannels()))(std::move(items));
    });
    m_depth = list("Depth", u.depth, W::Index);
    ParamList* speed = list("CamNomSpeed", u.speed, W::Index);
    m_lines = list("FVAL_SEL", u.lines, W::Index);
    m_lines->SetItems(HalvesOf(m_fvalSizes, "lines"));
    m_pixels = list("LVAL_SEL", u.pixels, W::Index);
    m_pixels->SetItems(HalvesOf(m_lvalSizes, "pix"));
    m_shift = list("Shift", u.shift, W::Id);
    m_format = list("Format", u.format, W::Id);
    // Refilled from the list of the tap count shown; empty when the document has none.
    m_format->SetItems([this](std::vector<ParamList::Item> items) {
        return m_formatsOffered ? items : std::vector<ParamList::Item>{};
    });
    ParamList* image = list("EnableNegative", u.image, W::Index);
    ParamWatch* vMirror = Watch("EnableV_Mirror");
    ParamCheck* hMirror = Bind<ParamCheck>("EnableH_Mirror", u.hMirror);

    // The corrections, in both series. A switch the camera refuses shows its
    // previous state again.
    list("LUT", u.lut, W::Index);
    auto correction = [this](const char* name, QCheckBox* box) {
        ParamCheck* c = Bind<ParamCheck>(name, box);
        c->RestoreOnRefusal();
        return c;
    };
    correction("LUT_ENABLE", u.lutEnable);
    correction("FFC", u.ffc);
    correction("DPC", u.dpc);
    ParamList* dpcList = list("DPC", u.dpcList, W::Index);
    correction("HPC", u.hpc);
    ParamList* hpcList = list("HPC", u.hpcList, W::Index);
    std::vector<std::pair<QAbstractButton*, int64_t>> sdiButtons;
    for (size_t i = 0; i < u.sdi.size(); ++i) sdiButtons.emplace_back(u.sdi[i], static_cast<int64_t>(i));
    m_sdi = Bind<ParamRadio>("SDI_Format_Sel", std::move(sdiButtons));

    // The SDI series reads and shows only the corrections and its format.
    OmitWhen({m_domain, m_analogCount, m_digitalCount, m_fvalSizes, m_lvalSizes, m_taps, m_depth, speed,
              m_lines, m_pixels, m_shift, m_format, image, vMirror, hMirror, dpcList, hpcList},
             [this] { return IsSdi(); });
    OmitWhen({m_sdi}, [this] { return !IsSdi(); });

    // The channel count may change with the domain; the formats follow the
    // tap count then shown.
    for (ParamWatch* count : {m_domain, m_analogCount, m_digitalCount})
        count->onChange = [this](int64_t) {
            if (!m_ready) return;
            m_taps->Refill();
            refillFormats();
        };
    m_fvalSizes->onChange = [this](int64_t) { m_lines->Refill(); };
    m_lvalSizes->onChange = [this](int64_t) { m_pixels->Refill(); };
    m_taps->onChange = [this](int64_t) {
        if (m_ready) refillFormats();
    };
    m_format->onChange = [this](int64_t) { showFormat(); };
    m_depth->onChange = [this](int64_t) {
        showFormat();
        showBits();
    };
    m_shift->onChange = [this](int64_t) { showBits(); };
    // The main window reads the camera again after a speed change.
    connect(u.speed, qOverload<int>(&QComboBox::activated), this, [this] {
        if (Env().host) Env().host->StartOneShot(kTimerRefresh, kSpeedRefreshMs);
    });

    EnableWhen({u.ffc, u.ffcList}, [this] { return Camera().modelIndex >= 4; });
    Rule([this] {
        m_ui.tapDiagram->SetCaption(
            m_ui.taps->currentText() + QStringLiteral(" · ") +
            (m_depth->Is(kRgbDepth) ? m_ui.depth->currentText() : m_ui.format->currentText()));
    });
    Status([this] {
        if (IsSdi()) {
            QAbstractButton* b = m_sdi->ButtonFor(m_sdi->Value());
            return b ? b->text() : QString();
        }
        return m_ui.taps->currentText() + ':' + m_ui.depth->currentText().left(2);
    });
    applyLayout();
}

int CDlgSettings::VideoChannels() const {
    const bool digital = m_domain->Known() && m_domain->Value() != 0;
    const ParamWatch* count = digital ? m_digitalCount : m_analogCount;
    return count->Known() && count->Value() > 0 ? static_cast<int>(count->Value()) : 1;
}

void CDlgSettings::SetCameraDefinition(std::shared_ptr<CamDefDocument> doc) {
    COptionDialog::SetCameraDefinition(std::move(doc));
    applyLayout();
}

void CDlgSettings::applyLayout() {
    // The compact layout of the SDI series: the corrections with check boxes
    // for DPC and HPC and the lookup table, and the SDI format.
    const bool sdi = IsSdi();
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_ui.outputBox, m_ui.bitsBox, m_ui.imageBox, m_ui.dpcCaption,
                                         m_ui.dpcList, m_ui.hpcCaption, m_ui.hpcList})
        w->setVisible(!sdi);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_ui.sdiBox, m_ui.dpc, m_ui.hpc, m_ui.lutEnable, m_ui.lut})
        w->setVisible(sdi);
    adjustSize();
}

void CDlgSettings::BeforeRead() {
    m_ready = false;
}

void CDlgSettings::AfterShow() {
    m_ready = true;
    if (IsSdi()) return;
    refillFormats();
    showBits();
}

int CDlgSettings::shownTaps() const {
    return static_cast<TapList*>(m_taps)->Shown(m_taps->Value());
}

void CDlgSettings::refillFormats() {
    // The formats the shown tap count offers; a format it does not offer is
    // replaced by its first one.
    static const char* const kLists[] = {"Format_1_Tap", "Format_2_Tap", "Format_4_Tap"};
    const int taps = shownTaps();
    RegisterBinding b;
    const bool known =
        taps < 3 && Storage().GetLinkedData(kLists[taps], &b, sizeof b) == 0 && !b.NodePath().empty();
    m_formatsOffered = known;
    if (known) m_format->SetPath(std::string(b.NodePath()));
    m_format->Refill();
    QComboBox* combo = m_ui.format;
    if (combo->count() > 0 && combo->currentIndex() < 0) m_format->Write(combo->itemData(0).toLongLong());
    m_ui.tapDiagram->SetTaps(taps, taps + 1);
    showFormat();
}

void CDlgSettings::showFormat() {
    if (!m_ready || IsSdi()) return;
    if (m_depth->Is(kRgbDepth))
        m_ui.tapDiagram->StartRgb();
    else
        m_ui.tapDiagram->SetFormat(static_cast<int>(m_format->Value()));
}

void CDlgSettings::showBits() {
    const int64_t d = m_depth->Value();
    m_ui.bitDiagram->SetBitCount(d >= 0 && d < std::ssize(kDepthBits) ? kDepthBits[d] : 8);
    m_ui.bitDiagram->SetShift(static_cast<int>(-m_shift->Value()));
}

void CDlgSettings::OnSizeRefresh(int, int) {
    if (!IsSdi()) m_lvalSizes->Read();
}

} // namespace tessel
