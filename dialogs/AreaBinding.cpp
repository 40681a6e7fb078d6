/*
 * Ties four parameter edits, offset and size on each axis, to one rectangle in the area preview
 * and to the camera. The constructor installs the fit checks and sends the preview's drag commands
 * to onPreview. Setup reads and masks the area once all four parameters are known. Write, Replace
 * and Restore carry a rectangle to the camera, or back from the storage, and redraw through
 * UpdatePreview. The imageWidth, imageRows, active, style and frame callbacks are read at call
 * time, so an owner may replace the defaults set here after construction.
 */
#include "dialogs/AreaBinding.h"

#include "dialogs/OptionDialog.h"
#include "dialogs/ParamControls.h"

#include <algorithm>

namespace tessel {

namespace {
// Example: offset 10 and size 90 fit a limit of 100; size 91 does not, nor does size 0.
bool fits(int64_t offset, int64_t size, int64_t limit) {
    return offset >= 0 && size >= 1 && offset + size <= limit;
}
} // namespace

AreaBinding::AreaBinding(COptionDialog& dialog, Numbers numbers, CAOI_Preview* preview, int number,
                         std::string refusal)
    : m_dialog(dialog), m_n(numbers), m_preview(preview), m_number(number), m_refusal(std::move(refusal)) {
    imageWidth = [this] { return int64_t(m_dialog.Camera().maxWidth); };
    imageRows = [this] { return int64_t(m_dialog.Camera().maxHeight); };
    active = [] { return true; };
    // Typed values must keep the area on the sensor, stepped ones in the
    // current image; a width or height of 0 means 1.
    struct Axis {
        ParamNumber *offset, *size;
        std::function<int64_t()> sensor, image;
    } axes[] = {{m_n.x, m_n.width, [this] { return int64_t(m_dialog.Camera().maxWidth); },
                 [this] { return imageWidth(); }},
                {m_n.y, m_n.height, [this] { return int64_t(m_dialog.Camera().maxHeight); },
                 [this] { return imageRows(); }}};
    for (const Axis& a : axes) {
        ParamNumber *offset = a.offset, *size = a.size;
        // The captured pointers let each check read the other edit's current value, so a typed
        // offset is judged against the size shown now.
        offset->accept = [=, sensor = a.sensor](int64_t v) { return fits(v, size->Value(), sensor()); };
        offset->acceptStep = [=, image = a.image](int64_t v) { return fits(v, size->Value(), image()); };
        size->accept = [=, sensor = a.sensor](int64_t v) { return fits(offset->Value(), v, sensor()); };
        size->acceptStep = [=, image = a.image](int64_t v) { return fits(offset->Value(), v, image()); };
        size->adjust = [](int64_t v) { return v == 0 ? 1 : v; };
    }
    QObject::connect(m_preview, &CAOI_Preview::command, m_n.x,
                     [this](int code, int n, const AreaEdges& e) { onPreview(code, n, e); });
}

void AreaBinding::Setup(int dx, int dy) {
    // Divisors below 1 count as 1, so the ranges below never divide by zero.
    dx = std::max(dx, 1);
    dy = std::max(dy, 1);
    if (!m_dialog.Connected()) return;
    for (ParamNumber* n : All())
        if (!n->Known()) return;
    const CameraFacts f = m_dialog.Camera();
    const bool write = active();
    m_n.x->SetRange(0, f.maxWidth / dx);
    m_n.y->SetRange(0, f.maxHeight / dy);
    // A width or height of 0 is never valid: the spins start at 1.
    m_n.width->SetRange(std::max<int64_t>(f.minWidth, 1), f.maxWidth / dx);
    m_n.height->SetRange(std::max<int64_t>(f.minHeight, 1), f.maxHeight / dy);
    struct Axis {
        ParamNumber *offset, *size;
        uint32_t mask, max;
        int divisor;
    } axes[] = {{m_n.x, m_n.width, f.horizontalLimit, f.maxWidth, dx},
                {m_n.y, m_n.height, f.verticalLimit, f.maxHeight, dy}};
    for (const Axis& a : axes) {
        int64_t offset = a.offset->Read().value_or(0) & a.mask;
        int64_t size = a.size->Read().value_or(0) & a.mask;
        // Example: max 640, divisor 2 and a read size of 700 give 320; the camera gets it only
        // while active, but the edit always shows it.
        if (size > a.max) {
            size = a.max / a.divisor;
            if (write) a.size->Write(size);
        }
        a.size->Display(size);
        // Checked against the corrected size, so an area still past the edge moves to offset 0
        // instead of shrinking.
        if (offset + size > a.max) {
            offset = 0;
            if (write) a.offset->Write(offset);
        }
        a.offset->Display(offset);
    }
    UpdatePreview();
}

void AreaBinding::UpdatePreview() {
    const CameraFacts f = m_dialog.Camera();
    m_preview->SetSensorSize(
        frame ? frame() : QSize(static_cast<int>(f.sensorWidth), static_cast<int>(f.sensorHeight)));
    const int x = static_cast<int>(m_n.x->Value()), y = static_cast<int>(m_n.y->Value());
    m_preview->SetArea(
        m_number, {x, y, x + static_cast<int>(m_n.width->Value()), y + static_cast<int>(m_n.height->Value())},
        style      ? style()
        : active() ? CAOI_Preview::Active
                   : CAOI_Preview::Inactive);
}

int AreaBinding::Write(const AreaEdges& e) {
    // Example with a limit of 100: the camera holds X 60, Width 40. Writing Width 80 first would
    // reach 140, but X = 0 first lets Width 80 and then X 10 pass.
    const std::pair<ParamNumber*, int64_t> writes[] = {{m_n.x, 0}, {m_n.width, e.Width()},   {m_n.x, e.left},
                                                       {m_n.y, 0}, {m_n.height, e.Height()}, {m_n.y, e.top}};
    for (const auto& [number, value] : writes)
        if (int r = number->Write(value); r != 0) return r;
    return 0;
}

AreaEdges AreaBinding::stored() const {
    // Each coordinate comes from the storage when PeekParam returns 0, otherwise from the edit; v
    // holds offsets and sizes, which become edges on return.
    int v[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        KivValue value;
        v[i] = m_dialog.Storage().PeekParam(All()[i]->Name(), value) == 0
                   ? static_cast<int>(value.i)
                   : static_cast<int>(All()[i]->Value());
    }
    return {v[0], v[1], v[0] + v[2], v[1] + v[3]}; // x, y, width, height
}

bool AreaBinding::Replace(const AreaEdges& e) {
    // Taken before Write, which can stop after some of its steps have already reached the camera.
    const AreaEdges before = stored();
    if (Write(e) == 0) return true;
    Write(before);
    Restore();
    return false;
}

void AreaBinding::Restore() {
    for (ParamNumber* n : All()) {
        KivValue stored;
        if (m_dialog.Storage().PeekParam(n->Name(), stored) == 0) n->Display(stored.i);
    }
    UpdatePreview();
}

void AreaBinding::onPreview(int code, int number, const AreaEdges& e) {
    if (number != m_number) return;
    // During a drag the edits only follow the rectangle; the camera is written only at release.
    if (code == kCmdAreaMoving || code == kCmdAreaSizing) {
        m_n.x->Display(e.left);
        m_n.y->Display(e.top);
        m_n.width->Display(e.Width());
        m_n.height->Display(e.Height());
        return;
    }
    if (code != kCmdAreaReleased) return;
    // A rectangle beyond the current image, or one the camera refuses, goes back.
    if (e.right > imageWidth() || e.bottom > imageRows()) {
        m_dialog.Inform(m_refusal);
        Restore();
    } else if (!Replace(e)) {
        m_dialog.Inform(m_refusal);
    }
}

} // namespace tessel
