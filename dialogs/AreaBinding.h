// A rectangle of the sensor bound to four parameters (offset and size on each
// axis) with its edits and its place in an area preview: the limits for the
// binning divisors, the camera's coordinate masks, the fit rules for typed and
// stepped values, and the write order of a drag ("offsets to 0 first").
#pragma once

#include "dialogs/AOI_Preview.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace tessel {
class COptionDialog;
class ParamNumber;

class AreaBinding {
public:
    struct Numbers {
        ParamNumber *x, *y, *width, *height;
    };
    // `number` is the rectangle's 1-based place in the preview; `refusal` the
    // message for a drag that leaves the current image.
    AreaBinding(COptionDialog& dialog, Numbers numbers, CAOI_Preview* preview, int number,
                std::string refusal);

    // The current image in sensor pixels: width and rows (the bounds of
    // stepped values and drags); the sensor bounds typed values.
    std::function<int64_t()> imageWidth, imageRows;
    // Whether the area is in use: drawn active, and corrected in the camera by Setup.
    std::function<bool()> active;
    // How the preview draws the area (CAOI_Preview::Style; default: from
    // `active`), and the frame the preview shows in the area's pixels
    // (default: the sensor).
    std::function<int()> style;
    std::function<QSize()> frame;

    // Limits for the binning divisors dx, dy; reads the area from the camera,
    // masks it, and (when active) corrects an area beyond the sensor.
    void Setup(int dx, int dy);
    void UpdatePreview();
    const Numbers& Edits() const { return m_n; }
    std::array<ParamNumber*, 4> All() const { return {m_n.x, m_n.y, m_n.width, m_n.height}; }
    // Writes a rectangle in the order X = 0, Width, X, Y = 0, Height, Y (the
    // offset goes to 0 first, so the camera never holds an offset plus a size
    // beyond its limit). Stops at the first refusal and returns its result.
    int Write(const AreaEdges& edges);
    // Writes a rectangle like Write; when the camera refuses a step, the
    // rectangle it held before is written back and shown. Returns whether
    // the new rectangle holds.
    bool Replace(const AreaEdges& edges);
    // Shows the area as the storage holds it (after a refusal).
    void Restore();

private:
    void onPreview(int code, int number, const AreaEdges& edges);
    AreaEdges stored() const;

    COptionDialog& m_dialog;
    Numbers m_n;
    CAOI_Preview* m_preview;
    int m_number;
    std::string m_refusal;
};

} // namespace tessel
