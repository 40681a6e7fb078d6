// The camera connection of one tessel-cli run: the camera link (which also
// makes the per-user Tessel.ini the profile), the port named on the command
// line, the camera's identification and its definition document, set up the
// way the main window does when a port is chosen.
#pragma once

#include "cli/Args.h"
#include "cli/CliOperator.h"
#include "link/CameraLink.h"
#include "model/CamDefDocument.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessel::cli {

class Session {
public:
    Session(const Options& options, CliOperator& op);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the port, identifies the camera and loads its definition
    // document and catalogue; with --baud switches the camera's rate.
    // Throws CliError: no port, no camera, bad definition file.
    void Connect();

    CCameraLink& Link() { return m_link; }
    const std::shared_ptr<CamDefDocument>& Document() const { return m_doc; }
    // The port as --port would name it, with the index for a library.
    std::string PortText() const;
    const std::string& PortPath() const { return m_path; }
    bool IsLibrary() const { return m_library; }
    int Index() const { return m_index; }
    // Loads the definition document and its catalogue without a camera
    // (commands that only read files need the parameters' names and fields).
    void LoadDocument();
    // Where the protocol trace of -v goes instead of standard error.
    void SetTraceSink(std::function<void(const std::string&)> sink);
    // Where the command terminal's echo goes: the protocol trace with -v, else nowhere.
    std::function<void(const std::string&)> Echo() const;
    // The rate the port runs at now.
    uint32_t BaudRate() const { return m_baudRate; }

    // The definition document for the scan before any camera is known:
    // --camdef, else CamDef.xml beside the program, else the standard built-in one.
    std::shared_ptr<CamDefDocument> InitialDocument();

private:
    void resolvePort();
    std::shared_ptr<CamDefDocument> loadDocument(std::string_view seriesTag);
    void loadCatalogue();
    void switchBaudRate(uint32_t rate);

    const Options& m_options;
    CliOperator& m_op;
    CCameraLink m_link;
    std::shared_ptr<CamDefDocument> m_doc;
    std::string m_path;
    bool m_library = false;
    int m_index = 0;
    uint32_t m_baudRate = 0;
    std::function<void(const std::string&)> m_trace;
};

// Turns the result of a parameter write into a CliError (nothing for success
// or a switch already at its value). `captured` holds what the link reported
// while the write ran; its error report carries the camera's error code.
void CheckWrite(int result, const std::vector<CliOperator::Message>& captured, const std::string& what);

// Writes an integer parameter and checks the result as above.
void WriteInt(Session& session, CliOperator& op, const std::string& name, int64_t value,
              const std::string& what);

} // namespace tessel::cli
