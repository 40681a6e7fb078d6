// The Processing dialog: the camera's lookup table (enable and choice), its
// image enhancement mode with the mode's two transfer points (X1, X2 on the
// input axis, Y1, Y2 on the output axis), and the processing area in which
// the lookup table or the enhancement applies.
//
// The transfer points are edited three ways that stay in step: a horizontal
// double slider (X1, X2), a vertical one (Y1, Y2) and the level tool, which
// draws the mode's transfer curve. Each mode uses some of the four values (its
// profile); only those are written, when a slider is released or a drag of
// the curve ends.
#pragma once

#include "controls/LevelTool.h"
#include "dialogs/DlgArea.h"
#include "dialogs/OptionDialog.h"
#include "dialogs/ParamControls.h"

class QCheckBox;
class QComboBox;
class QWidget;

namespace tessel {
class VuDoubleSlider;

class CDlgImageEnhancement2 : public COptionDialog {
    Q_OBJECT
public:
    CDlgImageEnhancement2(const DialogEnv& env, QWidget* parent);

    // The compact layout of the "_IDS" series follows the series tag.
    void SetCameraDefinition(std::shared_ptr<CamDefDocument> doc) override;
    // The image size changed: the processing area takes the master area's limits again.
    void OnSizeRefresh(int dx, int dy) override;

    // The transfer points the dialog holds (the camera's, or the operator's
    // not yet written).
    struct Points {
        int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        bool operator==(const Points&) const = default;
    };
    const Points& TransferPoints() const { return m_points; }
    // The profile of the mode shown (none for Disable or an unknown mode).
    LevelProfile Profile() const;

    struct Ui {
        QCheckBox* lutEnable;
        QComboBox* lut;
        QComboBox* mode;
        VuDoubleSlider* input;  // X1, X2
        VuDoubleSlider* output; // Y1, Y2, running up
        VuSixStateLevelTool* levelTool;
        QWidget* areaHost; // holds the processing area
        CDlgArea* area;
    };
    const Ui& Widgets() const { return m_ui; }
    bool Compact() const { return m_compact; }

    // The processing area's index, and the value its state has in the camera
    // for a radio position (0 Off, 1 Lookup Table, 2 Enhancement): 0, 2, 3.
    static constexpr int kArea = 7;
    static int64_t AreaModeValue(int position) { return position > 0 ? position + 1 : 0; }

private:
    void showCurve();
    void fromSliders();
    void fromTool();
    void commitPoints();
    void applyLayout();
    void AfterShow() override;
    void takeAreaLimits();
    void chooseAreaMode(int position);

    Ui m_ui{};
    ParamList* m_mode = nullptr;
    ParamWatch *m_x1 = nullptr, *m_x2 = nullptr, *m_y1 = nullptr, *m_y2 = nullptr;
    ParamWatch* m_areaMode = nullptr;
    Points m_points;
    bool m_compact = false;
};

} // namespace tessel
