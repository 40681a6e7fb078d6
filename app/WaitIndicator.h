// The wait indicator: a small window with a text line and a moving bar, shown
// while a long operation blocks the main thread. Qt allows widgets only on the
// main thread, so the window lives there; while the operation runs, its
// blocking waits call KeepAlive(), which moves the bar and repaints only this
// window. No event loop runs meanwhile, so nothing else can re-enter.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <mutex>

class QLabel;
class QProgressBar;

namespace tessel {

class CWaitDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWaitDlg(QWidget* parent = nullptr);
    void SetText(const QString& text);
    QString Text() const;
    // One animation step: the bar bounces between its ends.
    void Step();
    int Position() const;

private:
    QLabel* m_text;
    QProgressBar* m_bar;
    int m_step = 1;
};

// One indicator per long operation; the operation owns it (RAII).
class CWaitGUIThread {
public:
    // Shows the window and returns when it has been painted. An empty text
    // keeps the window's own text.
    explicit CWaitGUIThread(const QString& text = {});
    ~CWaitGUIThread();
    CWaitGUIThread(const CWaitGUIThread&) = delete;
    CWaitGUIThread& operator=(const CWaitGUIThread&) = delete;

    // May be called from any thread; shown at the next keep-alive.
    void SetText(const QString& text);
    CWaitDlg* Window() const { return m_dlg.get(); }

    // The innermost indicator that is up, if any.
    static CWaitGUIThread* Current();
    // Called by blocking waits (about every 30 ms): advances and repaints the
    // current indicator. Cheap when no indicator is up.
    static void KeepAlive();

private:
    void paintNow();

    std::unique_ptr<CWaitDlg> m_dlg;
    CWaitGUIThread* m_outer = nullptr;
    std::mutex m_textMutex;
    QString m_pendingText;
    bool m_textPending = false;
    QElapsedTimer m_lastPaint;
};

} // namespace tessel
