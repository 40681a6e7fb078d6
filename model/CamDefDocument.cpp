/*
 * Loads camera definition XML into a pugixml document and answers XPath queries on it.
 * LoadResource and LoadFile read the bytes through QFile, so both file and Qt resource paths work.
 * LoadText parses the bytes and requires a root Camera element. Each failure is logged with a code
 * and position and shown to the operator through fail. The Select functions query relative to a
 * context node, turn XPath errors into XmlError, and convert the text with ConvertInt, ConvertBool
 * or ConvertDouble.
 */
#include "model/CamDefDocument.h"

#include "base/Log.h"
#include "base/Operator.h"

#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace tessel {
namespace {

// Bytes go to isspace as unsigned char, so bytes above 0x7F are never passed as negative values.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Line and column (from 1) of a byte offset into the text.
std::pair<int, int> lineColumn(std::string_view text, ptrdiff_t offset) {
    int line = 1, column = 1;
    size_t end = offset < 0 ? 0 : std::min(static_cast<size_t>(offset), text.size());
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// Returns null so that every loader can return its result directly.
std::shared_ptr<CamDefDocument> fail(const std::string& name, Operator& op) {
    op.Inform(kl::KLGetErrorStrW("Cannot open XML file \"%s\"", name.c_str()), "Error", Icon::Error);
    return nullptr;
}

} // namespace

std::shared_ptr<CamDefDocument> CamDefDocument::LoadText(std::string_view text, const std::string& name,
                                                         Operator& op) {
    // The constructor is private, so make_shared cannot reach it and the pointer is built from
    // new.
    std::shared_ptr<CamDefDocument> doc(new CamDefDocument);
    doc->m_name = name;
    pugi::xml_parse_result r =
        doc->m_doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r) {
        // pugixml reports a byte offset; it is turned into line and column for the log.
        auto [line, column] = lineColumn(text, r.offset);
        KLOG(1, 0, "XML Load failed: filename=<%s> parse error 0x%X at %d:%d :%s", name.c_str(),
             static_cast<unsigned>(r.status), line, column, r.description());
        return fail(name, op);
    }
    // A well-formed document without a root Camera element is refused as well, logged in the same
    // format with its own code and position 1:1.
    if (!doc->Camera()) {
        KLOG(1, 0, "XML Load failed: filename=<%s> parse error 0x%X at %d:%d :%s", name.c_str(), 0x100u, 1, 1,
             "the document has no Camera element");
        return fail(name, op);
    }
    return doc;
}

std::shared_ptr<CamDefDocument> CamDefDocument::LoadFile(const std::string& path, Operator& op) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) {
        KLOG(1, 0, "XML Load failed: filename=<%s> parse error 0x%X at %d:%d :%s", path.c_str(), 0x200u, 0, 0,
             f.errorString().toUtf8().constData());
        return fail(path, op);
    }
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (static_cast<size_t>(f.size()) > kMaxFileSize) {
        KLOG(1, 0, "XML Load failed: filename=<%s> parse error 0x%X at %d:%d :%s", path.c_str(), 0x201u, 0, 0,
             "file too large");
        return fail(path, op);
    }
    QByteArray data = f.readAll();
    // The path serves as the document's name in later messages.
    return LoadText(std::string_view(data.constData(), static_cast<size_t>(data.size())), path, op);
}

std::string CamDefDocument::ResourceName(int resourceId) {
    // Id 170 gives ":/camdef/CamDef170.xml", a Qt resource path that LoadFile opens through QFile.
    return ":/camdef/CamDef" + std::to_string(resourceId) + ".xml";
}

std::shared_ptr<CamDefDocument> CamDefDocument::LoadResource(int resourceId, Operator& op) {
    return LoadFile(ResourceName(resourceId), op);
}

pugi::xpath_node CamDefDocument::SelectNode(pugi::xml_node context, const std::string& path) const {
    // An empty context node means the whole document.
    if (!context) context = m_doc;
    try {
        return context.select_node(path.c_str());
    } catch (const pugi::xpath_exception& e) {
        // Callers catch a single type, with the failing path in the message.
        throw XmlError("XPath <" + path + ">: " + e.what());
    }
}

size_t CamDefDocument::CountNodes(pugi::xml_node context, const std::string& path) const {
    if (!context) context = m_doc;
    try {
        return context.select_nodes(path.c_str()).size();
    } catch (const pugi::xpath_exception& e) {
        throw XmlError("XPath <" + path + ">: " + e.what());
    }
}

// An attribute yields its trimmed value, an element its trimmed child_value, and a null node empty
// text.
std::string NodeText(const pugi::xpath_node& node) {
    if (node.attribute()) return std::string(trim(node.attribute().value()));
    if (!node.node()) return {};
    return std::string(trim(node.node().child_value()));
}

std::string CamDefDocument::SelectText(pugi::xml_node context, const std::string& path) const {
    return NodeText(SelectNode(context, path));
}

int64_t CamDefDocument::SelectInt(pugi::xml_node context, const std::string& path) const {
    return ConvertInt(SelectText(context, path));
}

bool CamDefDocument::SelectBool(pugi::xml_node context, const std::string& path) const {
    return ConvertBool(SelectText(context, path));
}

double CamDefDocument::SelectDouble(pugi::xml_node context, const std::string& path) const {
    return ConvertDouble(SelectText(context, path));
}

int64_t ConvertInt(std::string_view text) {
    // Only non-blank text that ParseDocInt rejects is logged, cut to 64 characters.
    if (trim(text).empty()) return 0; // a missing value
    if (auto v = ParseDocInt(text)) return *v;
    std::string shown(text.substr(0, 64));
    KLOG(1, 0, "XML: <%s> is not a 32-bit integer; 0 is used", shown.c_str());
    return 0;
}

bool ConvertBool(std::string_view text) {
    text = trim(text);
    // After trimming, only "1" and a four-letter "true" in any case are true; "yes" and "2" are
    // false.
    if (text == "1") return true;
    if (text.size() != 4) return false;
    return std::tolower(static_cast<unsigned char>(text[0])) == 't' &&
           std::tolower(static_cast<unsigned char>(text[1])) == 'r' &&
           std::tolower(static_cast<unsigned char>(text[2])) == 'u' &&
           std::tolower(static_cast<unsigned char>(text[3])) == 'e';
}

double ConvertDouble(std::string_view text) {
    std::string s(trim(text));
    if (s.empty()) return 0.0;
    double v = 0.0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars must consume the whole trimmed text and give a finite number, so "1.5x", "inf" or
    // "nan" give 0 and a log line.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
        KLOG(1, 0, "XML: <%s> is not a decimal number; 0 is used", s.substr(0, 64).c_str());
        return 0.0;
    }
    return v;
}

CamDefSource ChooseCamDef(const std::string& appDir, std::string_view seriesTag) {
    CamDefSource src;
    std::string beside = appDir;
    // "dir" and "dir/" give the same path.
    if (!beside.empty() && beside.back() != '/') beside += '/';
    beside += "CamDef.xml";
    if (QFileInfo::exists(QString::fromStdString(beside))) src.filePath = beside;
    // The resource id is set even when the file exists, but LoadCamDef uses it only when filePath
    // is empty. Tag "_IDS" picks kCamDefSdi; any other tag picks kCamDefStandard.
    src.resourceId = seriesTag == "_IDS" ? kCamDefSdi : kCamDefStandard;
    return src;
}

std::shared_ptr<CamDefDocument> LoadCamDef(const CamDefSource& source, Operator& op) {
    if (!source.filePath.empty()) return CamDefDocument::LoadFile(source.filePath, op);
    return CamDefDocument::LoadResource(source.resourceId, op);
}

} // namespace tessel
