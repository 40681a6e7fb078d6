// The Data Output dialog: how pixel data leave the camera (taps and tap
// format, speed, bit depth and shift, line and frame size, positive or
// negative image, horizontal mirror) and the pixel corrections, with two live
// diagrams: the order in which the taps deliver the pixels and the window of
// pixel bits that is sent. The SDI series shows only the corrections and its
// SDI format.
#pragma once

#include "dialogs/OptionDialog.h"
#include "dialogs/ParamControls.h"

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace tessel {

class COutputBits;
class CTapReconstr;

class CDlgSettings : public COptionDialog {
    Q_OBJECT
public:
    CDlgSettings(const DialogEnv& env, QWidget* parent);

    struct Ui {
        QComboBox *taps, *format, *speed, *depth, *shift, *lines, *pixels, *image;
        QCheckBox* hMirror;
        QCheckBox *ffc, *dpc, *hpc, *lutEnable;
        QComboBox *ffcList, *dpcList, *hpcList, *lut;
        QLabel *dpcCaption, *hpcCaption;
        std::array<QRadioButton*, 8> sdi;
        QGroupBox *outputBox, *bitsBox, *imageBox, *correctionsBox, *sdiBox;
        CTapReconstr* tapDiagram;
        COutputBits* bitDiagram;
    };
    const Ui& Widgets() const { return m_ui; }

    // The number of video channels the taps may use: AnalogGainCnt in the
    // analog domain (VidAmp_Domain 0 or absent), else DigitalGainCnt; 1 when
    // the count is unknown.
    int VideoChannels() const;

    void SetCameraDefinition(std::shared_ptr<CamDefDocument> doc) override;
    // After a speed or size change the line valid sizes are read anew.
    void OnSizeRefresh(int dx, int dy) override;

protected:
    void BeforeRead() override;
    void AfterShow() override;

private:
    void applyLayout();
    int shownTaps() const;
    void refillFormats();
    void showFormat();
    void showBits();

    Ui m_ui{};
    bool m_ready = false;          // every value shown: the format rule may write
    bool m_formatsOffered = false; // the document lists the formats of the tap count shown
    ParamList *m_taps = nullptr, *m_format = nullptr, *m_depth = nullptr, *m_shift = nullptr;
    ParamList *m_lines = nullptr, *m_pixels = nullptr;
    ParamWatch *m_domain = nullptr, *m_analogCount = nullptr, *m_digitalCount = nullptr;
    ParamWatch *m_fvalSizes = nullptr, *m_lvalSizes = nullptr;
    ParamRadio* m_sdi = nullptr;
};

} // namespace tessel
