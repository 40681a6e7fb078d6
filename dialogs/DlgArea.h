// One area of interest as a small group of controls: its offset and size on
// each axis (edits with spin buttons) and its state: the master area's
// "Enable" and "Keep FrameRate" boxes, or three radio buttons for the other
// areas (numbered areas: Off / Include / Exclude; the processing area: Off /
// Lookup Table / Enhancement). The owner binds the four numbers to the area's
// parameters, writes the chosen state its own way, and hands the area the
// limits its rectangle must keep.
#pragma once

#include "dialogs/AOI_Preview.h"
#include "dialogs/AreaBinding.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QStringList>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QRadioButton;
class QVBoxLayout;

namespace tessel {
class VuSpinEdit;

class CDlgArea : public QGroupBox {
    Q_OBJECT
public:
    enum class Kind { Master, Numbered, Processing };
    // Offsets run from 0; a size from its minimum (at least 1) to its
    // maximum; offset plus size stays within the maximum.
    struct Limits {
        int64_t minWidth = 1, maxWidth = 648, minHeight = 1, maxHeight = 488;
        bool operator==(const Limits&) const = default;
    };

    // `captions` name the three states of a non-master area (default:
    // Off / Include / Exclude, or Off / Lookup Table / Enhancement for the
    // processing area).
    CDlgArea(int index, Kind kind, Limits limits, QWidget* parent = nullptr, QStringList captions = {});

    // "Master AOI", "AOI #<index>" or "Processing AOI".
    static QString Title(int index, Kind kind);
    int Index() const { return m_index; }
    Kind AreaKind() const { return m_kind; }
    // The area's parameter for a name prefix: "AOI_Area_X" -> "AOI_Area_X3".
    std::string Name(const char* prefix) const;

    // Binds X, Y, Width and Height (in this order) through the owner's
    // Bind<ParamNumber>: `bind(name, edit)` returns the binding. Typed values
    // must keep the area within its limits; a refused write shows the
    // previous value again.
    template <class BindNumber>
    AreaBinding::Numbers BindNumbers(BindNumber&& bind) {
        m_numbers = {bind(Name("AOI_Area_X"), m_x), bind(Name("AOI_Area_Y"), m_y),
                     bind(Name("AOI_Area_Width"), m_width), bind(Name("AOI_Area_Height"), m_height)};
        applyRules();
        return m_numbers;
    }
    const AreaBinding::Numbers& Numbers() const { return m_numbers; }

    // The owner's limits; the bound numbers' ranges follow them.
    void SetLimits(Limits limits);
    const Limits& GetLimits() const { return m_limits; }
    bool Fits(const AreaEdges& edges) const;
    // The rectangle the numbers show.
    AreaEdges Edges() const;

    // The state: 0 Off / 1 Include / 2 Exclude (radio position), for the
    // master 0 or 1 (Enable). Showing a state tells no one.
    int Mode() const;
    void ShowMode(int mode);
    QAbstractButton* ModeButton(int mode) const;
    QCheckBox* KeepFrameRate() const { return m_keepFps; }
    std::array<VuSpinEdit*, 4> Edits() const { return {m_x, m_y, m_width, m_height}; }
    // The state's controls (radios, or the master's two boxes).
    std::vector<QWidget*> StateControls() const;

signals:
    // The operator chose a state (clicked a radio, or ticked "Enable").
    void modeChosen(int index, int mode);

private:
    void applyRules();

    int m_index;
    Kind m_kind;
    Limits m_limits;
    VuSpinEdit *m_x, *m_y, *m_width, *m_height;
    std::vector<QAbstractButton*> m_modes; // radios, or the master's Enable box
    QCheckBox* m_keepFps = nullptr;
    AreaBinding::Numbers m_numbers{};
};

// The numbered areas stacked in a scrolling list that shows one area at a
// time; the keyboard focus scrolls the area it enters into view.
class CDlgAreaView : public QScrollArea {
    Q_OBJECT
public:
    explicit CDlgAreaView(QWidget* parent = nullptr);
    // Appends an area (the view's list owns it).
    void Add(CDlgArea* area);
    // Shows the first `count` areas and hides the others.
    void ShowFirst(int count);
    const std::vector<CDlgArea*>& Areas() const { return m_areas; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fitHeight();
    QVBoxLayout* m_list;
    std::vector<CDlgArea*> m_areas;
};

} // namespace tessel
