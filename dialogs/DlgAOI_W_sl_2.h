// The AOI dialog: window mode, horizontal and vertical binning, the master
// area (the image window, with Keep FrameRate) and the numbered areas (off,
// included or excluded), all drawn in one preview where they can be dragged
// and resized. It reads the image limits at a size refresh and keeps them
// for the other dialogs.
#pragma once

#include "dialogs/AOI_Preview.h"
#include "dialogs/AreaBinding.h"
#include "dialogs/DlgArea.h"
#include "dialogs/OptionDialog.h"
#include "dialogs/ParamControls.h"

#include <array>
#include <memory>
#include <vector>

class QRadioButton;

namespace tessel {

class CDlgAOI_W_sl_2 : public COptionDialog {
    Q_OBJECT
public:
    CDlgAOI_W_sl_2(const DialogEnv& env, QWidget* parent);
    ~CDlgAOI_W_sl_2() override;

    // Builds an area for each the definition counts (AreasCnt less the
    // processing area, which belongs to the Processing dialog).
    void SetCameraDefinition(std::shared_ptr<CamDefDocument> doc) override;
    // Reads the image limits, keeps them in the camera link and hands them to the areas.
    void OnSizeRefresh(int dx, int dy) override;
    std::optional<std::pair<int, int>> Binning() const override;

    struct Ui {
        QRadioButton *normal, *center;
        std::array<QRadioButton*, 5> horizontal, vertical; // 1x, 2x, 3x, 4x, 8x
        CAOI_Preview* preview;
        CDlgAreaView* areaView;
    };
    const Ui& Widgets() const { return m_ui; }
    // Area 0 is the master, 1 ... NumberedAreas() the numbered ones.
    CDlgArea* Area(int index) const;
    int NumberedAreas() const { return m_numbered; }
    // The limits every area keeps: the image for the current binning.
    CDlgArea::Limits Limits() const;

protected:
    void BeforeRead() override;
    void AfterShow() override;
    void ParamChanged(const _KivStParam& param) override;

private:
    struct Slot {
        CDlgArea* area;
        ParamWatch* enable;
        std::unique_ptr<AreaBinding> binding;
    };
    void addArea(CDlgArea* area);
    void onModeChosen(int index, int mode);
    void applyLimits(bool clipMaster);
    bool masterOn() const;
    int style(int index) const;
    int factor(const ParamControl* binning) const;

    Ui m_ui{};
    ParamRadio *m_windowMode = nullptr, *m_horizontal = nullptr, *m_vertical = nullptr;
    ParamWatch *m_widthMin = nullptr, *m_widthMax = nullptr, *m_heightMin = nullptr, *m_heightMax = nullptr;
    ParamWatch *m_currentWidth = nullptr, *m_currentHeight = nullptr;
    std::vector<std::unique_ptr<Slot>> m_slots; // master first
    int m_numbered = 0;
    bool m_shown = false;
};

} // namespace tessel
