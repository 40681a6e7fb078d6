/*
 * Implements the option-dialog button: it paints its own rounded face with an icon, a caption on
 * the left and the dialog's status text on the right. Each click toggles a pinned state that
 * drives the face and sunken edge, while nextCheckState does nothing. Hover entry and exit are
 * reported through the command signal with the button's control id, and a dialog-closed command
 * unpins it. The status-icon button never pins and uses its own face colours.
 */
#include "controls/DrawButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace tessel {

CDrawButton::CDrawButton(int controlId, const QString& caption, const QIcon& icon, QWidget* parent)
    : QAbstractButton(parent), m_controlId(controlId), m_caption(caption) {
    setText(caption);
    setIcon(icon);
    setMouseTracking(true);
    // Reached with Tab and pressed with Space, Enter or Return, like a push button.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &CDrawButton::onClicked);
}

void CDrawButton::SetPinned(bool pinned) {
    // Whatever is asked, the status-icon button stays unpinned.
    m_pinned = pinned && m_controlId != kStatusIconId;
    update();
}

void CDrawButton::SetStatusText(const QString& text) {
    // An unchanged text costs no repaint.
    if (m_status == text) return;
    m_status = text;
    update();
}

void CDrawButton::SetFaceColors(const QColor& normal, const QColor& pressed, const QColor& statusFace) {
    m_normal = normal;
    m_pressed = pressed;
    m_statusFace = statusFace;
    update();
}

void CDrawButton::OnCommand(int command) {
    if (command == kCmdDialogClosed) SetPinned(false);
}

QSize CDrawButton::sizeHint() const {
    QFontMetrics fm(font());
    // 23 px icon column, the caption, a 12 px gap, room for a status as wide as "[Off]" and a 5 px
    // margin, but never under 150 x 26.
    int w = 23 + fm.horizontalAdvance(m_caption) + 12 + fm.horizontalAdvance(QStringLiteral("[Off]")) + 5;
    return {std::max(w, 150), std::max(26, fm.height() + 10)};
}

void CDrawButton::onClicked() {
    // An empty caption is taken from the button text, which setText may have changed since
    // construction.
    if (m_caption.isEmpty()) m_caption = text();
    // Reached through the clicked signal, so Space, Enter/Return and click() toggle the pin just
    // as the mouse does.
    SetPinned(!m_pinned);
}

void CDrawButton::keyPressEvent(QKeyEvent* e) {
    // Enter or Return with any modifier goes to the base class instead.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void CDrawButton::enterEvent(QEnterEvent* e) {
    QAbstractButton::enterEvent(e);
    // If SetHover already marked the button hovered, no enter command is sent; leaving always
    // sends one.
    if (!m_hover) {
        m_hover = true;
        update();
        emit command(kCmdMouseEnter, m_controlId);
    }
}

void CDrawButton::leaveEvent(QEvent* e) {
    QAbstractButton::leaveEvent(e);
    m_hover = false;
    update();
    emit command(kCmdMouseLeave, m_controlId);
}

void CDrawButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool statusIcon = m_controlId == kStatusIconId;
    // Pressed or pinned: the status-icon button uses the status face and the others the pressed
    // colour. Otherwise the status-icon button shows the pressed colour and the others the normal
    // one.
    QColor face = (isDown() || m_pinned) ? (statusIcon ? m_statusFace : m_pressed)
                                         : (statusIcon ? m_pressed : m_normal);
    if (m_hover && !m_pinned) face = face.darker(104);
    // The half-pixel inset puts the one-pixel edge on pixel centres.
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 5, 5);
    p.fillPath(path, face);
    // Edge: sunken when pinned, raised otherwise.
    QColor light = m_pinned ? face.darker(130) : face.lighter(115);
    QColor dark = m_pinned ? face.lighter(115) : face.darker(135);
    p.setPen(QPen(dark, 1));
    p.drawPath(path);
    p.setPen(QPen(light, 1));
    // The highlight line lies one pixel inside the top edge and 5 px in from each side, clear of
    // the rounded corners.
    p.drawLine(r.topLeft() + QPointF(5, 1), r.topRight() + QPointF(-5, 1));

    const int iconTop = (height() - 20) / 2;
    if (!icon().isNull()) icon().paint(&p, QRect(3, iconTop, 20, 20));

    p.setPen(QColor(0, 0, 255));
    // Caption and status share one rectangle starting at x = 27, so a long caption can run under
    // the right-aligned status.
    QRect textRect = rect().adjusted(23 + 4, 0, -5, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_caption);
    if (!m_status.isEmpty())
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, m_status);
    if (hasFocus()) {
        // The keyboard focus: a dotted frame inside the edge.
        QPainterPath inner;
        inner.addRoundedRect(r.adjusted(2, 2, -2, -2), 3, 3);
        p.setPen(QPen(QColor(0x1c, 0x4f, 0x9c), 1, Qt::DotLine));
        p.drawPath(inner);
    }
}

} // namespace tessel
