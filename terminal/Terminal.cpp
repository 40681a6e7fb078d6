/*
 * A Qt window for a command terminal on the camera link. It has a settings row (disable polling,
 * polling time, disable error checking, clear), a read-only history and an input line. Text from
 * both the interpreter and the link's terminal sink goes through AppendHistory, which colours each
 * line, trims the history to kMaxHistoryLines and keeps the operator's scroll position and
 * selection. Settings are kept through Profile, and polling changes are reported with
 * pollingChanged. Keys in the input line pass through eventFilter: Enter runs the line, Up and
 * Down recall earlier lines, and Tab completes.
 */
#include "terminal/Terminal.h"

#include "base/Log.h"
#include "base/Profile.h"
#include "link/CameraLink.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace tessel {

namespace {
constexpr const char* kDisablePolling = "DisablePolling";
constexpr const char* kPollingTime = "PollingTime";
constexpr const char* kCheckErrorDisabled = "CheckErrorDisabled";
// Mnemonics run to 12 characters: one tab stop further lines up the addresses of "help".
constexpr int kTabStopChars = 14;
} // namespace

// The sink is installed last, once buildWindow has created m_history, because AppendHistory writes
// into it.
CTerminal::CTerminal(CCameraLink& link, QWidget* owner)
    : QWidget(owner, Qt::Window), m_link(link),
      m_interpreter(link, [this](const std::string& text) { AppendHistory(text); }) {
    setObjectName("CTerminal");
    setWindowTitle("Command Terminal");
    setWindowIcon(QIcon(":/terminal/terminal.svg"));
    buildWindow();
    loadSettings();
    m_link.SetTerminalSink([this](const std::string& text) { AppendHistory(text); });
}

CTerminal::~CTerminal() {
    // The sink is cleared first so the link no longer calls into this window; the error-check
    // box's state is then saved.
    m_link.SetTerminalSink({});
    Profile::WriteInt(ini::Communications, kCheckErrorDisabled, ErrorCheckingDisabled() ? 1 : 0);
}

void CTerminal::buildWindow() {
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    m_bar = new QWidget(this);
    m_bar->setObjectName("settingsRow");
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_polling = new QCheckBox("Disable Polling");
    m_polling->setObjectName("disablePolling");
    m_polling->setToolTip("Keep the status polling's traffic out of this window.");
    m_pollingLabel = new QLabel("Polling Time:");
    m_pollingTime = new QSpinBox;
    m_pollingTime->setObjectName("pollingTime");
    // CorrectToNearestValue clamps an out-of-range entry instead of reverting it, and with
    // keyboard tracking off the value changes only when editing finishes.
    m_pollingTime->setRange(kMinPollingTime, kMaxPollingTime);
    m_pollingTime->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    m_pollingTime->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_pollingTime->setKeyboardTracking(false);
    m_pollingTime->setAlignment(Qt::AlignRight);
    m_pollingTime->setToolTip(
        "Period of the status polling in milliseconds; applied when you leave the field.");
    m_pollingLabel->setBuddy(m_pollingTime);
    auto* ms = new QLabel("ms");
    m_errorChecking = new QCheckBox("Disable ErrorChecking");
    m_errorChecking->setObjectName("disableErrorChecking");
    m_errorChecking->setToolTip("Do not report the camera's refusals of parameter writes.");
    m_clear = new QPushButton("Clear");
    m_clear->setObjectName("clear");
    m_clear->setAutoDefault(false);
    m_clear->setToolTip("Empty the history.");
    row->addWidget(m_polling);
    row->addSpacing(10);
    row->addWidget(m_pollingLabel);
    row->addWidget(m_pollingTime);
    row->addWidget(ms);
    row->addSpacing(10);
    row->addWidget(m_errorChecking);
    row->addStretch(1);
    row->addWidget(m_clear);

    m_history = new QPlainTextEdit(this);
    m_history->setObjectName("history");
    m_history->setReadOnly(true);
    m_history->setFont(fixed);
    m_history->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A tab stop is 14 widths of '0' in the fixed font.
    m_history->setTabStopDistance(QFontMetricsF(fixed).horizontalAdvance(QLatin1Char('0')) * kTabStopChars);
    m_history->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette pal = m_history->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    m_history->setPalette(pal);

    m_input = new QLineEdit(this);
    m_input->setObjectName("input");
    m_input->setFont(fixed);
    m_input->setPlaceholderText("help, a command such as stp 1, or a frame such as HEX:526004");
    m_input->setToolTip("Enter runs the line; Up and Down recall earlier lines; Tab completes a command.");
    // The height is fixed because layoutControls places the line by its current height.
    m_input->setFixedHeight(m_input->sizeHint().height());
    m_input->installEventFilter(this);

    // These handlers react to clicked, which setChecked in loadSettings or
    // SetErrorCheckingDisabled does not emit, so only the operator's clicks write Profile or emit
    // here.
    connect(m_polling, &QCheckBox::clicked, this, [this](bool checked) {
        Profile::WriteInt(ini::LastConfig, kDisablePolling, checked ? 1 : 0);
        emit pollingChanged();
    });
    connect(m_pollingTime, &QSpinBox::editingFinished, this, &CTerminal::pollingTimeEdited);
    connect(m_errorChecking, &QCheckBox::clicked, this, [this](bool checked) {
        Profile::WriteInt(ini::Communications, kCheckErrorDisabled, checked ? 1 : 0);
        m_link.SetErrorCheckingDisabled(checked);
    });
    connect(m_clear, &QPushButton::clicked, this, &CTerminal::OnBnClickedBtClear);

    // The minimum width fits the settings row plus both side margins.
    setMinimumSize(m_bar->sizeHint().width() + 2 * kSideMargin, 200);
    resize(std::max(640, minimumWidth()), 460);
    setFocusProxy(m_input);
}

void CTerminal::loadSettings() {
    // A box is set only when its key holds exactly 1.
    m_polling->setChecked(Profile::GetInt(ini::LastConfig, kDisablePolling) == 1);
    const int ms = Profile::GetInt(ini::LastConfig, kPollingTime);
    // A stored value outside the range is brought into it. The applied value starts as what the
    // box shows, so pollingTimeEdited emits only on a real change.
    m_pollingTime->setValue(std::clamp(ms, kMinPollingTime, kMaxPollingTime));
    m_appliedPollingTime = m_pollingTime->value();
    m_errorChecking->setChecked(Profile::GetInt(ini::Communications, kCheckErrorDisabled, 0) == 1);
}

void CTerminal::pollingTimeEdited() {
    // interpretText commits any typed text before the value is read. The value is always saved,
    // but the signal is emitted only when it differs from the applied one; leaving 500 as 500
    // saves it without emitting.
    m_pollingTime->interpretText();
    const int ms = m_pollingTime->value();
    Profile::WriteInt(ini::LastConfig, kPollingTime, ms);
    if (ms == m_appliedPollingTime) return;
    m_appliedPollingTime = ms;
    emit pollingChanged();
}

bool CTerminal::PollingDisabled() const {
    return m_polling->isChecked();
}

int CTerminal::PollingTime() const {
    // This is the last value applied, not text still being edited in the box.
    return m_appliedPollingTime;
}

bool CTerminal::ErrorCheckingDisabled() const {
    return m_errorChecking->isChecked();
}

void CTerminal::SetErrorCheckingDisabled(bool disabled) {
    // Profile is not written here; the destructor saves the box's state.
    m_errorChecking->setChecked(disabled);
    m_link.SetErrorCheckingDisabled(disabled);
}

// ---- layout

void CTerminal::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutControls();
}

void CTerminal::layoutControls() {
    // Positions are set by hand: the bar is centred vertically in the band above kHistoryTop, the
    // history fills the space below it (never a negative height), and the input is pinned above
    // the bottom margin.
    const int w = width() - 2 * kSideMargin;
    const int inputHeight = m_input->height();
    const int barHeight = m_bar->sizeHint().height();
    m_bar->setGeometry(kSideMargin, (kHistoryTop - barHeight) / 2, w, barHeight);
    m_history->setGeometry(kSideMargin, kHistoryTop, w, std::max(0, height() - inputHeight - kVerticalSpace));
    m_input->setGeometry(kSideMargin, height() - kBottomMargin - inputHeight, w, inputHeight);
}

void CTerminal::closeEvent(QCloseEvent* e) {
    // The owner hides the window with its menu command; it is never destroyed here.
    e->ignore();
    emit closeRequested();
}

// ---- history

QString CTerminal::HistoryText() const {
    return m_history->toPlainText();
}

void CTerminal::AppendHistory(const std::string& text) {
    const std::vector<std::string> lines = HistoryLines(text);
    // Text that HistoryLines turns into no lines changes nothing.
    if (lines.empty()) return;
    QTextDocument* doc = m_history->document();
    QScrollBar* bar = m_history->verticalScrollBar();
    const QTextCursor user = m_history->textCursor();
    // The history follows the end only while the operator looks at it: a
    // caret or a selection placed elsewhere, or the view scrolled up, stays.
    const bool caretAtEnd = !user.hasSelection() && user.atEnd();
    const bool follow = caretAtEnd && bar->value() >= bar->maximum();
    const int firstVisible = bar->value();
    const int anchor = user.anchor(), position = user.position();

    // Updates are off while lines are inserted and trimmed, so the view repaints once, at the end.
    m_history->setUpdatesEnabled(false);
    // The line the operator just ran is the first line of the first entry.
    const bool typed = m_typed && lines.front() == *m_typed;
    m_typed.reset();
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    for (size_t i = 0; i < lines.size(); ++i) {
        // A new block is started before every line except the very first one in an empty history,
        // so the history never begins with an empty line.
        if (i > 0 || m_lineCount > 0) end.insertBlock();
        end.insertText(QString::fromStdString(lines[i]), lineFormat(lines[i], typed && i == 0));
    }
    m_lineCount += static_cast<int>(lines.size());

    int cutChars = 0, cutLines = 0;
    // Example: with kMaxHistoryLines + 3 lines, cutLines is 3 and cutChars is the start of block
    // 3; everything before it is removed, and the saved caret, selection and scroll value are
    // moved back by those amounts.
    if (m_lineCount > kMaxHistoryLines) {
        cutLines = m_lineCount - kMaxHistoryLines;
        cutChars = doc->findBlockByNumber(cutLines).position();
        QTextCursor cut(doc);
        cut.setPosition(cutChars, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        m_lineCount = kMaxHistoryLines;
    }

    if (follow) {
        QTextCursor last(doc);
        last.movePosition(QTextCursor::End);
        m_history->setTextCursor(last);
        bar->setValue(bar->maximum());
    } else {
        // The operator is reading or selecting: keep the view and the selection.
        // A caret at the end stays there, so the history follows again once
        // the operator scrolls back down.
        QTextCursor kept(doc);
        if (caretAtEnd) {
            kept.movePosition(QTextCursor::End);
        } else {
            // Clamping at 0 collapses a selection that lay inside the removed text to the start.
            kept.setPosition(std::max(0, anchor - cutChars));
            kept.setPosition(std::max(0, position - cutChars), QTextCursor::KeepAnchor);
        }
        m_history->setTextCursor(kept);
        bar->setValue(std::max(0, firstVisible - cutLines));
    }
    m_history->setUpdatesEnabled(true);
    m_history->viewport()->update();
}

QTextCharFormat CTerminal::lineFormat(const std::string& line, bool typed) const {
    QTextCharFormat f;
    if (typed) {
        f.setFontWeight(QFont::Bold);
        return f;
    }
    // rfind(s, 0) == 0 tests whether the line starts with s.
    auto startsWith = [&](const char* s) { return line.rfind(s, 0) == 0; };
    // The first matching prefix decides the colour; a line that matches none keeps the default
    // format.
    if (line == ">") {
        f.setForeground(QColor(0x80, 0x80, 0x80)); // end of a command
    } else if (line.size() > 1 && (line[0] == '<' || line[0] == '>')) {
        f.setForeground(QColor(0x1c, 0x4f, 0x9c)); // the echo in the command language
    } else if (startsWith(" ERR = ") || startsWith("Error code") || startsWith(" Err = ") ||
               startsWith("Bad argument") || startsWith("Not implemented") || startsWith(kUnknownCommand)) {
        f.setForeground(QColor(0xb0, 0x1c, 0x1c));
    } else if (startsWith("CMD=") || startsWith("Responce:") || startsWith("ACK = ") || startsWith("value") ||
               startsWith("  Time: ")) {
        f.setForeground(QColor(0x5a, 0x5a, 0x5a)); // frames and timings
    }
    return f;
}

void CTerminal::OnBnClickedBtClear() {
    m_history->clear();
    // Resetting the count means the next append starts at the first block, without an empty line
    // before it.
    m_lineCount = 0;
    KLOG(1, 0, "==========================Clear Terminal History===================");
}

void CTerminal::Reset() {
    OnBnClickedBtClear();
    m_interpreter.Reset();
}

// ---- input line

void CTerminal::RunInput() {
    const std::string line = m_input->text().toStdString();
    // The interpreter calls AppendHistory while Run is still executing, so m_typed must be set
    // before Run and cleared after it.
    m_typed = line;
    const TerminalRun run = m_interpreter.Run(line);
    m_typed.reset();
    // The line is added to the recall list even when it was not understood.
    m_recall.Add(line);
    if (run.kind == TerminalLineKind::Unknown) {
        // The line stays for correction, selected so that typing replaces it.
        AppendHistory(kUnknownCommand);
        m_input->selectAll();
    }
    if (run.clearInput) m_input->clear();
}

void CTerminal::completeInput() {
    const std::string line = m_input->text().toStdString();
    const CTerminalInterpreter::Completion c = m_interpreter.Complete(line);
    // If completion extended the line, only the line changes; if not, the candidates are listed in
    // the history, separated by three spaces.
    if (c.text != line) {
        m_input->setText(QString::fromStdString(c.text));
        return;
    }
    if (c.candidates.empty()) return;
    std::string list;
    for (const std::string& s : c.candidates) list += (list.empty() ? "" : "   ") + s;
    AppendHistory(list);
}

bool CTerminal::eventFilter(QObject* watched, QEvent* e) {
    // Only key presses in the input line are handled here; everything else takes the default path.
    if (watched != m_input || e->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, e);
    auto* key = static_cast<QKeyEvent*>(e);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        RunInput();
        return true;
    case Qt::Key_Up:
        if (auto text = m_recall.Up(m_input->text().toStdString()))
            m_input->setText(QString::fromStdString(*text));
        return true;
    case Qt::Key_Down:
        if (auto text = m_recall.Down()) m_input->setText(QString::fromStdString(*text));
        return true;
    case Qt::Key_Tab:
        // Ctrl or Alt with Tab falls through to the default handling; a plain Tab is consumed, so
        // it completes instead of moving focus.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) break;
        completeInput();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace tessel
