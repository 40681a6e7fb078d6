// "ports": the port scan of the Select Port window, one line per port.
#include "cli/Commands.h"

#include "ports/LinkProbe.h"
#include "ports/PortScan.h"

#include <QJsonArray>

#include <cstdio>

namespace tessel::cli {

namespace {

// For a library that failed to load, the port field holds the error code, which rowJson also
// parses. "in use" is checked before "none".
std::string cameraColumn(const ports::PortRow& row) {
    switch (row.kind) {
    case ports::RowKind::FailedLibrary:
        return "error " + row.port;
    default:
        if (row.camera == ports::kPortInUse) return "in use";
        if (row.camera.empty() || row.camera == ports::kNoCamera) return "none";
        return row.camera;
    }
}

// For library rows "port" is the library path, and "index" is set only for a library's port.
// Status precedence is error, then in-use, then camera, then no-camera. The baud rate is given
// only when a camera answered at a positive rate.
QJsonObject rowJson(const ports::PortRow& row) {
    QJsonObject o;
    const bool library = row.kind != ports::RowKind::SerialDevice;
    o["port"] = Q(library ? row.libraryPath : row.port);
    o["index"] = row.kind == ports::RowKind::LibraryPort ? QJsonValue(row.portIndex) : QJsonValue();
    o["library"] = library ? QJsonValue(Q(row.library)) : QJsonValue();
    const bool camera = ports::HasCamera(row);
    o["camera"] = camera ? QJsonValue(Q(row.camera)) : QJsonValue();
    const char* status = row.kind == ports::RowKind::FailedLibrary ? "error"
                         : row.camera == ports::kPortInUse         ? "in-use"
                         : camera                                  ? "camera"
                                                                   : "no-camera";
    o["status"] = status;
    if (row.kind == ports::RowKind::FailedLibrary) {
        const int code = std::atoi(row.port.c_str());
        o["error"] = code;
        o["errorText"] = Q(ResultText(code));
    }
    o["baudRate"] = camera && row.baudRate > 0 ? QJsonValue(row.baudRate) : QJsonValue();
    return o;
}

} // namespace

// Rows arrive through the sink while the scanner steps. Every row goes into the JSON list, while
// text lines are written only when output is not JSON.
void RunPorts(Context& c) {
    ports::ScanSettings settings = ports::CurrentScanSettings();
    ports::LinkProbeSetup setup;
    setup.document = c.session.InitialDocument();
    setup.errorCheckingDisabled = true; // a probe reports nothing: it only looks
    setup.op = &c.op;
    QJsonArray list;
    bool header = false;
    // The capture ends before the interrupt is reported, so it is closed on both paths.
    c.op.BeginCapture(); // libraries that cannot be loaded have their own rows
    auto sink = [&](const ports::PortRow& row) {
        list.append(rowJson(row));
        if (c.out.Json()) return;
        // The header is printed on the first row only, so an empty scan prints just "No ports
        // found.".
        if (!header) {
            c.out.Line("INDEX  CAMERA            BAUD    PORT");
            header = true;
        }
        const bool camera = ports::HasCamera(row);
        char line[512];
        std::snprintf(line, sizeof line, "%-6s %-17s %-7s %s",
                      row.kind == ports::RowKind::LibraryPort ? std::to_string(row.portIndex).c_str() : "-",
                      cameraColumn(row).c_str(),
                      camera && row.baudRate > 0 ? std::to_string(row.baudRate).c_str() : "-",
                      (row.kind == ports::RowKind::SerialDevice ? row.port : row.libraryPath).c_str());
        c.out.Line(line);
        // Flushing shows each row as soon as its port is probed.
        std::fflush(stdout);
    };
    ports::PortScanner scanner(settings, ports::LinkProbeFactory(setup), sink);
    // Each Step probes one more port, and the loop stops when it returns false or on an interrupt.
    while (!Interrupted() && scanner.Step()) {
    }
    c.op.EndCapture();
    if (Interrupted()) throw CliError(Exit::Interrupted, "ports: interrupted");
    c.out.Result()["ports"] = list;
    if (list.isEmpty() && !c.out.Json()) c.out.Line("No ports found.");
}

} // namespace tessel::cli
