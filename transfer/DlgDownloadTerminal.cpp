/*
 * Runs the "Download Terminal" window around a CFlashTransfer engine. Buttons start a load, erase
 * or zero, and two QTimers call OnTimer, which hands each tick to the engine's Step. After each
 * action sync reads the engine's state back (the timer it wants and its period, the journal, the
 * progress and the busy flag) and drives the timers and widgets from it, so the engine holds the
 * transfer state. OnInitDialog must run before loading, since it fetches the camera facts that the
 * type list and the file checks use. Cancel, Escape and destruction each cancel a busy engine
 * first.
 */
#include "transfer/DlgDownloadTerminal.h"

#include "base/Profile.h"
#include "transfer/Converters.h"
#include "transfer/FlashTransfer.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessel {

CDlgDownloadTerminal::CDlgDownloadTerminal(CCameraLink& link, Operator& op, QWidget* parent)
    : QDialog(parent), m_link(link), m_op(op), m_engine(std::make_unique<CFlashTransfer>(link, op)),
      m_camera(std::make_unique<CameraFacts>()) {
    setObjectName("CDlgDownloadTerminal");
    setWindowTitle("Download Terminal");
    setModal(true);
    buildWindow();
    // The timers are children of the window, so Qt deletes them with it; they are not started
    // here, as sync starts whichever one the engine asks for.
    m_transferTimer = new QTimer(this);
    m_readBackTimer = new QTimer(this);
    connect(m_transferTimer, &QTimer::timeout, this, [this] { OnTimer(kTimerTransfer); });
    connect(m_readBackTimer, &QTimer::timeout, this, [this] { OnTimer(kTimerReadBack); });
    // m_shownRevision starts at all ones, so unless the engine's revision has that value this
    // first sync shows its journal and progress.
    sync();
}

CDlgDownloadTerminal::~CDlgDownloadTerminal() {
    // A window destroyed during a transfer leaves the camera as a cancel does.
    if (m_engine && m_engine->IsBusy()) m_engine->Cancel();
}

void CDlgDownloadTerminal::buildWindow() {
    auto* form = new QGridLayout;
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(6);
    form->addWidget(new QLabel("File Type:"), 0, 0);
    m_type = new QComboBox;
    m_type->setObjectName("FileType");
    m_type->setMinimumWidth(240);
    form->addWidget(m_type, 0, 1, 1, 2);
    m_pathLabel = new QLabel("File Path:");
    form->addWidget(m_pathLabel, 1, 0);
    m_path = new QLineEdit;
    m_path->setObjectName("FilePath");
    m_path->setPlaceholderText("Choose a file with \"...\"");
    form->addWidget(m_path, 1, 1);
    m_browse = new QToolButton;
    m_browse->setText("...");
    m_browse->setToolTip("Choose the file to upload");
    form->addWidget(m_browse, 1, 2);
    form->setColumnStretch(1, 1);

    m_progress = new QProgressBar;
    m_progress->setTextVisible(false);
    // A range of 0..1 at 0 draws an empty bar; a range of 0..0 would make Qt draw a busy indicator
    // instead.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progressText = new QLineEdit;
    m_progressText->setObjectName("ProgressText");
    m_progressText->setReadOnly(true);
    m_progressText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_progressText->setFixedWidth(150);
    m_progressText->setFocusPolicy(Qt::NoFocus);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_progressText);

    m_journal = new QPlainTextEdit;
    m_journal->setObjectName("Journal");
    m_journal->setReadOnly(true);
    m_journal->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_journal->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_journal->setMinimumHeight(200);

    m_erase = new QPushButton("Erase DPM-FFC");
    m_erase->setToolTip("Erase the defect, hot pixel and flat-field area (parameter flash sector 5)");
    m_zero = new QPushButton("Zero DPM-FFC");
    m_zero->setToolTip("Write zeros over the defect, hot pixel and flat-field area");
    m_load = new QPushButton("Load File");
    m_load->setDefault(true);
    m_cancel = new QPushButton("Cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_erase);
    buttons->addWidget(m_zero);
    buttons->addStretch(1);
    buttons->addWidget(m_load);
    buttons->addWidget(m_cancel);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(12, 12, 12, 12);
    top->setSpacing(8);
    top->addLayout(form);
    top->addLayout(progressRow);
    top->addWidget(m_journal, 1);
    top->addLayout(buttons);
    setMinimumWidth(560);
    resize(600, 440);

    // Erase and Zero are shown only when the profile's Communications "Factory" value is above 0.
    const bool factory = Profile::GetInt(ini::Communications, "Factory") > 0;
    m_erase->setVisible(factory);
    m_zero->setVisible(factory);

    // The combo is filled by OnInitDialog under a signal blocker, so filling it does not reach
    // OnFileTypeChanged.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] { OnFileTypeChanged(); });
    connect(m_browse, &QToolButton::clicked, this, [this] { OnBrowse(); });
    connect(m_path, &QLineEdit::editingFinished, this, [this] { OnPathEdited(); });
    // textChanged updates the Load button on each keystroke, while editingFinished also resets the
    // progress bar.
    connect(m_path, &QLineEdit::textChanged, this, [this] { enableControls(); });
    connect(m_load, &QPushButton::clicked, this, [this] { OnBnClickedBtLoad(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_erase, &QPushButton::clicked, this, [this] { OnBnClickedBtErase(); });
    connect(m_zero, &QPushButton::clicked, this, [this] { OnBnClickedBtZero(); });
}

void CDlgDownloadTerminal::SetHooks(flash::Hooks hooks) {
    m_engine->SetHooks(std::move(hooks));
}

void CDlgDownloadTerminal::OnInitDialog() {
    *m_camera = CameraFactsOf(m_link);
    // The blocker keeps clear, addItem and setCurrentIndex from calling OnFileTypeChanged on a
    // half-filled list; the sync at the end updates the controls.
    const QSignalBlocker block(m_type);
    m_type->clear();
    for (const OfferedType& t : OfferedFileTypes(*m_camera))
        m_type->addItem(QString::fromUtf8(t.label.data(), static_cast<int>(t.label.size())), t.code);
    // With no offered types the index is -1, SelectedCode returns -1 and the path, browse and load
    // controls stay disabled.
    m_type->setCurrentIndex(m_type->count() > 0 ? 0 : -1);
    sync();
}

int CDlgDownloadTerminal::SelectedCode() const {
    return m_type->currentIndex() < 0 ? -1 : m_type->currentData().toInt();
}

bool CDlgDownloadTerminal::SelectFileType(int code) {
    const int index = m_type->findData(code);
    if (index < 0) return false;
    m_type->setCurrentIndex(index);
    return true;
}

void CDlgDownloadTerminal::SetPath(const QString& path) {
    m_path->setText(path);
    // setText does not emit editingFinished, so the handler is called directly.
    OnPathEdited();
}

void CDlgDownloadTerminal::OnFileTypeChanged() {
    const QString path = m_path->text();
    // A path whose last three characters do not match the new type's extension is cleared:
    // switching LUT1 to LUT2 keeps "gamma.lut", switching DPM to HPM clears "map.dpm".
    if (!path.isEmpty() && !ExtensionMatches(SelectedCode(), path.toStdString())) {
        m_path->clear();
        m_progressText->clear();
    }
    enableControls();
}

void CDlgDownloadTerminal::OnBrowse() {
    // The path is replaced only when a file is chosen and passes the model check; the progress bar
    // resets either way.
    if (auto file = ChooseUploadFile(SelectedCode(), *m_camera, m_op))
        m_path->setText(QString::fromStdString(*file));
    m_progress->setValue(m_progress->minimum());
    enableControls();
}

void CDlgDownloadTerminal::OnPathEdited() {
    m_progress->setValue(m_progress->minimum());
    enableControls();
}

void CDlgDownloadTerminal::OnBnClickedBtLoad() {
    // Clicks while busy, with no path or with no type do nothing, so a repeated click cannot start
    // a second load.
    if (m_engine->IsBusy() || m_path->text().isEmpty() || SelectedCode() < 0) return;
    m_engine->Load(SelectedCode(), m_path->text().toStdString(), *m_camera);
    sync();
}

void CDlgDownloadTerminal::OnCancel() {
    // While the engine is busy or loading, Cancel stops the work and the window stays open; only
    // an idle Cancel closes it.
    if (m_engine->IsBusy() || m_engine->IsLoading()) {
        m_engine->Cancel();
        sync();
        return;
    }
    QDialog::reject();
}

void CDlgDownloadTerminal::reject() {
    // Unlike OnCancel, Escape and the close box still close the window after cancelling.
    if (m_engine->IsBusy()) {
        m_engine->Cancel();
        sync();
    }
    QDialog::reject();
}

void CDlgDownloadTerminal::OnBnClickedBtErase() {
    if (m_engine->IsBusy()) return;
    m_engine->StartErase();
    sync();
}

void CDlgDownloadTerminal::OnBnClickedBtZero() {
    if (m_engine->IsBusy()) return;
    m_engine->StartZero();
    sync();
}

void CDlgDownloadTerminal::OnTimer(int id) {
    // Any id other than kTimerReadBack counts as the transfer timer.
    const CFlashTransfer::TimerKind wanted =
        id == kTimerReadBack ? CFlashTransfer::TimerKind::ReadBack : CFlashTransfer::TimerKind::Transfer;
    // A tick from a timer the engine no longer wants does not step it; the sync here stops that
    // timer.
    if (m_engine->Timer() != wanted) {
        sync();
        return;
    }
    m_engine->Step();
    sync();
}

bool CDlgDownloadTerminal::TimerActive(int id) const {
    return (id == kTimerReadBack ? m_readBackTimer : m_transferTimer)->isActive();
}

int CDlgDownloadTerminal::TimerInterval(int id) const {
    return (id == kTimerReadBack ? m_readBackTimer : m_transferTimer)->interval();
}

// Shows the engine's state: timers, journal, progress and the controls.
void CDlgDownloadTerminal::sync() {
    const CFlashTransfer& e = *m_engine;
    // A wanted timer is restarted only when stopped or when its period changed, because
    // QTimer::start restarts the countdown and doing it on every sync would keep postponing the
    // next tick.
    auto run = [&](QTimer* timer, bool wanted) {
        if (!wanted) {
            timer->stop();
            return;
        }
        if (!timer->isActive() || timer->interval() != e.TimerPeriodMs()) timer->start(e.TimerPeriodMs());
    };
    // The engine names at most one timer kind, so at most one of the two runs.
    run(m_transferTimer, e.Timer() == CFlashTransfer::TimerKind::Transfer);
    run(m_readBackTimer, e.Timer() == CFlashTransfer::TimerKind::ReadBack);

    // The journal and progress are rewritten only when the engine's revision changes, so idle
    // syncs leave the journal's scroll position alone.
    if (e.Revision() != m_shownRevision) {
        m_shownRevision = e.Revision();
        const QString text = QString::fromStdString(e.JournalText());
        if (m_journal->toPlainText() != text) {
            m_journal->setPlainText(text);
            // After new text the view scrolls to the end so the newest line shows.
            m_journal->verticalScrollBar()->setValue(m_journal->verticalScrollBar()->maximum());
        }
        const CFlashTransfer::Progress& p = e.GetProgress();
        // An empty or inverted range is widened to minimum+1, so 0..0 becomes 0..1 and avoids busy
        // mode; the position is clamped into it, so 7 in 0..0 shows a full bar.
        m_progress->setRange(p.minimum, std::max(p.maximum, p.minimum + 1));
        m_progress->setValue(std::clamp(p.position, p.minimum, std::max(p.maximum, p.minimum + 1)));
        m_progressText->setText(QString::fromStdString(e.ProgressText()));
    }
    enableControls();
}

void CDlgDownloadTerminal::enableControls() {
    // Everything is derived from the current engine and widget state; nothing is cached between
    // calls.
    const bool running = m_engine->IsBusy();
    const bool typed = SelectedCode() >= 0;
    const bool path = !m_path->text().isEmpty();
    m_type->setEnabled(!running);
    m_pathLabel->setEnabled(typed && !running);
    m_path->setEnabled(typed && !running);
    m_browse->setEnabled(typed && !running);
    m_load->setEnabled(typed && path && !running);
    // Cancel stays enabled so a running transfer can always be stopped.
    m_cancel->setEnabled(true);
    m_erase->setEnabled(!running);
    m_zero->setEnabled(!running);
    // The progress widgets are greyed while no transfer runs.
    m_progress->setEnabled(running);
    m_progressText->setEnabled(running);
    m_journal->setEnabled(true);
}

} // namespace tessel
