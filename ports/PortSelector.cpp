/*
 * Runs the port-choosing dialog. Each scan builds a ports::PortScanner and drives it one Step per
 * timeout of a single-shot, zero-interval timer. The scanner's row callback appends to m_rows and
 * to the tree in the same order, so a list row number is also an index into m_rows. While a Step
 * runs, the scanner's keepAlive hook repaints the bouncing progress bar, and any accept, reject or
 * Rescan that arrives meanwhile is recorded in m_pending and replayed once Step returns. OK passes
 * the selected row to ports::TakeChoice, then either stores the choice and closes, or reports the
 * failure and scans again.
 */
#include "ports/PortSelector.h"

#include "base/Operator.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace tessel {

namespace {

// kHeadings, kMinimumWidths and the cases of columnText must all cover exactly this many columns.
constexpr int kColumnCount = 3;
constexpr std::array<const char*, kColumnCount> kHeadings = {"Port", "Interface DLL", "Camera"};
// The narrowest each column gets, whatever its texts.
constexpr std::array<int, kColumnCount> kMinimumWidths = {60, 100, 120};
// Added to the widest measured text in fitColumns. For example, a widest port text of 40 px gives
// max(60, 40 + 28) = 68 px.
constexpr int kColumnPadding = 28;
// keepAlive does nothing if the bar advanced less than this many milliseconds ago.
constexpr qint64 kKeepAliveMs = 30;

// Column 2, and any other column number, gives the camera text.
QString columnText(const ports::PortRow& row, int column) {
    switch (column) {
    case 0:
        return QString::fromStdString(row.port);
    case 1:
        return QString::fromStdString(row.library);
    default:
        return QString::fromStdString(row.camera);
    }
}

} // namespace

// The default settings source is called at the start of every scan, so each scan reads
// ports::CurrentScanSettings afresh.
CPortSelector::CPortSelector(ports::ProbeFactory factory, Operator& op, QWidget* parent)
    : QDialog(parent), m_factory(std::move(factory)), m_operator(op),
      m_settingsSource([] { return ports::CurrentScanSettings(); }), m_list(new QTreeWidget(this)),
      m_status(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_rescan(new QPushButton(tr("Rescan Ports"), this)) {
    setObjectName("CPortSelector");
    setWindowTitle(tr("Select Port"));
    setModal(true);

    m_list->setObjectName("portList");
    m_list->setColumnCount(kColumnCount);
    m_list->setHeaderLabels({kHeadings[0], kHeadings[1], kHeadings[2]});
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    // Sorting stays off because SelectedRow's tree index is used directly as an index into m_rows.
    // Reordering the items would make OK take the wrong row.
    m_list->setSortingEnabled(false);
    m_list->setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = m_list->header();
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSectionsMovable(false);
    header->setStretchLastSection(true);
    // The smallest of the minimum widths, which is the port column's.
    header->setMinimumSectionSize(kMinimumWidths[0]);
    for (int c = 0; c < kColumnCount; ++c) m_list->setColumnWidth(c, kMinimumWidths[c]);

    m_status->setObjectName("scanStatus");
    m_status->setTextFormat(Qt::PlainText);
    m_bar->setObjectName("scanProgress");
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(10);
    m_bar->setVisible(false);

    m_rescan->setObjectName("rescanButton");
    // Without autoDefault, a focused Rescan button does not take Enter from OK, which is the
    // default button.
    m_rescan->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName("okButton");
    m_ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancelButton");

    auto* statusLine = new QHBoxLayout;
    statusLine->addWidget(m_status, 1);
    statusLine->addWidget(m_bar, 1);
    auto* buttonLine = new QHBoxLayout;
    buttonLine->addWidget(m_rescan);
    buttonLine->addStretch(1);
    buttonLine->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(statusLine);
    layout->addLayout(buttonLine);

    connect(buttons, &QDialogButtonBox::accepted, this, &CPortSelector::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPortSelector::reject);
    connect(m_rescan, &QPushButton::clicked, this, &CPortSelector::Rescan);
    // A double-click goes through accept, which still defers during a probe and ignores an empty
    // selection.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item) accept();
    });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CPortSelector::updateButtons);

    // Single-shot with interval 0: the timer is re-armed only after scanStep returns, so the event
    // loop runs between probes.
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setInterval(0);
    connect(&m_stepTimer, &QTimer::timeout, this, &CPortSelector::scanStep);

    // Only the headings are measured here, since the list is still empty.
    fitColumns();
    resize(520, 330);
    updateButtons();
}

CPortSelector::~CPortSelector() = default;

void CPortSelector::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // m_started stays true until accept or reject finishes. Hiding and showing the window in
    // between does not restart the scan.
    if (!m_started) startScan();
}

int CPortSelector::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // Selection mode is SingleSelection, so the first selected item is the only one.
    if (selected.isEmpty()) return -1;
    return m_list->indexOfTopLevelItem(selected.front());
}

void CPortSelector::SelectRow(int row) {
    // topLevelItem gives null for a negative or too-large row, so such a row leaves the selection
    // unchanged.
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item) return;
    m_list->setCurrentItem(item);
    item->setSelected(true);
    m_list->scrollToItem(item);
}

// --- scan ------------------------------------------------------------------------

void CPortSelector::Rescan() {
    // Inside a Step, the scanner that is running must not be destroyed by stopScan. The request is
    // kept and replayed by scanStep.
    if (deferred(Pending::Rescan)) return;
    stopScan();
    startScan();
}

void CPortSelector::startScan() {
    // Set first so that a showEvent during the scan cannot start a second one.
    m_started = true;
    clearRows();
    ports::ScanSettings settings = m_settingsSource();
    // Kept because accept needs the verbosity after stopScan has destroyed the scanner.
    m_verbosity = settings.verbosity;
    settings.keepAlive = [this] { keepAlive(); };
    m_scanner = std::make_unique<ports::PortScanner>(std::move(settings), m_factory,
                                                     [this](const ports::PortRow& row) { addRow(row); });
    m_status->setText(tr(ports::kWaitText));
    m_bar->setValue(0);
    m_bar->setVisible(true);
    // Invalidated so that the first keepAlive of the new scan paints at once.
    m_lastPaint.invalidate();
    updateButtons();
    // The first probe runs on the next pass of the event loop, not inside this call.
    m_stepTimer.start();
}

void CPortSelector::scanStep() {
    if (!m_scanner) return;
    // m_inStep brackets Step so that deferred can recognise accept, reject or Rescan calls
    // arriving from nested event loops during the probe.
    m_inStep = true;
    const bool more = m_scanner->Step();
    m_inStep = false;
    advanceBar();
    // The replayed action decides what happens next: accept and reject end the scan, Rescan starts
    // a new one. The timer is not re-armed here.
    if (m_pending != Pending::None) {
        const Pending action = m_pending;
        m_pending = Pending::None;
        if (action == Pending::Accept)
            accept();
        else if (action == Pending::Reject)
            reject();
        else
            Rescan();
        return;
    }
    if (more)
        m_stepTimer.start();
    else
        endScan();
}

void CPortSelector::endScan() {
    stopScan();
    const int count = static_cast<int>(m_rows.size());
    // Rows for libraries that failed to load are listed but are not ports. For example, 5 rows
    // with 2 failed give "3 ports found; 2 libraries could not be loaded".
    const int failed =
        static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const ports::PortRow& r) {
            return r.kind == ports::RowKind::FailedLibrary;
        }));
    const int found = count - failed;
    QString status = found == 0   ? tr("No port found")
                     : found == 1 ? tr("1 port found")
                                  : tr("%1 ports found").arg(found);
    if (failed == 1)
        status += tr("; 1 library could not be loaded");
    else if (failed > 1)
        status += tr("; %1 libraries could not be loaded").arg(failed);
    m_status->setText(status);
    if (count > 0) {
        // The remembered selection is applied only if the operator has not already picked a row
        // during the scan.
        if (SelectedRow() < 0) SelectRow(ports::PreselectedRow(m_rows, ports::RememberedSelection()));
        m_list->setFocus();
    }
    updateButtons();
    // Emitted after the status text, selection and OK state are final.
    emit scanFinished();
}

void CPortSelector::stopScan() {
    m_stepTimer.stop();
    m_scanner.reset(); // closes the temporary link
    // The bar is shown only while a scanner exists.
    m_bar->setVisible(false);
}

// An action asked for while a probe runs (from a message box's event loop) waits
// until the probe has returned.
bool CPortSelector::deferred(Pending action) {
    if (!m_inStep) return false;
    // A Reject, once recorded, is never replaced. Other requests overwrite each other, so Accept
    // followed by Rescan replays Rescan, while Reject followed by Accept replays Reject.
    if (m_pending != Pending::Reject) m_pending = action;
    return true;
}

void CPortSelector::keepAlive() {
    // advanceBar restarts m_lastPaint. Probes that call keepAlive often therefore paint roughly
    // every 30 ms at most.
    if (m_lastPaint.isValid() && m_lastPaint.elapsed() < kKeepAliveMs) return;
    // No event loop runs while a probe waits: paint the bar now.
    advanceBar();
    m_bar->repaint();
    // Flushes the pending window-system requests so that the repaint reaches the screen without
    // the event loop.
    QGuiApplication::sync();
}

void CPortSelector::advanceBar() {
    // The bar moves back and forth within 0..100. With a step of 4 at value 100, 104 is out of
    // range, so the step flips to -4 and the bar goes to 96.
    int next = m_bar->value() + m_barStep;
    if (next < 0 || next > 100) {
        m_barStep = -m_barStep;
        next = m_bar->value() + m_barStep;
    }
    m_bar->setValue(std::clamp(next, 0, 100));
    m_lastPaint.start();
}

// --- rows --------------------------------------------------------------------------

void CPortSelector::addRow(const ports::PortRow& row) {
    // Pushed before the item is created, so m_rows and the tree rows keep the same indices.
    m_rows.push_back(row);
    auto* item = new QTreeWidgetItem(m_list);
    // Rows that cannot be used now are shown muted.
    const bool muted = row.kind == ports::RowKind::FailedLibrary || row.camera == ports::kPortInUse;
    for (int c = 0; c < kColumnCount; ++c) {
        item->setText(c, columnText(row, c));
        item->setTextAlignment(c, Qt::AlignCenter);
        if (muted) item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
    }
    // Tooltips go on the library column only; plain device rows get none.
    if (row.kind == ports::RowKind::FailedLibrary)
        item->setToolTip(1,
                         tr("%1 could not be loaded (code %2)")
                             .arg(QString::fromStdString(row.libraryPath), QString::fromStdString(row.port)));
    else if (row.kind == ports::RowKind::LibraryPort)
        item->setToolTip(1, QString::fromStdString(row.libraryPath));
    // Refitting measures every row again, so each added row costs time in proportion to the list
    // length.
    fitColumns();
}

void CPortSelector::clearRows() {
    // Both are cleared together to keep the row-index correspondence. updateButtons then disables
    // OK.
    m_list->clear();
    m_rows.clear();
    updateButtons();
}

void CPortSelector::fitColumns() {
    // The last column stretches; the others are as wide as their widest text.
    const QFontMetrics items(m_list->font());
    const QFontMetrics headings(m_list->header()->font());
    // The last column is skipped because the header stretches it over the remaining width.
    for (int c = 0; c < kColumnCount - 1; ++c) {
        int text = headings.horizontalAdvance(QString::fromLatin1(kHeadings[c]));
        for (int r = 0; r < m_list->topLevelItemCount(); ++r)
            text = std::max(text, items.horizontalAdvance(m_list->topLevelItem(r)->text(c)));
        m_list->setColumnWidth(c, std::max(kMinimumWidths[c], text + kColumnPadding));
    }
}

void CPortSelector::updateButtons() {
    m_ok->setEnabled(SelectedRow() >= 0);
}

// --- result ------------------------------------------------------------------------

void CPortSelector::accept() {
    if (deferred(Pending::Accept)) return;
    const int selected = SelectedRow();
    if (selected < 0) return; // nothing to take: the window stays
    stopScan();               // frees the ports the scan holds
    // Copied because the success path clears m_rows before the row is used again.
    const ports::PortRow row = m_rows[static_cast<size_t>(selected)];
    // TakeChoice works on a copy. m_choice is overwritten only when the port was taken, so a
    // failed attempt keeps the caller's preset.
    ports::PortChoice choice = m_choice;
    int code = 0;
    const ports::ChoiceStatus status =
        ports::TakeChoice(row, selected, m_factory, choice, m_verbosity, &code);
    if (status == ports::ChoiceStatus::Taken) {
        m_choice = choice;
        ports::RememberSelection(row);
        clearRows();
        m_started = false; // shown again, the window scans again
        QDialog::accept();
        return;
    }
    std::string text;
    if (status == ports::ChoiceStatus::LibraryMissing)
        text = "The serial library \"" + row.libraryPath + "\" is no longer available.";
    else
        text = "Port " + row.port + " of \"" + row.library + "\" cannot be opened (error " +
               std::to_string(code) + ").";
    // After the warning, a fresh scan replaces the list. m_inStep is false here, so Rescan runs
    // immediately.
    m_operator.Inform(text + "\nThe ports are scanned again.", "Select Port", Icon::Warning);
    Rescan();
}

void CPortSelector::reject() {
    if (deferred(Pending::Reject)) return;
    // Stops the scan and forgets the rows, so that the next show starts a new scan as accept does.
    stopScan();
    clearRows();
    m_started = false;
    QDialog::reject();
}

} // namespace tessel
