// The output bit window of the Data Output dialog: the fourteen bits of a
// pixel (D13 … D00) and the bits the camera sends, a window of 8, 10, 12 or 14
// bits that the shift moves towards the low bits (brighter) or beyond the high
// bits (darker). Bits of the window outside the pixel are sent as zeros.
#pragma once

#include <QWidget>

namespace tessel {

class COutputBits : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPixelBits = 14;
    static constexpr int kMaxShift = 7;

    explicit COutputBits(QWidget* parent = nullptr);

    // The number of bits sent (8, 10, 12 or 14).
    void SetBitCount(int bits);
    int BitCount() const { return m_bits; }
    // Positive: the window moves towards the high bits (the data are shifted
    // down, darker); negative: towards the low bits (brighter).
    void SetShift(int shift);
    int Shift() const { return m_shift; }

    // The pixel bits the window covers, highest first (may reach beyond
    // 0 … 13, where zeros are sent).
    int HighBit() const { return kPixelBits - 1 + m_shift; }
    int LowBit() const { return HighBit() - m_bits + 1; }
    // One line saying what is sent, e.g. "8 bits sent: D10 … D03".
    QString Summary() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void changed();
    int m_bits = 8;
    int m_shift = 0;
};

} // namespace tessel
