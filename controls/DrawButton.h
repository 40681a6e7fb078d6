// The main window's button for one option dialog (or the status icon): icon,
// caption and the dialog's short status text on a rounded face. Hovering it
// shows its dialog, a click pins the dialog open.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>

namespace tessel {

// Commands exchanged between the buttons, the main window and the dialogs.
inline constexpr int kCmdDialogClosed = 28672; // 0x7000
inline constexpr int kCmdMouseEnter = 28673;   // 0x7001
inline constexpr int kCmdMouseLeave = 28674;   // 0x7002
inline constexpr int kStatusIconId = 1232;

class CDrawButton : public QAbstractButton {
    Q_OBJECT
public:
    CDrawButton(int controlId, const QString& caption, const QIcon& icon, QWidget* parent = nullptr);

    int ControlId() const { return m_controlId; }
    bool IsHover() const { return m_hover; }
    void SetHover(bool hover) { m_hover = hover; }
    bool IsPinned() const { return m_pinned; }
    void SetPinned(bool pinned);
    QString StatusText() const { return m_status; }
    void SetStatusText(const QString& text);
    void SetFaceColors(const QColor& normal, const QColor& pressed, const QColor& statusFace);

    // Command 28672 (the dialog was closed): unpin and repaint.
    void OnCommand(int command);

    QSize sizeHint() const override;

signals:
    // 28673 when the mouse enters, 28674 when it leaves; `controlId` is this button's.
    void command(int code, int controlId);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void nextCheckState() override {}

private:
    void onClicked();

    int m_controlId;
    QString m_caption;
    QString m_status;
    bool m_hover = false;
    bool m_pinned = false;
    QColor m_normal{0xF4, 0xF6, 0xF9};
    QColor m_pressed{0xD6, 0xE4, 0xF5};
    QColor m_statusFace{0xE8, 0xEC, 0xF2};
};

} // namespace tessel
