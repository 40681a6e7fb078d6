/*
 * Holds one run's connection state: the resolved port, the definition document and the link's
 * catalogue. Connect needs a fixed order: resolve the port, load the initial document and
 * catalogue, then open and probe. After that it loads the identified camera's document and
 * catalogue, and finally switches the baud rate if asked. Link calls run between BeginCapture and
 * EndCapture on the operator, so failures are explained by the last captured message. CheckWrite
 * and WriteInt turn write results and captured camera error reports into CliError exits.
 */
#include "cli/Session.h"

#include "cli/Cli.h"
#include "ports/PortSources.h"

#include <cstdio>
#include <filesystem>
#include <regex>

namespace tessel::cli {

namespace {

// Any name containing "clser" in any case is treated as a serial library rather than a device.
bool isLibraryName(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("clser") != std::string::npos;
}

// The last captured message, as one line (empty when none).
std::string lastMessage(const std::vector<CliOperator::Message>& captured) {
    return captured.empty() ? std::string() : CliOperator::OneLine(captured.back().text);
}

void printTrace(const std::string& text) {
    std::string line;
    // The appended newline flushes the last line. Blank lines are dropped, and each other line is
    // indented by two spaces.
    for (char c : text + "\n") {
        if (c == '\r' || c == '\n') {
            if (!line.empty()) std::fprintf(stderr, "  %s\n", line.c_str());
            line.clear();
        } else {
            line += c;
        }
    }
    std::fflush(stderr);
}

} // namespace

Session::Session(const Options& options, CliOperator& op) : m_options(options), m_op(op) {
    m_link.SetOperator(m_op);
    // Every refusal is reported to the command-line tool, whatever the profile says.
    m_link.SetErrorCheckingDisabled(false);
    if (m_options.verbose > 0) {
        // -v can raise the debug level but never lowers the level already set.
        m_link.SetDebugLevel(std::max(m_link.DebugLevel(), m_options.verbose));
        SetTraceSink(printTrace);
    }
}

void Session::SetTraceSink(std::function<void(const std::string&)> sink) {
    // Without -v the sink is ignored, so Echo stays empty.
    if (m_options.verbose <= 0) return;
    m_trace = std::move(sink);
    m_link.SetTerminalSink(m_trace);
}

void Session::LoadDocument() {
    InitialDocument();
    loadCatalogue();
}

Session::~Session() {
    m_link.Close();
}

std::function<void(const std::string&)> Session::Echo() const {
    return m_trace;
}

std::string Session::PortText() const {
    return m_library ? m_path + " --index " + std::to_string(m_index) : m_path;
}

void Session::resolvePort() {
    const std::string& name = m_options.port;
    if (name.empty())
        throw CliError(Exit::NoPort, "no port given: name one with --port ('tessel-cli ports' lists them)");
    namespace fs = std::filesystem;
    std::error_code ec;
    m_library = isLibraryName(name);
    if (m_library) {
        m_index = m_options.index.value_or(0);
        if (name.find('/') != std::string::npos) {
            // A path is made absolute and normalized, and it must name a regular file.
            m_path = fs::absolute(name, ec).lexically_normal().string();
            if (!fs::is_regular_file(m_path, ec)) throw CliError(Exit::NoPort, "no serial library " + name);
            return;
        }
        // A bare file name is looked for where the port scan looks, never in the current folder.
        for (const std::string& folder : ports::LibraryFolders()) {
            const fs::path candidate = fs::path(folder) / name;
            if (fs::is_regular_file(candidate, ec)) {
                m_path = candidate.string();
                return;
            }
        }
        throw CliError(Exit::NoPort,
                       "serial library " + name +
                           " not found in CLSERIALPATH, beside tessel-cli or in its library folder");
    }
    if (m_options.index)
        throw CliError(Exit::Usage, "--index is for a serial library, not for the device " + name);
    // A bare device name is taken from /dev, so "ttyUSB0" becomes "/dev/ttyUSB0".
    m_path = name.find('/') == std::string::npos ? "/dev/" + name : name;
    if (!fs::exists(m_path, ec)) throw CliError(Exit::NoPort, "no such device " + m_path);
}

std::shared_ptr<CamDefDocument> Session::loadDocument(std::string_view seriesTag) {
    // Capturing lets the last reported message explain a failed load.
    m_op.BeginCapture();
    std::shared_ptr<CamDefDocument> doc;
    std::string name;
    if (!m_options.camdef.empty()) {
        name = m_options.camdef;
        doc = CamDefDocument::LoadFile(m_options.camdef, m_op);
    } else {
        const CamDefSource source = ChooseCamDef(ports::ExecutableFolder(), seriesTag);
        name = source.filePath.empty() ? CamDefDocument::ResourceName(source.resourceId) : source.filePath;
        doc = LoadCamDef(source, m_op);
    }
    const auto captured = m_op.EndCapture();
    if (!doc) {
        const std::string why = lastMessage(captured);
        throw CliError(Exit::BadFile,
                       "cannot load the camera definition " + name + (why.empty() ? "" : ": " + why));
    }
    return doc;
}

std::shared_ptr<CamDefDocument> Session::InitialDocument() {
    // Loaded once with the "_QP_" tag and reused afterwards.
    if (!m_doc) m_doc = loadDocument("_QP_");
    return m_doc;
}

void Session::loadCatalogue() {
    int result = 0;
    try {
        result = m_link.LoadCatalogue(m_doc);
    } catch (const XmlError& e) {
        throw CliError(Exit::BadFile,
                       "the camera definition " + m_doc->Name() + " cannot be used: " + e.what());
    }
    if (result != 0)
        throw CliError(Exit::BadFile, "the camera definition " + m_doc->Name() + " has no Camera element");
}

void Session::Connect() {
    resolvePort();
    InitialDocument();
    loadCatalogue(); // the probe reads "Ping" and the identification registers by name

    m_op.BeginCapture();
    int result = m_link.Init(m_path);
    // For a library, CheckPort must return the requested index. Any other return becomes the
    // result.
    if (m_library && result == 0) {
        const int port = m_link.CheckPort(m_index);
        result = port == m_index ? 0 : port;
    }
    const auto captured = m_op.EndCapture();
    // A baud rate that could not be detected is not fatal, while any other nonzero result is.
    if (result < 0 || (result != 0 && result != link::kBaudRateNotDetected)) {
        std::string why = ResultText(result);
        if (const std::string said = lastMessage(captured); !said.empty()) why += ": " + said;
        throw CliError(Exit::NoPort, "cannot open " + PortText() + ": " + why);
    }
    m_link.CheckConnectedCamera();
    if (!m_link.IsConnected()) throw CliError(Exit::NoCamera, "no camera answers on " + PortText());

    // The document of the identified camera (unless one was given), and the
    // catalogue again with the camera's size limits.
    if (m_options.camdef.empty()) m_doc = loadDocument(m_link.SeriesTag());
    loadCatalogue();
    m_baudRate = m_link.CurrentBaudRate();
    if (m_options.baud) switchBaudRate(*m_options.baud);
}

void Session::switchBaudRate(uint32_t rate) {
    if (m_link.CurrentBaudRate() == rate) return;
    // The camera takes the index of the rate in the BaudRate value list.
    RegisterBinding b;
    int64_t index = -1;
    if (m_link.GetLinkedData("BaudRate", &b, sizeof b) == KivOk && !b.NodePath().empty()) {
        // Looks for the "val" entry whose text equals the rate, and its "id" is the index written.
        const std::string path = std::string(b.NodePath()) + "/val";
        for (const pugi::xpath_node& node : m_doc->Document().select_nodes(path.c_str()))
            if (ConvertInt(NodeText(node)) == rate) {
                index = ConvertInt(node.node().attribute("id").value());
                break;
            }
    }
    if (index < 0)
        throw CliError(Exit::Failed, "the camera definition " + m_doc->Name() + " lists no baud rate " +
                                         std::to_string(rate));
    // The camera is told the new rate at the old rate. Only then does the port switch, and a Ping
    // at the new rate confirms it.
    WriteInt(*this, m_op, "BaudRate", index, "switching the camera to " + std::to_string(rate) + " baud");
    if (m_link.SetBaudRate(rate) != 0)
        throw CliError(Exit::NoPort,
                       "the port " + PortText() + " cannot run at " + std::to_string(rate) + " baud");
    m_baudRate = rate;
    bool ping = false;
    if (m_link.GetParamBool("Ping", ping) != 0 || !ping)
        throw CliError(Exit::NoCamera, "the camera does not answer at " + std::to_string(rate) + " baud");
}

void CheckWrite(int result, const std::vector<CliOperator::Message>& captured, const std::string& what) {
    // A bool that was already at its value counts as success.
    if (result == 0 || result == link::kBoolUnchanged) return;
    // The link's report: "Error [code] on write <name> param to camera\n <text>".
    static const std::regex report(R"(Error \[(\d+)\] on write)");
    // Scans the captured messages for the first report of this form. A code of 0 ends the scan,
    // and the result is then classified below.
    for (const auto& m : captured) {
        std::smatch match;
        if (!std::regex_search(m.text, match, report)) continue;
        const int code = std::stoi(match[1]);
        if (code == 0) break; // no answer at all: the result tells
        throw CliError(Exit::Failed,
                       what + ": refused by the camera: " + CameraErrorText(code) + " (error " +
                           std::to_string(code) + ")",
                       code);
    }
    // A negative result means no answer from the camera. kNotSendable gets its own text, and
    // anything else is a plain refusal.
    if (result < 0) throw CliError(Exit::NoCamera, what + ": " + ResultText(result));
    if (result == link::kNotSendable) throw CliError(Exit::Failed, what + ": " + ResultText(result));
    throw CliError(Exit::Failed, what + ": refused by the camera");
}

void WriteInt(Session& session, CliOperator& op, const std::string& name, int64_t value,
              const std::string& what) {
    // The capture brackets only the write, so CheckWrite sees just its messages.
    op.BeginCapture();
    const int result = session.Link().SetParamInt(name, value, true);
    const auto captured = op.EndCapture();
    CheckWrite(result, captured, what);
}

} // namespace tessel::cli
