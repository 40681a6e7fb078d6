// The "Download Terminal" window: picks an upload file and its type, runs the
// flash transfer engine from its timers and shows the journal and the progress.
// The window holds no transfer logic: every tick is CFlashTransfer::Step().
#pragma once

#include "base/Operator.h"
#include "link/CameraLink.h"
#include "transfer/FlashAccess.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace tessel {

class CFlashTransfer;
namespace upload {
struct CameraFacts;
}

class CDlgDownloadTerminal : public QDialog {
    Q_OBJECT
public:
    // The window's two timers.
    enum TimerId { kTimerTransfer = 1, kTimerReadBack = 2 };

    CDlgDownloadTerminal(CCameraLink& link, Operator& op, QWidget* parent = nullptr);
    ~CDlgDownloadTerminal() override;

    // The clock, wait indicator and its text setter the transfer uses.
    void SetHooks(flash::Hooks hooks);
    // Reads what the file types depend on from the camera and fills the
    // "File Type:" list (FFC only when the camera has flat-field tables).
    void OnInitDialog();

    // Buttons and fields (also what tests press).
    void OnFileTypeChanged();
    void OnBrowse();
    void OnPathEdited();
    void OnBnClickedBtLoad();
    void OnCancel();
    void OnBnClickedBtErase();
    void OnBnClickedBtZero();
    // One tick of a timer (a test's direct call is the timer firing).
    void OnTimer(int id);

    // Selects the list entry with this type code; false when it is not offered.
    bool SelectFileType(int code);
    int SelectedCode() const;
    void SetPath(const QString& path);

    CFlashTransfer& Engine() { return *m_engine; }
    bool TimerActive(int id) const;
    int TimerInterval(int id) const;
    QComboBox* FileTypeList() const { return m_type; }
    QLineEdit* PathEdit() const { return m_path; }
    QToolButton* BrowseButton() const { return m_browse; }
    QPushButton* LoadButton() const { return m_load; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* EraseButton() const { return m_erase; }
    QPushButton* ZeroButton() const { return m_zero; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QLineEdit* ProgressTextEdit() const { return m_progressText; }
    QPlainTextEdit* JournalEdit() const { return m_journal; }

public slots:
    // Escape and the close box: a running transfer is cancelled first, so the
    // camera does not stay in supervisor mode.
    void reject() override;

private:
    void buildWindow();
    void sync();
    void enableControls();

    CCameraLink& m_link;
    Operator& m_op;
    std::unique_ptr<CFlashTransfer> m_engine;
    std::unique_ptr<upload::CameraFacts> m_camera;
    uint64_t m_shownRevision = ~uint64_t{0};

    QComboBox* m_type = nullptr;
    QLabel* m_pathLabel = nullptr;
    QLineEdit* m_path = nullptr;
    QToolButton* m_browse = nullptr;
    QPushButton* m_load = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_erase = nullptr;
    QPushButton* m_zero = nullptr;
    QProgressBar* m_progress = nullptr;
    QLineEdit* m_progressText = nullptr;
    QPlainTextEdit* m_journal = nullptr;
    QTimer* m_transferTimer = nullptr;
    QTimer* m_readBackTimer = nullptr;
};

} // namespace tessel
