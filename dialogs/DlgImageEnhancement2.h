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
#include "dialogs/OptionDialog.h"
#include "dialogs/ParamControls.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QWidget;

namespace tessel {
class VuDoubleSliderControl;

class CDlgImageEnhancement2 : public COptionDialog {
    Q_OBJECT
public:
    CDlgImageEnhancement2(const DialogEnv& env, QWidget* parent);

    // The compact layout of the "_IDS" series follows the series tag.
    void SetCameraDefinition(std::shared_ptr<CamDefDocument> doc) override;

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
        VuDoubleSliderControl* input;  // X1, X2
        VuDoubleSliderControl* output; // Y1, Y2, running up
        VuSixStateLevelTool* levelTool;
        QWidget* areaHost; // holds the processing area
    };
    const Ui& Widgets() const { return m_ui; }
    bool Compact() const { return m_compact; }

private:
    void showCurve();
    void fromSliders();
    void fromTool();
    void commitPoints();
    void applyLayout();

    Ui m_ui{};
    QGridLayout* m_layout = nullptr;
    QGroupBox* m_enhancementBox = nullptr;
    ParamList* m_mode = nullptr;
    ParamWatch *m_x1 = nullptr, *m_x2 = nullptr, *m_y1 = nullptr, *m_y2 = nullptr;
    Points m_points;
    bool m_compact = false;
};

} // namespace tessel
