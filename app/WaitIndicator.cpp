/*
 * Shows a frameless, always-on-top window with a text line and a bouncing bar while a long
 * operation blocks the main thread. Each CWaitGUIThread makes itself the current indicator and
 * remembers the one it replaced, so nested indicators unwind in order. Text can be queued from any
 * thread under a mutex. paintNow moves queued text into the label, steps the bar and repaints at
 * once. KeepAlive, called from blocking waits, repaints the current indicator at most once per 30
 * ms.
 */
#include "app/WaitIndicator.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

namespace tessel {

namespace {
// Holds the innermost indicator: each constructor that shows a window pushes onto it, and each
// destructor pops back to its m_outer.
CWaitGUIThread* g_current = nullptr; // main thread only
// Keep-alive calls that come sooner than this after the last paint are dropped.
constexpr qint64 kKeepAliveMs = 30;
} // namespace

CWaitDlg::CWaitDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_text(new QLabel),
      m_bar(new QProgressBar) {
    setObjectName("CWaitDlg");
    setWindowTitle("Tessel");
    setFixedWidth(340);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(10);
    m_text->setObjectName("text1254");
    m_text->setText("Wait please");
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(12);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    setStyleSheet("#CWaitDlg { border: 1px solid palette(mid); }");
}

void CWaitDlg::SetText(const QString& text) {
    m_text->setText(text);
}
QString CWaitDlg::Text() const {
    return m_text->text();
}
int CWaitDlg::Position() const {
    return m_bar->value();
}

void CWaitDlg::Step() {
    // Bounce between the ends, touching each.
    int next = std::clamp(m_bar->value() + 4 * m_step, 0, 100);
    // The bar moves 4 per step, so from 0 it goes 4, 8 … 100, flips to -1, then 96 … 0 and flips
    // back; the clamp keeps it inside 0..100.
    if (next == 0 || next == 100) m_step = next == 0 ? 1 : -1;
    m_bar->setValue(next);
}

CWaitGUIThread::CWaitGUIThread(const QString& text) {
    // Leaving m_dlg null makes the destructor, SetText's paint and KeepAlive all do nothing for
    // this indicator.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return; // no window without a GUI (the command-line tool, core tests)
    m_dlg = std::make_unique<CWaitDlg>();
    if (!text.isEmpty()) m_dlg->SetText(text);
    m_dlg->adjustSize();
    // With neither an active window nor a primary screen, the window keeps its default position.
    if (QWidget* main = QApplication::activeWindow())
        m_dlg->move(main->geometry().center() - m_dlg->rect().center());
    else if (QScreen* s = QGuiApplication::primaryScreen())
        m_dlg->move(s->availableGeometry().center() - m_dlg->rect().center());
    m_dlg->show();
    // Registered only after show(), so KeepAlive never paints a hidden window.
    m_outer = g_current;
    g_current = this;
    // Painted before returning because the caller is about to block with no event loop running.
    paintNow();
}

CWaitGUIThread::~CWaitGUIThread() {
    if (!m_dlg) return;
    // Pops only when this indicator is innermost; an out-of-order destruction leaves the current
    // pointer alone.
    if (g_current == this) g_current = m_outer;
    m_dlg->hide();
    m_dlg.reset();
    // The active window is raised again after the on-top indicator goes.
    if (QWidget* main = QApplication::activeWindow()) main->raise();
}

void CWaitGUIThread::SetText(const QString& text) {
    if (text.isEmpty()) return;
    {
        std::lock_guard lock(m_textMutex);
        m_pendingText = text;
        m_textPending = true;
    }
    // From another thread the text only waits under the mutex until the next paintNow on the
    // window's thread.
    if (m_dlg && QThread::currentThread() == m_dlg->thread()) paintNow();
}

CWaitGUIThread* CWaitGUIThread::Current() {
    return g_current;
}

void CWaitGUIThread::paintNow() {
    {
        std::lock_guard lock(m_textMutex);
        if (m_textPending) {
            m_dlg->SetText(m_pendingText);
            m_textPending = false;
        }
    }
    m_dlg->Step();
    m_dlg->repaint();
    // Flushes the windowing system so the frame shows without an event loop.
    QGuiApplication::sync();
    // Restarts the interval that KeepAlive measures.
    m_lastPaint.start();
}

void CWaitGUIThread::KeepAlive() {
    CWaitGUIThread* w = g_current;
    if (!w || !w->m_dlg || QThread::currentThread() != QCoreApplication::instance()->thread()) return;
    // A timer that was never started counts as overdue, so the first call paints.
    if (w->m_lastPaint.isValid() && w->m_lastPaint.elapsed() < kKeepAliveMs) return;
    w->paintNow();
}

} // namespace tessel
