// The I/O Control dialog: the function and active level of each input line
// (CC1, CC2, In1, In2) and output line (Out1, Out2, CL spare), and the two
// standard strobes: their firing mode, duration and position, limited by the
// current frame time.
#pragma once

#include "dialogs/OptionDialog.h"
#include "dialogs/ParamControls.h"

#include <array>

class QComboBox;

namespace tessel {

class CDlgIO_2 : public COptionDialog {
    Q_OBJECT
public:
    CDlgIO_2(const DialogEnv& env, QWidget* parent);

    struct Line {
        QComboBox *active, *options, *edge; // edge: inputs only, not shown
    };
    struct Ui {
        std::array<Line, 7> lines; // CC1, CC2, In1, In2, Out1, Out2, CL spare
        NumberWidgets duration1, duration2, position1, position2;
        QComboBox *enable1, *enable2;
    };
    const Ui& Widgets() const { return m_ui; }

    // After a speed change: the frame time is read again and limits the strobes.
    void OnSizeRefresh(int dx, int dy) override;

private:
    Ui m_ui{};
    ParamWatch* m_frameTime = nullptr;
};

} // namespace tessel
