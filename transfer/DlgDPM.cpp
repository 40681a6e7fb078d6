/*
 * Builds a modal window that reads a dead or hot pixel map from the camera through ReadPixelMap,
 * lists each pixel's coordinates and saves the last read map to a file. The radio buttons lead
 * into SelectKind, which stores the kind and calls readMap. readMap keeps the whole result in
 * m_read, and refresh turns it into list rows, the status line and the save button's state.
 * OnSaveToFile writes m_read.pixels, so a save holds what the list shows. The constructor only
 * lays out widgets: nothing is read until OnInitDialog or SelectKind is called.
 */
#include "transfer/DlgDPM.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tessel {

CDlgDPM::CDlgDPM(CCameraLink& link, Operator& op, QWidget* parent) : QDialog(parent), m_link(link), m_op(op) {
    setObjectName("CDlgDPM");
    setWindowTitle("Defect Pixel Map");
    setModal(true);

    auto* kindBox = new QGroupBox("Map");
    m_dead = new QRadioButton("Dead Pixels");
    m_hot = new QRadioButton("Hot Pixels");
    // Dead is checked before the toggled handlers are connected, so this starts no read, and it
    // matches m_kind's default.
    m_dead->setChecked(true);
    auto* kindRow = new QHBoxLayout(kindBox);
    kindRow->addWidget(m_dead);
    kindRow->addWidget(m_hot);
    kindRow->addStretch(1);

    m_list = new QTreeWidget;
    m_list->setObjectName("PixelList");
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({"Num", "X ", "Y "});
    for (int c = 0; c < 3; ++c) {
        m_list->headerItem()->setTextAlignment(c, Qt::AlignCenter);
        m_list->setColumnWidth(c, 50);
    }
    // The three columns share the list's width (at least 50 pixels each).
    m_list->header()->setMinimumSectionSize(50);
    m_list->header()->setSectionResizeMode(QHeaderView::Stretch);
    m_list->setMinimumSize(200, 240);

    m_status = new QLabel;
    m_status->setObjectName("ReadStatus");
    m_status->setWordWrap(true);

    m_save = new QPushButton("Save To File");
    m_close = new QPushButton("Close");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    buttons->addWidget(m_close);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(12, 12, 12, 12);
    top->addWidget(kindBox);
    top->addWidget(m_list, 1);
    top->addWidget(m_status);
    top->addLayout(buttons);
    resize(280, 420);

    // A click toggles both buttons, one off and one on; only the "on" signal reads, so one click
    // gives one read.
    connect(m_dead, &QRadioButton::toggled, this, [this](bool on) {
        if (on) SelectKind(PixelMapKind::Dead);
    });
    connect(m_hot, &QRadioButton::toggled, this, [this](bool on) {
        if (on) SelectKind(PixelMapKind::Hot);
    });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSaveToFile(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

void CDlgDPM::OnInitDialog() {
    readMap();
}

void CDlgDPM::SelectKind(PixelMapKind kind) {
    {
        // Blocking both buttons keeps these setChecked calls from re-entering SelectKind through
        // the toggled handlers; the blockers end at the closing brace, before the read.
        const QSignalBlocker blockDead(m_dead), blockHot(m_hot);
        m_dead->setChecked(kind == PixelMapKind::Dead);
        m_hot->setChecked(kind == PixelMapKind::Hot);
    }
    m_kind = kind;
    readMap();
}

void CDlgDPM::readMap() {
    // Clearing first means a failed or empty read leaves no rows from the other kind.
    m_list->clear();
    // m_hooks holds whatever SetHooks last stored, or a default-constructed value if it was never
    // called.
    m_read = ReadPixelMap(m_link, m_kind, m_hooks);
    refresh();
}

void CDlgDPM::refresh() {
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(m_read.pixels.size()));
    // num is 1-based per row, so after the loop it equals the pixel count and also feeds the
    // status text.
    int num = 0;
    for (const PixelRow& p : m_read.pixels) {
        auto* item =
            new QTreeWidgetItem({QString::number(++num), QString::number(p.x), QString::number(p.y)});
        for (int c = 0; c < 3; ++c) item->setTextAlignment(c, Qt::AlignCenter);
        items.push_back(item);
    }
    m_list->addTopLevelItems(items);
    const QString what = m_kind == PixelMapKind::Dead ? "dead" : "hot";
    // A map cut short would pass for the whole map in a file.
    m_save->setEnabled(m_read.Ok());
    if (m_read.Ok())
        m_status->setText(QString("%1 %2 pixel%3").arg(num).arg(what, num == 1 ? "" : "s"));
    else if (m_read.result == kMapReadsDisagree)
        m_status->setText(
            QString("The word at 0x%1 read otherwise at each read (a noisy line?): read the map "
                    "again.")
                .arg(QString::number(m_read.failedAddress, 16).toUpper().rightJustified(5, '0')));
    else
        m_status->setText(QString("The read stopped at 0x%1 (errorCode %2): the list shows the %3 %4 pixels "
                                  "read before.")
                              .arg(QString::number(m_read.failedAddress, 16).toUpper().rightJustified(5, '0'))
                              .arg(m_read.result)
                              .arg(num)
                              .arg(what));
}

void CDlgDPM::OnSaveToFile() {
    // The extension and filter follow the current kind; m_read matches it because SelectKind reads
    // again on each change.
    const bool dead = m_kind == PixelMapKind::Dead;
    auto file = m_op.ChooseFile(true, "Save Defect Pixels Map to",
                                dead ? "Dead Pixels Map Files (*.dpm)" : "Hot Pixels Map Files (*.hpm)");
    // With no file chosen nothing is written and nothing is reported.
    if (!file) return;
    std::string path = *file;
    // The extension is added only when the chosen name has none: "map" becomes "map.dpm",
    // "map.txt" is kept as it is.
    if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty()) path += dead ? ".dpm" : ".hpm";
    std::string error;
    // Only a failure is reported, with the writer's error text; a successful write is silent.
    if (!WritePixelMapFile(path, m_read.pixels, error))
        m_op.Inform("Cannot write <" + path + ">: " + error, "Tessel", Icon::Error);
}

} // namespace tessel
