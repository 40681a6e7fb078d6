#include "dialogs/OutputBits.h"

#include <QPainter>

#include <algorithm>

namespace tessel {

namespace {
// Columns: the pixel's bits with room on either side for the window shifted
// by up to kMaxShift.
constexpr int kColumns = COutputBits::kPixelBits + 2 * COutputBits::kMaxShift;
constexpr int kLeftColumnBit = COutputBits::kPixelBits - 1 + COutputBits::kMaxShift; // bit of column 0

QString BitName(int bit) {
    return QStringLiteral("D%1").arg(bit, 2, 10, QLatin1Char('0'));
}
} // namespace

COutputBits::COutputBits(QWidget* parent) : QWidget(parent) {
    setObjectName("OutputBits");
    setAccessibleName(tr("Output bits"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    changed();
}

void COutputBits::SetBitCount(int bits) {
    m_bits = std::clamp(bits, 1, kPixelBits);
    changed();
}

void COutputBits::SetShift(int shift) {
    m_shift = std::clamp(shift, -kMaxShift, kMaxShift);
    changed();
}

QString COutputBits::Summary() const {
    QString text = tr("%1 bits sent: %2 … %3").arg(m_bits).arg(BitName(HighBit()), BitName(LowBit()));
    if (m_shift < 0) text += tr(", %1x brighter").arg(-m_shift);
    if (m_shift > 0) text += tr(", %1x darker").arg(m_shift);
    return text;
}

void COutputBits::changed() {
    setAccessibleDescription(Summary());
    setToolTip(Summary());
    update();
}

QSize COutputBits::sizeHint() const {
    return {kColumns * 14, 100};
}

QSize COutputBits::minimumSizeHint() const {
    return {kColumns * 10, 100};
}

void COutputBits::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.window());

    const int cell = std::clamp((width() - 2) / kColumns, 8, 20);
    const int left = (width() - cell * kColumns) / 2;
    const int labelTop = 0, labelHeight = 28;
    const int pixelTop = labelTop + labelHeight + 4, rowHeight = 16;
    const int outTop = pixelTop + rowHeight + 10;
    auto x = [&](int bit) { return left + (kLeftColumnBit - bit) * cell; };

    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.75));
    p.setFont(small);

    const QColor kept = pal.color(QPalette::Highlight);
    const QColor dropped = pal.color(QPalette::Mid);
    const QColor text = pal.color(QPalette::WindowText);
    const int lo = LowBit(), hi = HighBit();

    // The pixel's bits, named from D13 down to D00, the low one marked LSB;
    // bits inside the window in the highlight colour, the others greyed.
    for (int bit = kPixelBits - 1; bit >= 0; --bit) {
        const QRect r(x(bit), pixelTop, cell, rowHeight);
        const bool sent = bit >= lo && bit <= hi;
        p.fillRect(r.adjusted(1, 1, 0, 0), sent ? kept : pal.color(QPalette::Base));
        p.setPen(dropped);
        p.drawRect(r);
        p.save();
        p.translate(r.center().x(), labelTop + labelHeight);
        p.rotate(-90);
        p.setPen(sent ? text : dropped);
        p.drawText(QRect(0, -cell / 2, labelHeight, cell), Qt::AlignLeft | Qt::AlignVCenter, BitName(bit));
        p.restore();
    }

    // The ends of the pixel: beside its row, where the window never reaches.
    p.setPen(text);
    p.drawText(QRect(left, pixelTop, x(kPixelBits - 1) - left - 4, rowHeight),
               Qt::AlignRight | Qt::AlignVCenter, tr("MSB"));
    p.drawText(QRect(x(-1) + 4, pixelTop, width() - x(-1) - 4, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
               tr("LSB"));

    // The window: one bracket over the bits sent; columns outside the pixel
    // are zeros.
    const QRect window(x(hi), outTop, (hi - lo + 1) * cell, rowHeight);
    for (int bit = hi; bit >= lo; --bit) {
        const QRect r(x(bit), outTop, cell, rowHeight);
        const bool inside = bit >= 0 && bit < kPixelBits;
        p.fillRect(r.adjusted(1, 1, 0, 0), inside ? kept.lighter(130) : pal.color(QPalette::Base));
        if (!inside) {
            p.setPen(text);
            p.drawText(r, Qt::AlignCenter, QStringLiteral("0"));
        }
    }
    p.setPen(QPen(text, 1));
    p.drawRect(window);
    // Lines from the window's ends up to the pixel bits it takes.
    p.setPen(QPen(kept.darker(120), 1, Qt::DashLine));
    p.drawLine(window.left(), outTop, window.left(), pixelTop + rowHeight);
    p.drawLine(window.right(), outTop, window.right(), pixelTop + rowHeight);

    p.setPen(text);
    p.setFont(font());
    p.drawText(QRect(0, outTop + rowHeight + 2, width(), height() - outTop - rowHeight - 2),
               Qt::AlignHCenter | Qt::AlignTop, Summary());
}

} // namespace tessel
