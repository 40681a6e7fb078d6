/*
 * Shows which parameters of a register file differ from the camera and writes file values back.
 * Refresh reads the file and then the camera's registers at the file's addresses, and keeps the
 * differences or the reason for a failure. fill turns these into table rows and the status line.
 * ApplyRows writes the chosen rows and then calls Refresh, so after a write the table shows a new
 * comparison.
 */
#include "app/DlgCompareFile.h"

#include "link/CameraLink.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace tessel {

CDlgCompareFile::CDlgCompareFile(CCameraLink& link, std::string path, QWidget* parent)
    : QDialog(parent), m_link(link), m_path(std::move(path)) {
    setObjectName("CDlgCompareFile");
    setWindowTitle("Compare With File - " + QFileInfo(QString::fromStdString(m_path)).fileName());
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel;
    m_status->setObjectName("compareStatus");
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    m_table = new QTableWidget(0, 3);
    m_table->setObjectName("compareTable");
    m_table->setHorizontalHeaderLabels({"Parameter", "Camera value", "File value"});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::ResizeToContents);
    m_table->setAlternatingRowColors(true);
    layout->addWidget(m_table, 1);

    auto* buttons = new QDialogButtonBox;
    m_applySelected = buttons->addButton("&Apply file value", QDialogButtonBox::ActionRole);
    m_applyAll = buttons->addButton("Apply a&ll", QDialogButtonBox::ActionRole);
    QPushButton* refresh = buttons->addButton("&Refresh", QDialogButtonBox::ResetRole);
    buttons->addButton(QDialogButtonBox::Close);
    m_applySelected->setObjectName("applySelected");
    m_applyAll->setObjectName("applyAll");
    connect(m_applySelected, &QPushButton::clicked, this, &CDlgCompareFile::ApplySelected);
    connect(m_applyAll, &QPushButton::clicked, this, &CDlgCompareFile::ApplyAll);
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &CDlgCompareFile::updateButtons);
    layout->addWidget(buttons);
    resize(520, 360);
    // Runs last, once the table, status label and buttons exist, because fill and updateButtons
    // use all of them.
    Refresh();
}

QString CDlgCompareFile::StatusText() const {
    return m_status->text();
}

bool CDlgCompareFile::Refresh() {
    // Both are cleared first, so a failed read leaves an empty table with only the failure in the
    // status line.
    m_differences.clear();
    m_failure.clear();
    std::string error;
    const std::optional<RegisterFileContents> file = ReadRegisterFile(m_path, error);
    if (!file) {
        m_failure = QString::fromStdString(error);
    } else {
        RegisterValues camera;
        uint16_t failed = 0;
        // Only the addresses the file names are read. On a failed read `failed` holds the address
        // that got no answer, and no comparison is made.
        if (ReadCameraRegisters(m_link, AddressesOf(file->values), camera, failed) != 0)
            m_failure = "The camera did not answer a read of register " +
                        QString::fromStdString(RegisterAddressText(failed)) + ".";
        else
            m_differences = CompareRegisters(m_link, file->values, camera);
    }
    fill();
    return m_failure.isEmpty();
}

void CDlgCompareFile::fill() {
    // Setting the row count to zero first drops the previous items before the new rows are filled.
    m_table->setRowCount(0);
    m_table->setRowCount(static_cast<int>(m_differences.size()));
    for (size_t i = 0; i < m_differences.size(); ++i) {
        const ParamDifference& d = m_differences[i];
        const int row = static_cast<int>(i);
        m_table->setItem(row, kNameColumn, new QTableWidgetItem(QString::fromStdString(d.name)));
        // The camera column takes textB and the file column takes textA of each difference.
        m_table->setItem(row, kCameraColumn, new QTableWidgetItem(QString::fromStdString(d.textB)));
        m_table->setItem(row, kFileColumn, new QTableWidgetItem(QString::fromStdString(d.textA)));
    }
    const QString file = QFileInfo(QString::fromStdString(m_path)).fileName();
    if (!m_failure.isEmpty())
        m_status->setText(m_failure);
    else if (m_differences.empty())
        m_status->setText("The camera holds every value of " + file + ".");
    else
        m_status->setText(
            QString("%1 of the camera's values differ from %2.").arg(m_differences.size()).arg(file));
    // Example status: three differences from a file named a.rgs read "3 of the camera's values
    // differ from a.rgs."
    updateButtons();
}

void CDlgCompareFile::updateButtons() {
    m_applySelected->setEnabled(!m_table->selectionModel()->selectedRows().isEmpty());
    m_applyAll->setEnabled(!m_differences.empty());
}

void CDlgCompareFile::ApplyRows(const std::vector<int>& rows) {
    // Written in the table's (the definition's) order, as a register file would be.
    std::set<int> ordered(rows.begin(), rows.end());
    QStringList failed;
    // The set sorts the row numbers and drops duplicates: rows {3, 1, 1} write row 1 once, then
    // row 3.
    for (int row : ordered) {
        // Rows are checked against the differences of the comparison on screen. Refresh below
        // replaces them, so each row is looked up before it runs.
        if (row < 0 || row >= static_cast<int>(m_differences.size())) continue;
        const ParamDifference& d = m_differences[static_cast<size_t>(row)];
        const int result = ApplyDifference(m_link, d);
        // A result of 0 or kBoolUnchanged counts as written; any other result puts the parameter's
        // name on the list of failures.
        if (result != 0 && result != link::kBoolUnchanged) failed << QString::fromStdString(d.name);
    }
    Refresh();
    // The list of failures is added only when the new comparison succeeded; otherwise the status
    // line keeps the read failure.
    if (!failed.isEmpty() && m_failure.isEmpty())
        m_status->setText(m_status->text() + " Not written: " + failed.join(", ") + ".");
}

void CDlgCompareFile::ApplySelected() {
    std::vector<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) rows.push_back(index.row());
    ApplyRows(rows);
}

void CDlgCompareFile::ApplyAll() {
    std::vector<int> rows(m_differences.size());
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
    ApplyRows(rows);
}

} // namespace tessel
